/*
 * Reads the `administration` table into a tree and writes changes to its nodes, their population
 * and their order back to the database. Rows arrive sorted, are grouped by parent and linked
 * downwards from parent 0, and ownSubtrees then cuts the tree down to what a login may work on.
 * The tree is a copy, so it has to be read again after a write. Deleting an institution also
 * visits the figures of each report level of the working year, over the program's open connection
 * or a temporary one.
 */
#include "organisation/admstructure.h"

#include "common/kdserror.h"
#include "engine/idset.h"
#include "shell/programstate.h"
#include "shell/reportlevels.h"
#include "storage/database.h"
#include "storage/dialect.h"
#include "storage/figureaudit.h"
#include "storage/loginrights.h"
#include "storage/sql.h"

#include <QSet>

namespace kds {

// The id breaks ties in ind. Two new nodes 41 and 42 under one parent both have ind 9999 and so
// still come out in a fixed order, 41 before 42.
QList<AdmRow> readAdministration(const QSqlDatabase& main)
{
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT id, unit, dependence, medicaltype, "
                                                 "country, ind FROM administration "
                                                 "ORDER BY dependence, ind, id"));
    QList<AdmRow> rows;
    while (sql::next(q)) {
        AdmRow r;
        r.id = q.value(0).toInt();
        r.unit = q.value(1).toString();
        r.dependence = q.value(2).toInt();
        // A NULL type must be tested for, because toInt would turn it into 0 instead of -1.
        r.medicalType = q.value(3).isNull() ? -1 : q.value(3).toInt();
        r.country = q.value(4).toInt() != 0;
        r.ind = q.value(5).toInt();
        rows.append(r);
    }
    return rows;
}

namespace {

// Appends the children of one parent and recurses into each. An id without children finds an empty
// list, which ends the recursion. The placed set lets an id in only once: a row with id 0 and
// dependence 0 would otherwise be its own child without end.
void addChildren(const QHash<int, QList<const AdmRow*>>& byParent, int parent,
                 QList<AdmTreeNode>& out, QSet<int>& placed)
{
    for (const AdmRow* row : byParent.value(parent)) {
        if (placed.contains(row->id))
            continue;
        placed.insert(row->id);
        AdmTreeNode node{*row, {}};
        addChildren(byParent, row->id, node.children, placed);
        out.append(std::move(node));
    }
}

void collectLeaves(const AdmTreeNode& node, QList<int>& out)
{
    if (node.isLeaf()) {
        out.append(node.row.id);
        return;
    }
    for (const AdmTreeNode& child : node.children)
        collectLeaves(child, out);
}

} // namespace

// Links rows from the top down, so a row appears only if its chain of parents reaches 0. From (id
// 1, parent 0), (2, 1) and (3, 9) comes node 1 with child 2; row 3 is left out because no row has
// id 9. The index holds pointers into rows, which is sound only during this call; the nodes
// returned are copies.
QList<AdmTreeNode> buildAdmTree(const QList<AdmRow>& rows)
{
    QHash<int, QList<const AdmRow*>> byParent;
    for (const AdmRow& row : rows)
        byParent[row.dependence].append(&row);
    QList<AdmTreeNode> roots;
    QSet<int> placed;
    addChildren(byParent, 0, roots, placed);
    return roots;
}

QList<AdmTreeNode> readAdmTree(const QSqlDatabase& main)
{
    return buildAdmTree(readAdministration(main));
}

// Takes a permitted node with its whole subtree, without testing the units below it. A node that
// is not permitted is dropped and its children are tested in its place, so the result can mix
// nodes from different depths, and it is empty when nothing is permitted.
QList<AdmTreeNode> ownSubtrees(const QList<AdmTreeNode>& tree, const LoginRights& rights)
{
    QList<AdmTreeNode> out;
    for (const AdmTreeNode& node : tree) {
        if (rights.mayWorkOnUnit(node.row.id))
            out.append(node);
        else
            out += ownSubtrees(node.children, rights);
    }
    return out;
}

// A leaf yields its own id, so the list is never empty.
QList<int> leafIdsBelow(const AdmTreeNode& node)
{
    QList<int> ids;
    collectLeaves(node, ids);
    return ids;
}

// The reference points into the node passed in, or is that node itself, so it must not outlive it.
const AdmTreeNode& firstLeaf(const AdmTreeNode& node)
{
    const AdmTreeNode* current = &node;
    while (!current->isLeaf())
        current = &current->children.first();
    return *current;
}

int addAdmNode(const QSqlDatabase& main, const QString& name, int parentId, int medicalType,
               bool country)
{
    sql::exec(main,
              QStringLiteral("INSERT INTO administration (unit, dependence, medicaltype, country, "
                             "ind) VALUES (?, ?, ?, ?, ?)"),
              {name, parentId, medicalType, country ? 1 : 0, kNewNodeInd});
    return sql::scalar(main, QStringLiteral("SELECT MAX(id) FROM administration")).toInt();
}

// A missing row and a NULL type both give nullopt; a stored number, -1 included, is returned as it
// is.
std::optional<int> medicalTypeOfNode(const QSqlDatabase& main, int id)
{
    const QVariant type = sql::scalar(
        main, QStringLiteral("SELECT medicaltype FROM administration WHERE id = ?"), {id});
    if (!type.isValid() || type.isNull())
        return std::nullopt;
    return type.toInt();
}

std::optional<AdmRow> readNodeForEdit(const QSqlDatabase& main, int id)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT unit, medicaltype, country FROM administration "
                                           "WHERE id = ?"),
                            {id});
    if (!sql::next(q))
        return std::nullopt;
    AdmRow row;
    // dependence and ind are not read and keep their default 0, so this row says nothing about the
    // node's place in the tree.
    row.id = id;
    row.unit = q.value(0).toString();
    row.medicalType = q.value(1).isNull() ? -1 : q.value(1).toInt();
    row.country = q.value(2).toInt() != 0;
    return row;
}

// Does not check for cycles. A node put below itself would no longer be reachable from parent 0,
// and buildAdmTree would leave out its whole subtree, so callers have to rule that out first, as
// isSelfOrDescendant can.
void setNodeParent(const QSqlDatabase& main, int id, int parentId)
{
    sql::exec(main, QStringLiteral("UPDATE administration SET dependence = ? WHERE id = ?"),
              {parentId, id});
}

std::optional<Population> readPopulation(const QSqlDatabase& main, int unit, int year)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT common, olds, teens, childs FROM populations1 "
                                           "WHERE unit = ? AND year = ?"),
                            {unit, year});
    if (!sql::next(q))
        return std::nullopt;
    return Population{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                      q.value(3).toLongLong()};
}

Population sumPopulations(const QSqlDatabase& main, const QList<int>& units, int year)
{
    // One statement for the whole list: the table has no index on the unit, so a statement per
    // unit would read all of it once for each, and on a server cost a round trip each. A unit
    // listed twice counts twice, and only a unit's first row counts, as reading them one by one
    // did.
    QHash<int, qint64> times;
    for (int unit : units)
        ++times[unit];
    Population sum;
    // With no units there is nothing to look up, and the sum stays at zeros.
    if (times.isEmpty())
        return sum;
    // The values are bound by position: the year first, then the id list for the condition
    // appended at the end.
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT unit, common, olds, teens, childs FROM "
                                           "populations1 WHERE year = ? AND ")
                                + dialect::inIdList(main, QStringLiteral("unit")),
                            {year, idset::toJson(times.keys())});
    QSet<int> seen;
    while (sql::next(q)) {
        const int unit = q.value(0).toInt();
        if (seen.contains(unit))
            continue;
        seen.insert(unit);
        // For units 4, 4 and 7 the counts are 2 and 1; with 100 and 50 in common the sum is 2 *
        // 100 + 1 * 50 = 250. A unit without a row for the year adds nothing.
        const qint64 n = times.value(unit);
        sum.common += n * q.value(1).toLongLong();
        sum.olds += n * q.value(2).toLongLong();
        sum.teens += n * q.value(3).toLongLong();
        sum.childs += n * q.value(4).toLongLong();
    }
    return sum;
}

void saveNodeEdit(const QSqlDatabase& main, int id, int year, const NodeEdit& edit)
{
    Transaction tx(main);
    if (const auto& p = edit.population) {
        // The choice rests on what was found when the edit was opened; the table is not asked
        // again. The INSERT names no columns, so its values must keep the table's order: unit,
        // year, then the four figures.
        if (edit.populationExisted)
            sql::exec(main,
                      QStringLiteral("UPDATE populations1 SET common = ?, olds = ?, teens = ?, "
                                     "childs = ? WHERE unit = ? AND year = ?"),
                      {p->common, p->olds, p->teens, p->childs, id, year});
        else
            sql::exec(main, QStringLiteral("INSERT INTO populations1 VALUES (?, ?, ?, ?, ?, ?)"),
                      {id, year, p->common, p->olds, p->teens, p->childs});
    }
    sql::exec(main,
              QStringLiteral("UPDATE administration SET unit = ?, medicaltype = ?, country = ? "
                             "WHERE id = ?"),
              {edit.name, edit.medicalType, edit.country ? 1 : 0, id});
    tx.commit();
}

// Numbers run through the whole tree and do not restart for each parent. For A with children B and
// C, followed by D, they are 0, 1, 2, 3: B comes before C and A before D, which is all that
// sorting siblings needs. New nodes lose their 9999 here.
void saveTreeOrder(const QSqlDatabase& main, const QList<NodePlace>& preorder)
{
    Transaction tx(main);
    QSqlQuery q = sql::prepare(
        main, QStringLiteral("UPDATE administration SET ind = ?, dependence = ? WHERE id = ?"));
    for (qsizetype i = 0; i < preorder.size(); ++i)
        sql::run(q, {static_cast<int>(i), preorder[i].parent, preorder[i].id});
    tx.commit();
}

// Climbs from target towards the top. With 3 under 2 and 2 under 1, moving 1 onto 3 passes 3, 2, 1
// and gives true; moving 3 onto 1 goes from 1 to 0 and gives false. The seen set ends the climb if
// the map itself contains a cycle.
bool isSelfOrDescendant(const QHash<int, int>& parentOf, int moved, int target)
{
    QSet<int> seen;
    for (int node = target; node != 0 && !seen.contains(node); node = parentOf.value(node, 0)) {
        if (node == moved)
            return true;
        seen.insert(node);
    }
    return false;
}

QString deleteInstitutionQuestion(const QString& name)
{
    return QStringLiteral("Вы действительно хотите удалить ") + name
           + QStringLiteral(" со всей информацией?") + u'\n'
           + QStringLiteral("Данные текущего года будут удалены на всех уровнях отчета.");
}

QList<int> levelsWithFigures(const ProgramState& state)
{
    const Store store = state.store();
    // The annual level is listed without asking the store, and the loop skips id 0 so that it is
    // not listed twice.
    QList<int> levels{0};
    for (const ReportLevel& level : loadReportLevels(state.mainDb()))
        if (level.id != 0 && store.hasLevel(state.workingYear, level.id))
            levels.append(level.id);
    return levels;
}

void forEachLevelWithFigures(const ProgramState& state,
                             const std::function<void(const QSqlDatabase&)>& work)
{
    const QSqlDatabase open = state.dataDb();
    // One connection name serves the other levels in turn, so each must be closed before the next
    // is opened. For the same reason work must not call this function again or keep the handle it
    // is given.
    static const QString kLevelConnection = QStringLiteral("kds_other_level");
    for (int level : levelsWithFigures(state)) {
        if (open.isOpen() && level == state.reportLevel.id) {
            work(open);
            continue;
        }
        try {
            // The handle exists only as a temporary of this call, so it is gone before the
            // connection is closed, on the error path too. An exception ends the loop, and levels
            // already handled keep their changes.
            work(state.store().openFigures(kLevelConnection, state.workingYear, level));
        } catch (...) {
            database::close(kLevelConnection);
            throw;
        }
        database::close(kLevelConnection);
    }
}

namespace {

void deleteFiguresIn(const QSqlDatabase& db, int id, int year)
{
    Transaction tx(db);
    // The recorder is created while the rows still exist and records after the DELETE but before
    // the commit, so this order has to stay.
    figureaudit::ChangeRecorder audit(db, {QStringLiteral("data"), year, {id}, {}});
    sql::exec(db, QStringLiteral("DELETE FROM data WHERE hospital = ? AND year = ?"), {id, year});
    audit.record(QStringLiteral("Удаление учреждения"));
    tx.commit();
}

} // namespace

// The administration row goes last: if a level fails, the institution remains in the tree and the
// deletion can be repeated. Rows that still name this id as their parent would drop out of the
// tree, so it is meant for nodes without children.
void deleteInstitution(const ProgramState& state, int id)
{
    forEachLevelWithFigures(
        state, [&](const QSqlDatabase& db) { deleteFiguresIn(db, id, state.workingYear); });
    sql::exec(state.mainDb(), QStringLiteral("DELETE FROM administration WHERE id = ?"), {id});
}

} // namespace kds
