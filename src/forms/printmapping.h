#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kds {

// One line of a print template's mapping file: which block of which form table goes to which
// cells of which table of the document. Graph and row numbers are those printed in the form.
struct MappingLine {
    int number = 0; // 1-based line of the file
    QString text;
    int documentTable = 0;
    int documentColumn = 0; // first column of the document table receiving the block (wsc)
    int documentRow = 0;    // first row (wsr)
    QString tableField;     // field 4 as written, with its enclosing characters (mtn)
    QString tableNumber;    // field 4 without its first and last character
    int firstGraph = 0;     // msc
    int firstRow = 0;       // msr
    int lastGraph = 0;      // mec
    int lastRow = 0;        // mer

    // The document cell of the figure of graph g and row r.
    int documentRowOf(int row) const { return documentRow + row - firstRow; }
    int documentColumnOf(int graph) const { return documentColumn + graph - firstGraph; }
};

// Why a line could not be read: the first "," missing, a separator missing after the field
// whose code is named, or a field that is not a whole number.
enum class MappingProblem { None, NoSeparator, Wsc, Wsr, Mtn, Msc, Msr, Mec, NotInteger };

struct ParsedMappingLine {
    MappingLine line;
    MappingProblem problem = MappingProblem::None;
    QString error; // for NotInteger: which field holds what
    bool ok() const { return problem == MappingProblem::None; }
};

ParsedMappingLine parseMappingLine(const QString& text, int number = 0);

// The code of the field after which a separator is missing ("wsc", ..., "mec"); empty else.
QString mappingProblemCode(MappingProblem problem);

// The lines of a mapping file (Windows-1251). Throws KdsError with
// "Ошибка: не удалось открыть файл <path>" when it cannot be read.
QStringList readMappingFile(const QString& path);

} // namespace kds
