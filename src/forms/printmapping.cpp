/*
 * Reads a print mapping file and splits its lines into eight comma-separated fields that tie a
 * place in a document table to a range of a form table. A malformed line does not throw: the
 * parser returns it with its number, text and a problem value, so that the caller can report it.
 * Only a file that cannot be read raises an error.
 */
#include "forms/printmapping.h"

#include "common/kdserror.h"
#include "common/textfile.h"

#include <QFileInfo>

namespace kds {

namespace {

// The table number field holds at most this many characters with its enclosing ones.
constexpr qsizetype kTableFieldLength = 20;

// No document or form table comes near this many rows or columns; the bound keeps the cell
// arithmetic of a line (document start + form number - form start) within an int.
constexpr int kLargestNumber = 999999;

// On failure error names the field by its code and quotes it as written. value is assigned before
// the range check, so it is meaningful only when the result is true.
bool toInt(const QString& field, const char* code, int& value, QString& error)
{
    bool ok = false;
    value = field.trimmed().toInt(&ok);
    if (!ok)
        error = QStringLiteral("поле %1: \"%2\" не является целым числом")
                    .arg(QLatin1String(code), field);
    else if (value < -kLargestNumber || value > kLargestNumber) {
        ok = false;
        error = QStringLiteral("поле %1: \"%2\" вне допустимых пределов (от %3 до %4)")
                    .arg(QLatin1String(code), field)
                    .arg(-kLargestNumber)
                    .arg(kLargestNumber);
    }
    return ok;
}

} // namespace

// Problems that belong to no single named field, such as NoSeparator and NotInteger, give an empty
// code.
QString mappingProblemCode(MappingProblem problem)
{
    switch (problem) {
    case MappingProblem::Wsc:
        return QStringLiteral("wsc");
    case MappingProblem::Wsr:
        return QStringLiteral("wsr");
    case MappingProblem::Mtn:
        return QStringLiteral("mtn");
    case MappingProblem::Msc:
        return QStringLiteral("msc");
    case MappingProblem::Msr:
        return QStringLiteral("msr");
    case MappingProblem::Mec:
        return QStringLiteral("mec");
    default:
        return {};
    }
}

ParsedMappingLine parseMappingLine(const QString& text, int number)
{
    ParsedMappingLine parsed;
    parsed.line.number = number;
    parsed.line.text = text;
    // Seven separators: the last field is the rest of the line, whatever it holds.
    static const MappingProblem missing[] = {
        MappingProblem::NoSeparator, MappingProblem::Wsc, MappingProblem::Wsr, MappingProblem::Mtn,
        MappingProblem::Msc,         MappingProblem::Msr, MappingProblem::Mec};
    QStringList fields;
    qsizetype from = 0;
    for (const MappingProblem problem : missing) {
        // The position of the first missing comma picks the problem: "1,2" has one comma, so the
        // search for the second fails and reports Wsc.
        const qsizetype comma = text.indexOf(QLatin1Char(','), from);
        if (comma < 0) {
            parsed.problem = problem;
            return parsed;
        }
        fields << text.mid(from, comma - from);
        from = comma + 1;
    }
    // Further commas stay in this eighth field, which then fails as an integer.
    fields << text.mid(from);

    MappingLine& l = parsed.line;
    // The first and last characters are dropped whatever they are: a field of "1000" in quotes
    // gives 1000. With the cut to 20, a number has at most 18 characters, and a field shorter than
    // two gives none.
    l.tableField = fields.at(3).left(kTableFieldLength);
    l.tableNumber =
        l.tableField.size() >= 2 ? l.tableField.mid(1, l.tableField.size() - 2) : QString();
    // The chain stops at the first bad field, so error describes that one and the fields after it
    // are not converted.
    const bool ok = toInt(fields.at(0), "1", l.documentTable, parsed.error)
                    && toInt(fields.at(1), "wsc", l.documentColumn, parsed.error)
                    && toInt(fields.at(2), "wsr", l.documentRow, parsed.error)
                    && toInt(fields.at(4), "msc", l.firstGraph, parsed.error)
                    && toInt(fields.at(5), "msr", l.firstRow, parsed.error)
                    && toInt(fields.at(6), "mec", l.lastGraph, parsed.error)
                    && toInt(fields.at(7), "8", l.lastRow, parsed.error);
    if (!ok)
        parsed.problem = MappingProblem::NotInteger;
    return parsed;
}

QStringList readMappingFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw KdsError(QStringLiteral("Ошибка: не удалось открыть файл ") + path);
    // A failure while reading gets the same message as a missing file, so callers see one wording
    // with the path.
    try {
        return textfile::readLines(path);
    } catch (const KdsError&) {
        throw KdsError(QStringLiteral("Ошибка: не удалось открыть файл ") + path);
    }
}

} // namespace kds
