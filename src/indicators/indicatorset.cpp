/*
 * Reads indicator sets from the database and edits their tree. Sets are flat rows linked by their
 * parent's ident, which buildTree() nests for both the catalogue and the database reader; lookups
 * then walk the nested nodes. A set's grid is put together from separate tables of column titles,
 * row titles and formulas that share the set's ident as term. Deleting a set therefore clears
 * those tables for its whole subtree.
 */
#include "indicators/indicatorset.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "shell/catalogues.h"
#include "storage/dialect.h"
#include "storage/sql.h"

#include <QSet>

#include <functional>
#include <tuple>

namespace kds {

namespace {

// One row of the tree before nesting. The depend field is the parent's ident, and 0 marks a
// top-level set.
struct FlatSet {
    int ident;
    QString name;
    int depend;
};

// Children under each parent in the order the rows come (by depend, then name).
QList<IndicatorSetNode> buildTree(const QList<FlatSet>& rows)
{
    QHash<int, QList<FlatSet>> byParent;
    for (const FlatSet& row : rows)
        byParent[row.depend].append(row);
    QSet<int> seen;
    // The type is spelled out as std::function because the lambda calls itself by name.
    std::function<QList<IndicatorSetNode>(int)> children = [&](int parent) {
        QList<IndicatorSetNode> nodes;
        for (const FlatSet& row : byParent.value(parent)) {
            // A broken file could make a set its own ancestor; it is shown once.
            if (seen.contains(row.ident))
                continue;
            // Marked before its children are visited, so a descendant that names this set again as
            // its child is skipped and the recursion ends.
            seen.insert(row.ident);
            nodes.append({row.ident, row.name, row.depend, children(row.ident)});
        }
        return nodes;
    };
    // Building starts from parent 0, so a set whose chain of parents does not lead to 0 is absent
    // from the result.
    return children(0);
}

// Depth-first search that keeps the names from the root to the current node in path. A name is
// removed again when its branch fails, so path is left unchanged when the result is false.
bool findPath(const QList<IndicatorSetNode>& nodes, int ident, QStringList& path)
{
    for (const IndicatorSetNode& node : nodes) {
        path.append(node.name);
        if (node.ident == ident || findPath(node.children, ident, path))
            return true;
        path.removeLast();
    }
    return false;
}

// Appends the idents of the subtree, each set after its descendants. For set 1 with children 2 and
// 3, and 4 under 2, the order is 4, 2, 3, 1.
void collectIdents(const QSqlDatabase& main, int ident, QList<int>& idents)
{
    QSqlQuery q =
        sql::exec(main, QStringLiteral("SELECT ident FROM tree WHERE depend = ?"), {ident});
    // The children are read to the end before the recursion starts its own queries.
    QList<int> children;
    while (sql::next(q))
        children << q.value(0).toInt();
    for (int child : children)
        if (!idents.contains(child))
            collectIdents(main, child, idents);
    idents << ident; // children first
}

} // namespace

QList<IndicatorSetNode> indicatorTree(const Catalogues& catalogues)
{
    QList<FlatSet> rows;
    // The three catalogue lists run in parallel by index. An entry with no depend value gets 0 and
    // so lands at the top level.
    for (qsizetype i = 0; i < catalogues.indicatorSets.size(); ++i)
        rows.append({catalogues.indicatorSetIdents.value(i), catalogues.indicatorSets.at(i),
                     catalogues.indicatorSetDepend.value(i)});
    return buildTree(rows);
}

QList<IndicatorSetNode> readIndicatorTree(const QSqlDatabase& main)
{
    QList<FlatSet> rows;
    // The order of the rows becomes the order of siblings in the tree; ident settles it between
    // equal names.
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT ident, part, depend FROM tree ORDER BY depend, part, ident"));
    while (sql::next(q))
        rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()});
    return buildTree(rows);
}

// The pointer leads into the list passed in, so it is valid only while that list lives unchanged.
// An unknown ident gives nullptr.
const IndicatorSetNode* findIndicatorSet(const QList<IndicatorSetNode>& nodes, int ident)
{
    for (const IndicatorSetNode& node : nodes) {
        if (node.ident == ident)
            return &node;
        if (const IndicatorSetNode* found = findIndicatorSet(node.children, ident))
            return found;
    }
    return nullptr;
}

// Gives a path such as "A -> B" for set B under A, and an empty string when the ident is not in
// the tree.
QString indicatorSetPath(const QList<IndicatorSetNode>& nodes, int ident)
{
    QStringList path;
    findPath(nodes, ident, path);
    return path.join(QStringLiteral(" -> "));
}

// The row is tested first, so the corner (0, 0) comes from the column titles. An index past the
// titles gives an empty string.
QString IndicatorGrid::text(int row, int column) const
{
    if (row == 0)
        return columnTitles.value(column);
    if (column == 0)
        return rowTitles.value(row);
    return cell(row, column);
}

// Titles decide the size of the grid: formulas lying beyond them are still put into cells but add
// no rows or columns.
IndicatorGrid readIndicatorGrid(const QSqlDatabase& main, int term)
{
    IndicatorGrid grid;
    grid.term = term;
    QList<std::tuple<int, QString, int>> columns, rows;
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT \"column\", title, width FROM col_titles "
                                           "WHERE term = ? AND \"column\" >= 0"),
                            {term});
    while (sql::next(q))
        columns.append({q.value(0).toInt(), q.value(1).toString(),
                        q.value(2).isNull() ? IndicatorGrid::kDefaultWidth : q.value(2).toInt()});
    q = sql::exec(main,
                  QStringLiteral("SELECT \"row\", title, height FROM row_titles WHERE term = ? "
                                 "AND \"row\" >= 0"),
                  {term});
    while (sql::next(q))
        rows.append({q.value(0).toInt(), q.value(1).toString(),
                     q.value(2).isNull() ? IndicatorGrid::kDefaultHeight : q.value(2).toInt()});
    // The count follows the highest index, not the number of records. Columns 0, 1 and 3 give a
    // count of 4, and column 2 keeps an empty title and the default width.
    for (const auto& c : columns)
        grid.columnCount = std::max(grid.columnCount, std::get<0>(c) + 1);
    for (const auto& r : rows)
        grid.rowCount = std::max(grid.rowCount, std::get<0>(r) + 1);
    grid.columnTitles = QStringList(grid.columnCount);
    grid.widths = QList<int>(grid.columnCount, IndicatorGrid::kDefaultWidth);
    grid.rowTitles = QStringList(grid.rowCount);
    grid.heights = QList<int>(grid.rowCount, IndicatorGrid::kDefaultHeight);
    for (const auto& [c, title, width] : columns) {
        grid.columnTitles[c] = storedToShown(title);
        grid.widths[c] = width;
    }
    for (const auto& [r, title, height] : rows) {
        grid.rowTitles[r] = storedToShown(title);
        grid.heights[r] = height;
    }
    // The comparison with -1 is false for grid cells and true for identifiers, so identifiers come
    // last, in ascending order of their row.
    q = sql::exec(main,
                  QStringLiteral("SELECT \"row\", \"column\", formula FROM formulas WHERE term = ? "
                                 "ORDER BY \"column\" = -1, \"row\""),
                  {term});
    while (sql::next(q)) {
        const int row = q.value(0).toInt(), column = q.value(1).toInt();
        // Column -1 marks an identifier, and its row is the number by which it is later stored or
        // deleted. Its text is kept as stored, while cells go through storedToShown(). Formulas in
        // row 0 or column 0 are passed over, since titles take those places.
        if (column == -1)
            grid.identifiers.append({row, q.value(2).toString()});
        else if (row >= 1 && column >= 1)
            grid.cells.insert({row, column}, storedToShown(q.value(2).toString()));
    }
    return grid;
}

// Returns the ident the database gave the new set. A depend of 0 puts it at the top level.
int addIndicatorSet(const QSqlDatabase& main, int depend, const QString& name)
{
    return static_cast<int>(sql::insertReturningKey(
        main, QStringLiteral("INSERT INTO tree (part, depend) VALUES (?, ?)"), {name, depend},
        QStringLiteral("ident")));
}

void renameIndicatorSet(const QSqlDatabase& main, int ident, const QString& name)
{
    sql::exec(main, QStringLiteral("UPDATE tree SET part = ? WHERE ident = ?"), {name, ident});
}

void deleteIndicatorSet(const QSqlDatabase& main, int ident)
{
    QList<int> idents;
    collectIdents(main, ident, idents);
    // One transaction spans the whole subtree and is committed after the last set, so that no set
    // is left half deleted between commits.
    Transaction tx(main);
    for (int term : idents) {
        // A table name cannot be bound as a parameter, so it is put into the text from this fixed
        // list, while the ident stays bound.
        for (const char* table : {"col_titles", "row_titles", "formulas"})
            sql::exec(main,
                      QStringLiteral("DELETE FROM %1 WHERE term = ?").arg(QLatin1String(table)),
                      {term});
        sql::exec(main, QStringLiteral("DELETE FROM tree WHERE ident = ?"), {term});
    }
    tx.commit();
}

QString indicatorSetName(const QSqlDatabase& main, int ident)
{
    return sql::scalar(main, QStringLiteral("SELECT part FROM tree WHERE ident = ?"), {ident})
        .toString();
}

// A number is tried as an ident first and as a name after that: "12" finds set 12, or a set named
// "12" when there is no such ident. Names match regardless of case as far as the database's
// upper-casing goes, and of several equal names the lowest ident wins. KdsError is thrown when
// nothing matches.
int indicatorSetByIdOrName(const QSqlDatabase& main, const QString& text)
{
    bool ok = false;
    const int ident = text.trimmed().toInt(&ok);
    if (ok
        && sql::scalar(main, QStringLiteral("SELECT 1 FROM tree WHERE ident = ?"), {ident})
               .isValid())
        return ident;
    const QVariant byName = sql::scalar(
        main,
        QStringLiteral("SELECT ident FROM tree WHERE ")
            + dialect::upper(main, QStringLiteral("part")) + QStringLiteral(" = ")
            + dialect::upper(main, QStringLiteral("?")) + QStringLiteral(" ORDER BY ident"),
        {text.trimmed()});
    if (!byName.isValid())
        throw KdsError(QStringLiteral("Набор показателей \"%1\" не найден").arg(text));
    return byName.toInt();
}

} // namespace kds
