#include "organisation/nonsummablepositions.h"

#include "common/inputfile.h"
#include "common/kdserror.h"
#include "common/textfile.h"
#include "shell/catalogues.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

namespace kds {

namespace {

// The first three commas part the form, the table and the graph from the rows; a field that
// is not there stays absent (an empty text).
QStringList fieldsOf(const QString& line)
{
    QStringList fields;
    QString rest = line;
    for (int i = 0; i < 3; ++i) {
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0)
            break;
        fields.append(rest.left(comma));
        rest = rest.mid(comma + 1);
    }
    fields.append(rest);
    while (fields.size() < 4)
        fields.append(QString());
    return fields;
}

QStringList rowsOf(const QString& field)
{
    return field.isEmpty() ? QStringList() : field.split(u',', Qt::SkipEmptyParts);
}

// Catalogue indexes of the tables a line names: the one whose number equals the field, or
// every table of the form when the field is empty.
QList<int> tablesNamed(const Catalogues& catalogues, const QString& form, const QString& table)
{
    const QString prefix = table.isEmpty()
                               ? Catalogues::tableKey(form, QString())
                               : Catalogues::tableKey(form, table) + QStringLiteral(" - ");
    QList<int> out;
    for (int i = 0; i < catalogues.tables.size(); ++i)
        if (catalogues.tables[i].toUpper().startsWith(prefix))
            out.append(i);
    return out;
}

bool isFormName(const Catalogues& catalogues, const QString& upperName)
{
    for (int id : catalogues.formIds)
        if (catalogues.formNameOfId(id) == upperName)
            return true;
    return false;
}

// A graph or row number as the positions compare it: the exact text of a number from `least`
// to `most`, so that a blank or a leading zero cannot make a line that matches nothing.
bool isNumberIn(const QString& text, int least, int most)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok && QString::number(n) == text && n >= least && n <= most;
}

// Why a line cannot be used, empty when it can. `shown` are the fields as written, `fields`
// upper-cased; `tables` the catalogue indexes the line names.
QString lineProblem(const Catalogues& catalogues, const QStringList& shown,
                    const QStringList& fields, const QList<int>& tables)
{
    const QString& form = fields[0];
    if (form.isEmpty())
        return QStringLiteral("не указана форма");
    if (!isFormName(catalogues, form))
        return QStringLiteral("форма \"%1\" не найдена").arg(inputfile::shortened(shown[0]));
    if (!fields[1].isEmpty() && tables.isEmpty())
        return QStringLiteral("таблица \"%1\" формы %2 не найдена")
            .arg(inputfile::shortened(shown[1]), shown[0]);
    // With one table named, its numbers bound the graphs and rows; a whole form's tables
    // differ, so there a number need only be one.
    int firstGraph = 1, lastGraph = std::numeric_limits<int>::max();
    int lastRow = std::numeric_limits<int>::max();
    if (!fields[1].isEmpty()) {
        const auto& m = catalogues.tableMatrix.at(tables.first());
        firstGraph = m[Catalogues::FixCols] + 1;
        lastGraph = m[Catalogues::ColCount];
        lastRow = m[Catalogues::RowCount] - m[Catalogues::FixRows];
    }
    const QString where = fields[1].isEmpty() ? QStringLiteral("формы ") + shown[0]
                                              : QStringLiteral("таблицы ") + shown[1];
    if (!fields[2].isEmpty() && !isNumberIn(fields[2], firstGraph, lastGraph))
        return QStringLiteral("\"%1\" не номер графы %2")
            .arg(inputfile::shortened(shown[2]), where);
    for (const QString& row : rowsOf(shown[3]))
        if (!isNumberIn(row, 1, lastRow))
            return QStringLiteral("\"%1\" не номер строки %2")
                .arg(inputfile::shortened(row), where);
    return {};
}

} // namespace

NonSummablePositions NonSummablePositions::fromLines(const QStringList& lines,
                                                     const Catalogues& catalogues,
                                                     const QString& fileName)
{
    // Every line is checked before any is used: a line that matched nothing used to leave
    // its positions summed, and the summation then overwrote what it was meant to keep.
    NonSummablePositions positions;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& raw = lines.at(i);
        if (raw.trimmed().isEmpty())
            continue;
        const QStringList fields = fieldsOf(raw.toUpper());
        const QList<int> tables = tablesNamed(catalogues, fields[0], fields[1]);
        const QString problem = lineProblem(catalogues, fieldsOf(raw), fields, tables);
        if (!problem.isEmpty())
            throw KdsError(QStringLiteral("Файл %1, строка %2: %3. Суммирование не выполнено")
                               .arg(QDir::toNativeSeparators(fileName))
                               .arg(i + 1)
                               .arg(problem));
        for (int index : tables)
            positions.apply(index, catalogues, fields);
    }
    return positions;
}

NonSummablePositions NonSummablePositions::fromFile(const QString& path,
                                                    const Catalogues& catalogues)
{
    if (!QFileInfo::exists(path))
        return {};
    return fromLines(textfile::readCp1251Lines(path), catalogues, path);
}

void NonSummablePositions::apply(int catalogueIndex, const Catalogues& catalogues,
                                 const QStringList& fields)
{
    const auto& m = catalogues.tableMatrix.at(catalogueIndex);
    const int ident = m[Catalogues::Ident];
    const QString& graph = fields[2];
    const QStringList rows = rowsOf(fields[3]);
    auto it = m_tables.find(ident);
    if (it == m_tables.end()) {
        Entry entry;
        entry.fixrows = m[Catalogues::FixRows];
        if (!graph.isEmpty())
            entry.graphs.append(graph);
        entry.rows = rows;
        m_tables.insert(ident, entry);
        return;
    }
    // A later line only widens a list that already restricts; an empty field lifts the
    // restriction of its list.
    if (graph.isEmpty())
        it->graphs.clear();
    else if (!it->graphs.isEmpty())
        it->graphs.append(graph);
    if (rows.isEmpty())
        it->rows.clear();
    else if (!it->rows.isEmpty())
        it->rows.append(rows);
}

bool NonSummablePositions::contains(int tableIdent, int column, int row) const
{
    const auto it = m_tables.constFind(tableIdent);
    if (it == m_tables.constEnd())
        return false;
    if (it->graphs.isEmpty() && it->rows.isEmpty())
        return true;
    return it->graphs.contains(QString::number(column - 1))
           || it->rows.contains(QString::number(row - it->fixrows - 1));
}

} // namespace kds
