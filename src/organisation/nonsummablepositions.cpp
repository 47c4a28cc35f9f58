#include "organisation/nonsummablepositions.h"

#include "common/textfile.h"
#include "shell/catalogues.h"

#include <QFileInfo>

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

} // namespace

NonSummablePositions NonSummablePositions::fromLines(const QStringList& lines,
                                                     const Catalogues& catalogues)
{
    NonSummablePositions positions;
    for (const QString& raw : lines) {
        if (raw.isEmpty())
            continue;
        const QStringList fields = fieldsOf(raw.toUpper());
        for (int index : tablesNamed(catalogues, fields[0], fields[1]))
            positions.apply(index, catalogues, fields);
    }
    return positions;
}

NonSummablePositions NonSummablePositions::fromFile(const QString& path,
                                                    const Catalogues& catalogues)
{
    if (!QFileInfo::exists(path))
        return {};
    return fromLines(textfile::readLines(path), catalogues);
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
