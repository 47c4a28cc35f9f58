/*
 * Loads units, indicator sets, forms and tables from the database into parallel lists and answers
 * lookups on them. Index i names the same entry in each list of a group, so lists of one group
 * must be filled and cleared together. Table entries take their form names from the forms list,
 * and table lookups match a prefix of the entry text, then read numbers from the matrix at the
 * index found. The unit tree is built separately from the loaded unit lists and writes each node's
 * position back to them.
 */
#include "shell/catalogues.h"

#include "common/kdserror.h"
#include "storage/dialect.h"
#include "storage/sql.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>

namespace kds {

namespace {
// formNameOfId() cuts an entry at the first separator: one inside the decipher does no harm, but a
// form name must not contain it.
const QString kSeparator = QStringLiteral(" - ");

// Each character case-folded by itself, as a case-insensitive comparison folds them.
QString folded(const QString& text)
{
    // One character is replaced by one, so the length stays the same and a prefix of the text is
    // still a prefix once both are folded.
    QString out = text;
    for (QChar& c : out)
        c = c.toCaseFolded();
    return out;
}
} // namespace

void Catalogues::clear() { *this = Catalogues(); }

void Catalogues::rebuild(const QSqlDatabase& main)
{
    rebuildUnits(main);
    rebuildIndicatorSets(main);
    // Must run before rebuildTables(), which reads form names through formNameOfId().
    rebuildForms(main);
    rebuildTables(main);
}

void Catalogues::rebuildUnits(const QSqlDatabase& main)
{
    units.clear();
    unitIds.clear();
    unitDependence.clear();
    unitTreePosition.clear();
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT unit, id, dependence FROM administration "
                                                 "ORDER BY dependence, ind, id"));
    while (sql::next(q)) {
        units << q.value(0).toString();
        unitIds << q.value(1).toInt();
        unitDependence << q.value(2).toInt();
        // -1 means "not in the tree"; buildUnitTree() sets the real positions.
        unitTreePosition << -1;
    }
}

void Catalogues::rebuildIndicatorSets(const QSqlDatabase& main)
{
    indicatorSets.clear();
    indicatorSetIdents.clear();
    indicatorSetDepend.clear();
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT part, ident, depend FROM tree "
                                                 "ORDER BY depend, part, ident"));
    while (sql::next(q)) {
        indicatorSets << q.value(0).toString();
        indicatorSetIdents << q.value(1).toInt();
        indicatorSetDepend << q.value(2).toInt();
    }
}

void Catalogues::rebuildForms(const QSqlDatabase& main)
{
    forms.clear();
    formIds.clear();
    netForms.clear();
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT formname, decipher, id, net FROM forms "
                                                 "ORDER BY ind, id"));
    while (sql::next(q)) {
        const QString name = q.value(0).toString();
        forms << name.toUpper() + kSeparator + q.value(1).toString();
        formIds << q.value(2).toInt();
        // netForms holds the name as stored, while the entry in forms has it upper-cased.
        if (q.value(3).toInt() != 0)
            netForms << name;
    }
}

void Catalogues::rebuildTables(const QSqlDatabase& main)
{
    tables.clear();
    tableMatrix.clear();
    QSqlQuery q =
        sql::exec(main, QStringLiteral("SELECT form, tablen, name, ident, colcount, rowcount, "
                                       "fixcols, fixrows, floattype, scan FROM tables "
                                       "ORDER BY form, tablen, ident"));
    while (sql::next(q)) {
        // The part before the separator must be put together as tableKey() does it, or no lookup
        // will match. A table whose form is not in the catalogue gets an entry that begins with
        // the asterisk.
        tables << formNameOfId(q.value(0).toInt()) + QStringLiteral("*Т") + q.value(1).toString()
                      + kSeparator + q.value(2).toString();
        // Zero-filled, so that slots 0 and 8, which have no source column, are still defined.
        std::array<int, 9> row{};
        row[Ident] = q.value(3).toInt();
        row[ColCount] = q.value(4).toInt();
        row[RowCount] = q.value(5).toInt();
        row[FixCols] = q.value(6).toInt();
        row[FixRows] = q.value(7).toInt();
        row[FloatType] = q.value(8).toInt() != 0 ? 1 : 0;
        row[Scan] = q.value(9).toInt();
        tableMatrix << row;
    }
    m_sortedTables.clear();
    m_sortedTables.reserve(tables.size());
    // Pairs sort by folded text and then by catalogue index. This must follow the loop above,
    // because equal sizes of the two lists tell tableIndex() that the sorted list can be used.
    for (qsizetype i = 0; i < tables.size(); ++i)
        m_sortedTables.append({folded(tables.at(i)), int(i)});
    std::sort(m_sortedTables.begin(), m_sortedTables.end());
}

QString Catalogues::formNameOfId(int formId) const
{
    const qsizetype i = formIds.indexOf(formId);
    if (i < 0)
        return {};
    const QString& entry = forms.at(i);
    const qsizetype sep = entry.indexOf(kSeparator);
    return sep < 0 ? entry : entry.left(sep);
}

QString Catalogues::tableKey(const QString& formName, const QString& tableNumber)
{
    return (formName + QStringLiteral("*Т") + tableNumber).toUpper();
}

int Catalogues::tableIndex(const QString& formName, const QString& tableNumber) const
{
    const QString key = tableKey(formName, tableNumber);
    // The sizes differ when the tables were not filled by rebuildTables(); the pass below then
    // gives the same answer, the first match in catalogue order.
    if (m_sortedTables.size() != tables.size()) {
        for (qsizetype i = 0; i < tables.size(); ++i)
            if (tables.at(i).startsWith(key, Qt::CaseInsensitive))
                return static_cast<int>(i);
        return -1;
    }
    // The first entry in catalogue order among those that begin with the key.
    const QString prefix = folded(key);
    // Catalogue indexes start at 0, so the pair with -1 sorts before each entry whose text equals
    // or extends the prefix. Matches come in text order, not catalogue order, so the whole run is
    // walked: matches with indexes 7 and 3 give 3.
    int first = -1;
    for (auto it = std::lower_bound(m_sortedTables.cbegin(), m_sortedTables.cend(),
                                    std::pair<QString, int>{prefix, -1});
         it != m_sortedTables.cend() && it->first.startsWith(prefix); ++it)
        if (first < 0 || it->second < first)
            first = it->second;
    return first;
}

int Catalogues::tableId(const QString& formName, const QString& tableNumber) const
{
    const int i = tableIndex(formName, tableNumber);
    return i < 0 ? -1 : tableMatrix.at(i)[Ident];
}

int Catalogues::tableIdByFormId(const QString& formId, const QString& tableNumber) const
{
    // Text that is not a number leads to the same lookup as an unknown id, one with an empty form
    // name.
    bool ok = false;
    const int id = formId.trimmed().toInt(&ok);
    return tableId(ok ? formNameOfId(id) : QString(), tableNumber);
}

TableBounds Catalogues::tableBounds(const QString& formName, const QString& tableNumber) const
{
    return tableBoundsAt(tableIndex(formName, tableNumber));
}

// A table with colcount 8 and rowcount 6 gives columns 9 and rows 7. The added one also keeps
// columns above 0 for an empty table, so found() holds for it.
TableBounds Catalogues::tableBoundsAt(int index) const
{
    if (index < 0)
        return {};
    const auto& m = tableMatrix.at(index);
    return {m[ColCount] + 1, m[RowCount] + 1, m[FixCols], m[FixRows]};
}

TableBounds Catalogues::tableBoundsByFormId(int formId, const QString& tableNumber) const
{
    if (formId == -1)
        return {};
    // Checked here because formNameOfId() answers an unknown id with an empty name, and the error
    // would pass for a missing table.
    if (!formIds.contains(formId))
        throw KdsError(QStringLiteral("Форма с кодом %1 не найдена").arg(formId));
    return tableBounds(formNameOfId(formId), tableNumber);
}

int Catalogues::unitPosition(int unitId) const { return static_cast<int>(unitIds.indexOf(unitId)); }

int Catalogues::tableIndexOfIdent(int ident) const
{
    for (qsizetype i = 0; i < tableMatrix.size(); ++i)
        if (tableMatrix.at(i)[Ident] == ident)
            return static_cast<int>(i);
    return -1;
}

namespace {
// Children of parent in catalogue order; a unit already placed is not placed again, so a
// dependence cycle in a damaged database cannot recurse without end. The children are looked
// up by parent, not by a scan of the whole catalogue per node: a country's structure holds
// a hundred thousand units.
void addChildren(const Catalogues& c, const QHash<int, QList<int>>& childrenOf, int parent,
                 QList<UnitNode>& into, int& position, QSet<int>& placed, QList<int>& positions)
{
    for (int i : childrenOf.value(parent)) {
        if (placed.contains(c.unitIds.at(i)))
            continue;
        // Marked before the recursion, so a cycle that leads back to this unit finds it placed. A
        // second row with the same id is skipped too and keeps position -1.
        placed.insert(c.unitIds.at(i));
        // The number is taken before the children get theirs: root A is 0, its child B is 1, the
        // next root C is 2.
        UnitNode node{c.units.at(i), c.unitIds.at(i), position++, {}};
        positions[i] = node.position;
        addChildren(c, childrenOf, node.id, node.children, position, placed, positions);
        // The list stores a copy, so the node goes in after its children are complete.
        into << node;
    }
}
} // namespace

// Starts from the units whose dependence is 0. A unit whose chain of parents does not lead there
// is left out of the tree and keeps position -1.
QList<UnitNode> Catalogues::buildUnitTree()
{
    QHash<int, QList<int>> childrenOf;
    for (int i = 0; i < unitCount(); ++i)
        childrenOf[unitDependence.at(i)].append(i);
    QList<UnitNode> roots;
    QSet<int> placed;
    int position = 0;
    unitTreePosition = QList<int>(unitCount(), -1);
    addChildren(*this, childrenOf, 0, roots, position, placed, unitTreePosition);
    return roots;
}

// The pointer leads into the caller's list and is valid as long as that list is neither changed
// nor destroyed.
const UnitNode* findUnitNode(const QList<UnitNode>& nodes, int unitId)
{
    for (const UnitNode& node : nodes) {
        if (node.id == unitId)
            return &node;
        if (const UnitNode* found = findUnitNode(node.children, unitId))
            return found;
    }
    return nullptr;
}

// A node without children gives an empty list.
QList<qint64> leafUnitIds(const UnitNode& node)
{
    QList<qint64> leaves;
    for (const UnitNode& child : node.children) {
        if (child.children.isEmpty())
            leaves << child.id;
        else
            leaves << leafUnitIds(child);
    }
    return leaves;
}

// Asks the database, so it needs no loaded catalogue. Both sides go through the same SQL
// upper-casing, and the order by id makes the smallest id win among names that differ only in
// case.
int formIdByName(const QSqlDatabase& main, const QString& formName)
{
    const QVariant id = sql::scalar(
        main,
        QStringLiteral("SELECT id FROM forms WHERE ")
            + dialect::upper(main, QStringLiteral("formname")) + QStringLiteral(" = ")
            + dialect::upper(main, QStringLiteral("?")) + QStringLiteral(" ORDER BY id"),
        {formName});
    return id.isValid() ? id.toInt() : -1;
}

} // namespace kds
