#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kds {

class XlsxSheet;
class XlsxWorkbookWriter;
struct ProgramState;

// A table node of the forms list: "<tablen> - <name>" with the table's ident.
struct WorkbookTable {
    QString text;
    int ident = 0;
    QString code() const; // the text before " - "
};

// A form node with its tables in tree order.
struct WorkbookForm {
    QString text; // "<formname> - <decipher>"
    int id = 0;
    QList<WorkbookTable> tables;
    QString name() const; // the text before " - "
};

struct ListedForm;
class Catalogues;
// A form of the forms list with the table nodes it shows.
WorkbookForm workbookFormOf(const Catalogues& catalogues, const ListedForm& listed);
// The form of the forms catalogue with its tables as the forms list shows them; throws
// KdsError naming the form when there is none.
WorkbookForm workbookForm(ProgramState& state, const QString& formName);

// The column width a stored width gives: round((width - 3.75) / 5.25) characters, at least 1.
double formSheetColumnWidth(double storedWidth);

// Lays one table out on a sheet like the printed form: the heading in (1, 1), titles one row
// and one column down from their layout place with fonts, alignment and merges, widths and
// heights from the layout, the unit's figures at their storage coordinates, lines around and
// between every cell from (2, 2) on.
void fillTableSheet(ProgramState& state, XlsxSheet& sheet, const WorkbookTable& table, int unit,
                    const QString& prefix, const QString& figuresTable);

// What the export commands show while they work.
using ExportStatus = std::function<void(const QString&)>;
// The units done out of the included ones, with the unit under way; (total, total, "") at the end.
using ExportProgress = std::function<void(int done, int total, const QString& unit)>;

// One sheet per table of the form, named by its table number, in tree order.
void fillFormWorkbook(ProgramState& state, XlsxWorkbookWriter& book, const WorkbookForm& form,
                      int unit, const QString& prefix, const QString& figuresTable,
                      const ExportStatus& status = {});

// A unit of the current selection with its name ("Terrain": reports, else institutions).
struct IncludedUnit {
    int id = 0;
    QString name;
};
// The ids of the selection in its order that name a unit; the others are left out.
QList<IncludedUnit> includedUnits(const ProgramState& state);
// The figures table of the included units: repdata in "Terrain", else data.
QString includedFiguresTable(const ProgramState& state);

// "Вся форма по входящим ЛПУ/сводам": one workbook per included unit, saved in the folder as
// "<form> - <unit>.xlsx". Returns the paths written.
QStringList exportFormOfIncluded(ProgramState& state, const WorkbookForm& form,
                                 const QString& folder, const ExportStatus& status = {},
                                 const ExportProgress& progress = {});

// The short name of an institution as "ShortNames.txt" gives it: the text after the tab of the
// last line whose full name is the name exactly. found tells whether such a line exists.
struct ShortNameLookup {
    QString shortName;
    bool found = false;
};
ShortNameLookup lookUpShortName(const QStringList& shortNameLines, const QString& fullName);

// "Таблица по входящим ЛПУ/сводам": one sheet per included unit, each put in front of the one
// before (so they end in reverse order of the selection), named by the unit or, from 31
// characters on, by its short name (asked for when the file has none). A name the format
// refuses leaves the sheet its own name.
void fillTableOfIncluded(ProgramState& state, XlsxWorkbookWriter& book, const WorkbookForm& form,
                         const WorkbookTable& table, const QStringList& shortNameLines,
                         const ExportStatus& status = {}, const ExportProgress& progress = {});

inline const QString kExcelFinished = QStringLiteral("Передача данных в Excel завершена!");

} // namespace kds
