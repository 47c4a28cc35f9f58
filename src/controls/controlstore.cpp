/*
 * Reads and writes the int_control rows behind the control editor: its lists, single records,
 * storing, deleting and text replacement. A control's kind follows from two columns: formid 0
 * marks an inter-form control, a form id with an empty tble an inter-table one, and a form id with
 * a tble an intra-table one. The filters in controlList, the insert in storeControl and the second
 * delete in deleteFormControls all rest on this encoding, so they have to change together. The
 * code found by controlList or returned by storeControl is the key the other functions take.
 */
#include "controls/controlstore.h"

#include "common/kdserror.h"
#include "controls/controlpatterns.h"
#include "storage/sql.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace kds::controls {

namespace {

// storeControl writes an empty string here, but rows holding NULL count as inter-table controls
// too.
const QString kEmptyTable = QStringLiteral("(tble IS NULL OR tble = '')");

// where and order become part of the statement text, so they must be fixed words of this code;
// whatever the user chose goes into values, in the order of the question marks.
QList<ListedControl> listOf(const QSqlDatabase& main, const QString& where,
                            const QVariantList& values, const QString& order)
{
    const QString statement = QStringLiteral("SELECT \"Код\", commnt FROM int_control WHERE ")
                              + where + QStringLiteral(" ORDER BY ") + order;
    QSqlQuery q = sql::exec(main, statement, values);
    // The column is looked up by name before a row is read, so its absence is reported even when
    // no control matches.
    if (q.record().indexOf(QStringLiteral("commnt")) < 0) {
        QStringList names;
        for (int i = 0; i < q.record().count(); ++i)
            names << q.record().fieldName(i);
        throw KdsError(QStringLiteral("Ошибка: поле commnt не найдено в результате запроса.\n"
                                      "SQL-запрос: %1\nНайденные поля: %2")
                           .arg(statement, names.join(QStringLiteral(", "))));
    }
    QList<ListedControl> list;
    while (sql::next(q))
        list.append({q.value(0).toInt(), q.value(1).toString()});
    return list;
}

} // namespace

std::optional<QList<ListedControl>> controlList(const QSqlDatabase& main, const ListChoice& c)
{
    const QString byComment = QStringLiteral("commnt");
    const QString byLeft = QStringLiteral("lft");
    switch (c.kind) {
    case ControlKind::IntraTable:
        if (!c.hasForm() || !c.hasTable())
            return std::nullopt;
        return listOf(main, QStringLiteral("formid = ? AND tble = ?"), {c.formId, c.tableCode},
                      byComment);
    case ControlKind::InterTable: {
        if (!c.hasForm())
            return std::nullopt;
        const QString where = QStringLiteral("formid = ? AND ") + kEmptyTable;
        // The scopes All and Form give the same list here, since an inter-table control belongs to
        // one form anyway; Table narrows it to controls with a side naming the table.
        if (c.scope != ListScope::Table)
            return listOf(main, where, {c.formId}, byComment);
        if (!c.hasTable())
            return std::nullopt;
        const QString pattern = tableSidePattern(c.tableCode);
        return listOf(main, where + QStringLiteral(" AND ") + eitherSideLike(main),
                      {c.formId, pattern, pattern}, byComment);
    }
    case ControlKind::InterForm: {
        const QString where = QStringLiteral("formid = 0");
        if (c.scope == ListScope::All)
            return listOf(main, where, {}, byLeft);
        // Inter-form rows carry formid 0, so the chosen form can be recognised just by its name
        // inside a side; the form id serves merely to tell that a form is chosen.
        if (!c.hasForm() || (c.scope == ListScope::Table && !c.hasTable()))
            return std::nullopt;
        const QString pattern = c.scope == ListScope::Form
                                    ? formSidePattern(c.formName)
                                    : formTableSidePattern(c.formName, c.tableCode);
        return listOf(main, where + QStringLiteral(" AND ") + eitherSideLike(main),
                      {pattern, pattern}, byLeft);
    }
    }
    // Each case above returns, so this is reached just for a kind outside the three.
    return std::nullopt;
}

std::optional<ControlRecord> readControl(const QSqlDatabase& main, int code)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT formid, tble, lft, reltion, rght, cycl, commnt "
                                           "FROM int_control WHERE \"Код\" = ?"),
                            {code});
    if (!sql::next(q))
        return std::nullopt;
    // The fields are filled by position: the SELECT list, the value indexes and the order of
    // members in ControlRecord must stay in step.
    return ControlRecord{code,
                         q.value(0).toInt(),
                         q.value(1).toString(),
                         q.value(2).toString(),
                         q.value(3).toString(),
                         q.value(4).toString(),
                         q.value(5).toString(),
                         q.value(6).toString()};
}

int storeControl(const QSqlDatabase& main, const ControlRecord& r, const ListChoice& choice)
{
    // An update leaves formid and tble as they are: the choice plays no part, and a stored control
    // cannot move to another form or table this way.
    if (r.code > 0) {
        sql::exec(main,
                  QStringLiteral("UPDATE int_control SET lft = ?, rght = ?, cycl = ?, commnt = ?, "
                                 "reltion = ? WHERE \"Код\" = ?"),
                  {r.lft, r.rght, r.cycl, r.commnt, r.reltion, r.code});
        return r.code;
    }
    const int formId = choice.kind == ControlKind::InterForm ? 0 : choice.formId;
    // The empty string is deliberately not a null QString, which Qt would bind as NULL.
    const QString table =
        choice.kind == ControlKind::IntraTable ? choice.tableCode : QString(QLatin1String(""));
    return int(sql::insertReturningKey(
        main,
        QStringLiteral("INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, commnt) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {formId, table, r.lft, r.reltion, r.rght, r.cycl, r.commnt}, QStringLiteral("\"Код\"")));
}

int deleteControls(const QSqlDatabase& main, const QList<int>& codes)
{
    Transaction transaction(main);
    QSqlQuery q = sql::prepare(main, QStringLiteral("DELETE FROM int_control WHERE \"Код\" = ?"));
    // Counts the rows really removed: a code without a row, or one given a second time, adds 0.
    int deleted = 0;
    for (int code : codes) {
        sql::run(q, {code});
        deleted += q.numRowsAffected();
    }
    transaction.commit();
    return deleted;
}

// The form's own rows are found by id and the inter-form rows by name, so formId and formName must
// belong to the same form. A formId of 0 would make the first statement match every inter-form
// control.
int deleteFormControls(const QSqlDatabase& main, int formId, const QString& formName)
{
    const QString pattern = formSidePattern(formName);
    Transaction transaction(main);
    QSqlQuery own =
        sql::exec(main, QStringLiteral("DELETE FROM int_control WHERE formid = ?"), {formId});
    const int first = own.numRowsAffected();
    QSqlQuery naming = sql::exec(main,
                                 QStringLiteral("DELETE FROM int_control WHERE formid = 0 AND ")
                                     + eitherSideLike(main),
                                 {pattern, pattern});
    const int second = naming.numRowsAffected();
    transaction.commit();
    return first + second;
}

ReplaceOutcome replaceInControl(const QSqlDatabase& main, int code, const QString& search,
                                const QString& replacement, ReplaceScope scope)
{
    std::optional<ControlRecord> r = readControl(main, code);
    ReplaceOutcome outcome;
    // A control that no longer exists gives the default outcome: nothing changed and an empty
    // comment.
    if (!r)
        return outcome;
    const ControlRecord before = *r;
    auto in = [&](ReplaceScope part) { return scope == ReplaceScope::Everywhere || scope == part; };
    if (in(ReplaceScope::Left))
        r->lft.replace(search, replacement, Qt::CaseSensitive);
    if (in(ReplaceScope::Right))
        r->rght.replace(search, replacement, Qt::CaseSensitive);
    if (in(ReplaceScope::Cycle))
        r->cycl.replace(search, replacement, Qt::CaseSensitive);
    if (in(ReplaceScope::Comment))
        r->commnt.replace(search, replacement, Qt::CaseSensitive);
    // The texts are compared, not the matches counted: replacing "10" with "10" leaves changed
    // false and the row unwritten. The relation is outside every scope.
    outcome.commentChanged = r->commnt != before.commnt;
    outcome.changed = outcome.commentChanged || r->lft != before.lft || r->rght != before.rght
                      || r->cycl != before.cycl;
    outcome.comment = r->commnt;
    if (outcome.changed)
        sql::exec(main,
                  QStringLiteral("UPDATE int_control SET lft = ?, rght = ?, cycl = ?, commnt = ? "
                                 "WHERE \"Код\" = ?"),
                  {r->lft, r->rght, r->cycl, r->commnt, code});
    return outcome;
}

} // namespace kds::controls
