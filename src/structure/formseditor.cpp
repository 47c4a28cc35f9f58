/*
 * Reads and writes the forms and their tables in the structure database, and runs the two
 * deletions that also reach into the year database. The listing and editing functions go straight
 * to SQL on the connection they are given. deleteForm and deleteTableCascade pass two pieces of
 * work to changeBoth, which sets the order of the transactions, and share deleteLayout and
 * deleteFigures for the rows both must remove. Nothing is cached here, so a caller that holds
 * copies must refresh them after a change.
 */
#include "structure/formseditor.h"

#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QSqlQuery>
#include <optional>

namespace kds::structure {

namespace {

bool isOpen(const QSqlDatabase& db) { return db.isValid() && db.isOpen(); }

// deleteForm needs this list before it deletes anything: once the rows of tables are gone, nothing
// here links layouts and figures to the form.
QList<int> tablesOfForm(const QSqlDatabase& main, int formId)
{
    QList<int> idents;
    QSqlQuery q = sql::exec(main, "SELECT ident FROM tables WHERE form = ?", {formId});
    while (sql::next(q))
        idents << q.value(0).toInt();
    return idents;
}

// Every year's figures of the tables, institutions' and summary reports' alike.
void deleteFigures(const QSqlDatabase& data, const QList<int>& idents, const QString& command)
{
    // An empty scope would mean every table: a form without tables removes no figures.
    if (idents.isEmpty())
        return;
    // A table name cannot be a bound parameter, so it is put into the statement text; it comes
    // only from these two literals.
    for (const QString& figures : {QStringLiteral("data"), QStringLiteral("repdata")}) {
        // Set up before the deletes and told to record after them, over the same idents that the
        // loop deletes.
        figureaudit::ChangeRecorder audit(data, {figures, 0, {}, idents});
        for (const int ident : idents)
            sql::exec(data, QStringLiteral("DELETE FROM %1 WHERE \"table\" = ?").arg(figures),
                      {ident});
        audit.record(command);
    }
}

void deleteLayout(const QSqlDatabase& main, int ident)
{
    // The column name is quoted because TABLE is an SQL keyword.
    for (const char* statement :
         {"DELETE FROM columns WHERE \"table\" = ?", "DELETE FROM rows WHERE \"table\" = ?",
          "DELETE FROM titles WHERE \"table\" = ?"})
        sql::exec(main, QString::fromLatin1(statement), {ident});
}

// Both files change or neither: the year database's transaction is opened first and
// committed last, so any failure up to the structure database's commit rolls both back.
template <typename MainWork, typename DataWork>
void changeBoth(const QSqlDatabase& main, const QSqlDatabase& data, MainWork mainWork,
                DataWork dataWork)
{
    // Stays empty when no year database is open; dataWork is then skipped and only the structure
    // database changes.
    std::optional<Transaction> dataTx;
    if (isOpen(data)) {
        dataTx.emplace(data);
        dataWork();
    }
    Transaction mainTx(main);
    mainWork();
    mainTx.commit();
    if (dataTx)
        dataTx->commit();
}

} // namespace

QString yesNo(bool value) { return value ? QStringLiteral("Да") : QStringLiteral("Нет"); }

QList<FormEntry> listForms(const QSqlDatabase& main)
{
    QList<FormEntry> forms;
    // id settles equal ind values, which arise because addForm gives each new form 999.
    QSqlQuery q = sql::exec(main, "SELECT id, formname, decipher, net FROM forms ORDER BY ind, id");
    while (sql::next(q))
        forms.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toInt() != 0});
    return forms;
}

FormEntry formById(const QSqlDatabase& main, int formId)
{
    QSqlQuery q =
        sql::exec(main, "SELECT id, formname, decipher, net FROM forms WHERE id = ?", {formId});
    if (!sql::next(q))
        return {};
    return {q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toInt() != 0};
}

int addForm(const QSqlDatabase& main, const QString& name, const QString& decipher, bool net)
{
    // After saveFormOrder has numbered five forms 0 to 4, a new one at 999 sorts behind them; two
    // new ones share 999 and follow by id.
    return static_cast<int>(sql::insertReturningKey(
        main, "INSERT INTO forms (formname, decipher, ind, net) VALUES (?, ?, 999, ?)",
        {name, decipher, net ? 1 : 0}, QStringLiteral("id")));
}

void updateForm(const QSqlDatabase& main, const FormEntry& form)
{
    // ind is left out, so an edited form keeps its place in the list.
    sql::exec(main, "UPDATE forms SET formname = ?, decipher = ?, net = ? WHERE id = ?",
              {form.name, form.decipher, form.net ? 1 : 0, form.id});
}

void saveFormOrder(const QSqlDatabase& main, const QList<int>& formIds)
{
    // One transaction for the whole series, so a failure cannot leave half of the old order mixed
    // with the new. For the ids 7, 3 form 7 gets ind 0 and form 3 gets ind 1.
    Transaction tx(main);
    QSqlQuery q = sql::prepare(main, "UPDATE forms SET ind = ? WHERE id = ?");
    for (int i = 0; i < formIds.size(); ++i)
        sql::run(q, {i, formIds.at(i)});
    tx.commit();
}

QList<TableEntry> listTables(const QSqlDatabase& main, int formId)
{
    QList<TableEntry> tables;
    // tablen sorts as text, not by value: "(10000)" comes before "(2000)".
    QSqlQuery q = sql::exec(main,
                            "SELECT ident, tablen, name, floattype, scan FROM tables "
                            "WHERE form = ? ORDER BY tablen, ident",
                            {formId});
    while (sql::next(q))
        tables.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                       q.value(3).toInt() != 0, q.value(4).toInt()});
    return tables;
}

void updateTable(const QSqlDatabase& main, const TableEntry& table)
{
    // Only these four columns change; the table's form and its layout sizes keep their values.
    sql::exec(main,
              "UPDATE tables SET tablen = ?, name = ?, floattype = ?, scan = ? WHERE ident = ?",
              {table.number, table.name, table.floatType ? 1 : 0, table.scan, table.ident});
}

void deleteForm(const QSqlDatabase& main, const QSqlDatabase& data, int formId)
{
    const QList<int> idents = tablesOfForm(main, formId);
    changeBoth(
        main, data,
        [&] {
            sql::exec(main, "DELETE FROM med_type_forms WHERE formsid = ?", {formId});
            sql::exec(main, "DELETE FROM forms WHERE id = ?", {formId});
            // Layout rows carry the table's ident and not the form's id, hence one pass for each
            // ident read above.
            for (const int ident : idents)
                deleteLayout(main, ident);
            sql::exec(main, "DELETE FROM tables WHERE form = ?", {formId});
        },
        [&] { deleteFigures(data, idents, QStringLiteral("Удаление формы")); });
}

void deleteTableCascade(const QSqlDatabase& main, const QSqlDatabase& data, int ident)
{
    changeBoth(
        main, data,
        [&] {
            // An old structure database may lack the cell rules' table; that keeps no table.
            if (sql::tableExists(main, QStringLiteral("conditions")))
                sql::exec(main, "DELETE FROM conditions WHERE tid = ?", {ident});
            deleteLayout(main, ident);
            sql::exec(main, "DELETE FROM tables WHERE ident = ?", {ident});
        },
        [&] { deleteFigures(data, {ident}, QStringLiteral("Удаление таблицы")); });
}

} // namespace kds::structure
