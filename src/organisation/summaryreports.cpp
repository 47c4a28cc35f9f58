/*
 * Stores and reads the summary reports: their rows, their composition, the reports coming into
 * them and their populations. Lists of ids are kept in the database as text joined by commas, so
 * they are joined on writing and parsed on reading, and ids are checked against the known ones
 * before they are stored. The composition runs from the marks on the administrative tree through
 * the stored text to the population count, which sums over the ids read back. Most functions need
 * just the main database; deleting a report takes the program state, because its figures lie in
 * the databases of several levels.
 */
#include "organisation/summaryreports.h"

#include "organisation/knownids.h"
#include "organisation/treemarking.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QHash>
#include <QSqlQuery>

namespace kds {

namespace {

// Reads by position, so it fits only queries that start with kSelect; a column added or moved
// there must be followed here.
ReportRow rowOf(const QSqlQuery& q)
{
    return {q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toInt() != 0, q.value(4).toInt()};
}

const QString kSelect = QStringLiteral("SELECT id, report, include, net, ind FROM reports");

// Narrows the parsed 64-bit ids; the ids must fit into an int.
QList<int> toInts(const QList<qint64>& ids)
{
    QList<int> out;
    out.reserve(ids.size());
    for (qint64 id : ids)
        out.append(static_cast<int>(id));
    return out;
}

// {3, 7, 12} becomes "3,7,12", without a final comma; an empty list gives an empty text.
QString joinIds(const QList<int>& ids)
{
    QStringList pieces;
    pieces.reserve(ids.size());
    for (int id : ids)
        pieces.append(QString::number(id));
    return pieces.join(u',');
}

// Copies a node and everything below it into the mark tree, the parent before its children,
// because each child needs the index its parent received. On the way it records which index
// belongs to which id, since marks are set by index.
void addToMarkTree(MarkTree& marks, const AdmTreeNode& node, int parent, QHash<int, int>& indexOfId)
{
    const int index = marks.addNode(parent, node.row.id);
    indexOfId.insert(node.row.id, index);
    for (const AdmTreeNode& child : node.children)
        addToMarkTree(marks, child, index, indexOfId);
}

} // namespace

QList<ReportRow> readReports(const QSqlDatabase& main, bool netOnly)
{
    // The id decides between reports with the same ind, so the order is the same at each reading.
    QSqlQuery q =
        sql::exec(main, kSelect + (netOnly ? QStringLiteral(" WHERE net <> 0") : QString())
                            + QStringLiteral(" ORDER BY ind, id"));
    QList<ReportRow> out;
    while (sql::next(q))
        out.append(rowOf(q));
    return out;
}

std::optional<ReportRow> readReport(const QSqlDatabase& main, int id)
{
    QSqlQuery q = sql::exec(main, kSelect + QStringLiteral(" WHERE id = ?"), {id});
    if (!sql::next(q))
        return std::nullopt;
    return rowOf(q);
}

int addReport(const QSqlDatabase& main, const QString& name, bool net)
{
    Transaction tx(main);
    // In an empty table MAX gives NULL, which becomes -1 and so ind 0; with a highest ind of 4 the
    // new report gets 5.
    const int ind =
        sql::scalar(main, QStringLiteral("SELECT COALESCE(MAX(ind), -1) + 1 FROM reports")).toInt();
    sql::exec(
        main,
        QStringLiteral("INSERT INTO reports (report, net, include, ind) VALUES (?, ?, '', ?)"),
        {name, net ? 1 : 0, ind});
    // Takes the highest id as that of the row just inserted. Reading it before the commit keeps
    // another writer's row from coming in between.
    const int id = sql::scalar(main, QStringLiteral("SELECT MAX(id) FROM reports")).toInt();
    tx.commit();
    return id;
}

void editReport(const QSqlDatabase& main, int id, const QString& name, bool net)
{
    sql::exec(main, QStringLiteral("UPDATE reports SET report = ?, net = ? WHERE id = ?"),
              {name, net ? 1 : 0, id});
}

// Reads and writes the flag in one transaction: a stored 1 is written back as 0 and the function
// returns false.
bool toggleReportNet(const QSqlDatabase& main, int id)
{
    Transaction tx(main);
    const bool now =
        sql::scalar(main, QStringLiteral("SELECT net FROM reports WHERE id = ?"), {id}).toInt()
        != 0;
    sql::exec(main, QStringLiteral("UPDATE reports SET net = ? WHERE id = ?"), {now ? 0 : 1, id});
    tx.commit();
    return !now;
}

void saveReportOrder(const QSqlDatabase& main, const QList<int>& idsInListOrder)
{
    Transaction tx(main);
    QSqlQuery q = sql::prepare(main, QStringLiteral("UPDATE reports SET ind = ? WHERE id = ?"));
    // The list {7, 3, 9} gives report 7 the ind 0, report 3 the ind 1 and report 9 the ind 2.
    // Reports not in the list keep theirs.
    for (qsizetype i = 0; i < idsInListOrder.size(); ++i)
        sql::run(q, {static_cast<int>(i), idsInListOrder[i]});
    tx.commit();
}

QString deleteReportQuestion(const QString& name)
{
    return QStringLiteral("Вы действительно желаете удалить ") + name
           + QStringLiteral(" со всей информацией?");
}

void deleteReport(const ProgramState& state, int id)
{
    // Each database has its own transaction, holding both the deletion and its audit entry. The
    // recorder is set up before the DELETE and records after it, and the commit comes last. The
    // column `hospital` holds the report's id in `repdata`.
    forEachLevelWithFigures(state, [id](const QSqlDatabase& db) {
        Transaction tx(db);
        figureaudit::ChangeRecorder audit(db, {QStringLiteral("repdata"), 0, {id}, {}});
        sql::exec(db, QStringLiteral("DELETE FROM repdata WHERE hospital = ?"), {id});
        audit.record(QStringLiteral("Удаление отчета"));
        tx.commit();
    });
    // The row goes last: if a level fails, the report is still listed and the deletion can be
    // repeated, although levels already committed have lost their figures.
    sql::exec(state.mainDb(), QStringLiteral("DELETE FROM reports WHERE id = ?"), {id});
}

QList<int> reportInclude(const QSqlDatabase& main, int id)
{
    const QVariant text =
        sql::scalar(main, QStringLiteral("SELECT include FROM reports WHERE id = ?"), {id});
    return toInts(sql::parseIdList(text.toString()));
}

QList<int> includeFromMarks(const QList<AdmTreeNode>& tree, const QList<int>& markedIds)
{
    MarkTree marks;
    QHash<int, int> indexOfId;
    for (const AdmTreeNode& top : tree)
        addToMarkTree(marks, top, -1, indexOfId);
    // Ids that are not in the tree are skipped silently. For a group 10 with the institutions 11,
    // 12 and 13, the marks {13, 11} give 11, 13 in tree order, and the mark {10} gives all three.
    for (int id : markedIds)
        if (const auto it = indexOfId.constFind(id); it != indexOfId.constEnd())
            marks.mark(*it);
    return marks.markedLeafIds();
}

void setReportInclude(const QSqlDatabase& main, int id, const QList<int>& leaves)
{
    // Has to precede the UPDATE: it throws on an unknown id, and the old composition then stays as
    // it was.
    knownids::requireInstitutions(main, leaves);
    sql::exec(main, QStringLiteral("UPDATE reports SET include = ? WHERE id = ?"),
              {joinIds(leaves), id});
}

QList<int> reportIncoming(const QSqlDatabase& main, int id)
{
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT include FROM statistics WHERE base = ? ORDER BY rowid"), {id});
    QString last;
    // Overwrites on each pass, so only the row with the highest rowid counts; without a row the
    // text stays empty.
    while (sql::next(q))
        last = q.value(0).toString();
    return toInts(sql::parseIdList(last));
}

void setReportIncoming(const QSqlDatabase& main, int id, const QList<int>& reports)
{
    // Checked before the old rows are deleted, so a refused list leaves them untouched.
    knownids::requireReports(main, reports);
    Transaction tx(main);
    sql::exec(main, QStringLiteral("DELETE FROM statistics WHERE base = ?"), {id});
    if (!reports.isEmpty())
        sql::exec(main, QStringLiteral("INSERT INTO statistics (base, include) VALUES (?, ?)"),
                  {id, joinIds(reports)});
    tx.commit();
}

std::optional<Population> readReportPopulation(const QSqlDatabase& main, int id, int year)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT common, olds, teens, childs FROM populations "
                                           "WHERE unit = ? AND year = ?"),
                            {id, year});
    if (!sql::next(q))
        return std::nullopt;
    return Population{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong(),
                      q.value(3).toLongLong()};
}

std::optional<Population> countReportPopulation(const QSqlDatabase& main, int id, int year)
{
    const QList<int> include = reportInclude(main, id);
    // An empty composition yields nullopt rather than zeros, so the caller can tell "nothing to
    // count" from a sum of 0.
    if (include.isEmpty())
        return std::nullopt;
    return sumPopulations(main, include, year);
}

void saveReportPopulation(const QSqlDatabase& main, int id, int year, const Population& p)
{
    Transaction tx(main);
    const bool exists =
        sql::scalar(main,
                    QStringLiteral("SELECT COUNT(*) FROM populations WHERE unit = ? AND year = ?"),
                    {id, year})
            .toInt()
        > 0;
    // The two branches bind in different orders: the UPDATE has the id and year last for its
    // WHERE, while the INSERT names no columns and must follow the column order of the table.
    if (exists)
        sql::exec(main,
                  QStringLiteral("UPDATE populations SET common = ?, olds = ?, teens = ?, "
                                 "childs = ? WHERE unit = ? AND year = ?"),
                  {p.common, p.olds, p.teens, p.childs, id, year});
    else
        sql::exec(main, QStringLiteral("INSERT INTO populations VALUES (?, ?, ?, ?, ?, ?)"),
                  {id, year, p.common, p.olds, p.teens, p.childs});
    tx.commit();
}

} // namespace kds
