/*
 * Lists the forms with their tables and runs control checks over them, collecting the errors in
 * the program state's error list. Every run clears that list first and feeds its rows to the
 * shared engine as batches; all but the single-table run go through runUnderHeader, which puts a
 * header line in front of the errors. The combined run works from rows already grouped by
 * readGroupedControls, while the narrower runs ask the reader for just their own rows. Inter-form
 * rows pass through filterInterForm either way. The engine and the reader live as long as the
 * object, so a batch must be cleared before it is refilled.
 */
#include "forms/formcontrols.h"

#include "engine/controlengine.h"
#include "engine/formulaparser.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QHash>
#include <algorithm>

namespace kds {

namespace {

const QString kNoErrors = QStringLiteral("Ошибок контроля нет");

QList<int> assignedForms(const QSqlDatabase& main, int medicalType)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT formsid FROM med_type_forms WHERE medicalsid = "
                                           "? ORDER BY formsid"),
                            {medicalType});
    QList<int> ids;
    while (sql::next(q))
        ids << q.value(0).toInt();
    return ids;
}

// Finds the form's entries by their catalogue key prefix, ignoring letter case, and cuts each one
// at " - ". What follows the prefix as "(1000) - name" gives "(1000)"; an entry without the
// separator is taken whole.
QStringList tablesOfForm(const Catalogues& cat, const QString& formName)
{
    const QString prefix = Catalogues::tableKey(formName, QString());
    QStringList tables;
    for (const QString& entry : cat.tables) {
        if (!entry.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = entry.mid(prefix.size());
        const qsizetype sep = rest.indexOf(QStringLiteral(" - "));
        const QString tablen = sep < 0 ? rest : rest.left(sep);
        // This ends the list instead of skipping one entry, so tables later in the catalogue are
        // left out even when their numbers have parentheses.
        if (!tablen.startsWith(u'('))
            break;
        tables << tablen;
    }
    return tables;
}

} // namespace

QList<ListedForm> listedForms(ProgramState& state, int medicalType)
{
    const QSqlDatabase main = state.mainDb();
    QList<int> assigned;
    // A type without assigned forms gives an empty list even with the network flag set, although
    // the type then plays no part in the query below.
    if (medicalType != -1) {
        assigned = assignedForms(main, medicalType);
        if (assigned.isEmpty())
            return {};
    }
    QString where = QStringLiteral("net = 0 OR net IS NULL");
    if (state.networkFlag)
        where = QStringLiteral("net <> 0");
    else if (medicalType != -1)
        where = QStringLiteral("id IN (SELECT formsid FROM med_type_forms WHERE medicalsid = ?)");
    // The bound values must follow the same choice as the WHERE text: only the med_type_forms
    // variant has a placeholder.
    QVariantList values;
    if (!state.networkFlag && medicalType != -1)
        values << medicalType;
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT id, formname, decipher FROM forms WHERE ")
                                + where + QStringLiteral(" ORDER BY ind, id"),
                            values);
    QList<ListedForm> forms;
    while (sql::next(q)) {
        ListedForm f{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), {}};
        f.tables = tablesOfForm(state.catalogues, f.name);
        forms << f;
    }
    return forms;
}

FormControls::FormControls(ProgramState& state)
    : m_state(state), m_engine(state), m_reader(state.mainDb())
{}

void FormControls::status(const QString& text) const
{
    if (m_status)
        m_status(text);
}

// Drops the first and last character of the number, taken to be its parentheses: form "30" and
// table "(1000)" give "30Т[1000]".
QString FormControls::tableContext(const QString& formName, const QString& tableNumber)
{
    return formName + QStringLiteral("Т[") + tableNumber.mid(1, tableNumber.size() - 2)
           + QStringLiteral("]");
}

// The header goes in before the check so that it stands above the errors of its batch. Removing
// the last line is right only while checkBatch returns 0 exactly when it has added nothing. An
// empty list of controls takes the same path and leaves no header behind.
int FormControls::runUnderHeader(const QString& header, const QString& context,
                                 const QString& statusText, const QList<ControlRow>& controls)
{
    m_state.errorList << ErrorLine{header, 0};
    status(statusText);
    m_engine.clearBatch();
    m_engine.addControls(controls);
    const int added = m_engine.checkBatch(context);
    if (added == 0)
        m_state.errorList.removeLast();
    return added;
}

QList<ControlRow> FormControls::selectedInterFormControls(const QString& currentFormName) const
{
    return filterInterForm(m_reader.interFormControls(), currentFormName);
}

// Searches both sides of a row as upper-cased text, so a name counts wherever it occurs in either
// of them. The order of the rows is kept.
QList<ControlRow> FormControls::filterInterForm(const QList<ControlRow>& rows,
                                                const QString& currentFormName) const
{
    QList<ControlRow> selected;
    const QString current = FormulaParser::upper(currentFormName);
    for (const ControlRow& row : rows) {
        const QString lft = FormulaParser::upper(row.lft), rght = FormulaParser::upper(row.rght);
        if (m_state.networkFlag) {
            // An empty current name is contained in every text, so with the network flag it
            // selects all the rows.
            if (lft.contains(current) || rght.contains(current))
                selected << row;
            continue;
        }
        bool namesNetForm = false;
        for (const QString& net : m_state.catalogues.netForms) {
            const QString n = FormulaParser::upper(net);
            // Without the check for empty, a blank name in the catalogue would match every row and
            // leave nothing to run.
            if (!n.isEmpty() && (lft.contains(n) || rght.contains(n)))
                namesNetForm = true;
        }
        if (!namesNetForm)
            selected << row;
    }
    return selected;
}

ControlRunResult FormControls::interTable(int formId, const QString& formName)
{
    m_state.errorList.clear();
    const int added = runUnderHeader(formName + QStringLiteral(" - межтабличный контроль"),
                                     formName, formName, m_reader.interTableControls(formId));
    status({});
    return {added, added ? QStringLiteral("Обнаружены ошибки") : kNoErrors};
}

ControlRunResult FormControls::interForm(const QString& currentFormName)
{
    m_state.errorList.clear();
    const QString header = QStringLiteral("Межформенный контроль");
    const int added =
        runUnderHeader(header, {}, header, selectedInterFormControls(currentFormName));
    status({});
    return {added, added ? QStringLiteral("Обнаружены ошибки") : kNoErrors};
}

// Sorts each row into one of three groups. Form id 0 is tested first, so such a row is inter-form
// whatever isInterTable says. A table row of form 5 and table "(1000)" is filed under "5", a tab
// and "(1000)"; the combined run must build the same key to find it.
FormControls::GroupedControls FormControls::readGroupedControls() const
{
    const QList<ControlRow> rows = m_reader.allControls();
    // Held here, the rows' storage cannot be freed and reused: the same address is the same rows.
    if (!rows.isEmpty() && rows.constData() == m_groupedRows.constData())
        return m_grouped;
    GroupedControls g;
    for (const ControlRow& row : rows) {
        if (row.formId == 0)
            g.interForm << row;
        else if (row.isInterTable())
            g.interTable[row.formId] << row;
        else
            g.byTable[QString::number(row.formId) + u'\t' + row.tble] << row;
    }
    // The sort is stable, so rows with equal left sides stay in the order the reader gave them.
    std::stable_sort(g.interForm.begin(), g.interForm.end(),
                     [](const ControlRow& a, const ControlRow& b) { return a.lft < b.lft; });
    m_groupedRows = rows;
    m_grouped = g;
    return g;
}

// The controls are read once for the whole run and grouped in memory.
ControlRunResult FormControls::all(const QList<ListedForm>& forms, const QString& currentFormName)
{
    return all(readGroupedControls(), forms, currentFormName);
}

// Runs the tables of each form, then that form's inter-table controls, and the inter-form controls
// once at the end. The result sums the error lines of all these batches, headers not counted.
ControlRunResult FormControls::all(const GroupedControls& controls, const QList<ListedForm>& forms,
                                   const QString& currentFormName)
{
    m_state.errorList.clear();
    // The run's figure loads share one read of the year database rather than taking and
    // dropping its lock each; the run writes nothing. Inside a caller's transaction there is
    // nothing to begin.
    struct OneRead {
        QSqlDatabase db;
        bool began;
        explicit OneRead(QSqlDatabase d) : db(std::move(d)), began(db.transaction()) {}
        ~OneRead()
        {
            // Commits only a transaction begun here; otherwise the commit would end the one the
            // caller has open.
            if (began)
                db.commit();
        }
    } oneRead(m_state.dataDb());
    // One run reads each table of the unit once, whichever batches name it.
    struct Reuse {
        ControlEngine& engine;
        explicit Reuse(ControlEngine& e) : engine(e) { engine.setFigureReuse(true); }
        // The engine outlives the run, so reuse is switched off on every way out, exceptions
        // included. This guard is declared after oneRead and is therefore destroyed before the
        // read ends.
        ~Reuse() { engine.setFigureReuse(false); }
    } reuse(m_engine);
    const auto& byTable = controls.byTable;
    const auto& interTable = controls.interTable;
    const auto& interForm = controls.interForm;

    int added = 0;
    for (const ListedForm& form : forms) {
        // A table without controls gets an empty list from value(), so its header is added and
        // taken away again.
        for (const QString& table : form.tables)
            added += runUnderHeader(form.name + QStringLiteral("т") + table,
                                    tableContext(form.name, table),
                                    form.name + QStringLiteral(" - ") + table,
                                    byTable.value(QString::number(form.id) + u'\t' + table));
        const QString header = form.name + QStringLiteral(" - межтабличный контроль");
        added += runUnderHeader(header, form.name, header, interTable.value(form.id));
    }
    const QString header = QStringLiteral("Межформенный контроль");
    added += runUnderHeader(header, {}, header, filterInterForm(interForm, currentFormName));
    status({});
    return {added, added ? QStringLiteral("Обнаружены ошибки контроля") : kNoErrors};
}

// Goes to the engine directly instead of through runUnderHeader, so the error list holds no header
// line and the count in the message covers all that was added.
ControlRunResult FormControls::table(int formId, const QString& formName,
                                     const QString& tableNumber)
{
    m_state.errorList.clear();
    m_engine.clearBatch();
    m_engine.addControls(m_reader.tableControls(formId, tableNumber));
    const int added = m_engine.checkBatch(tableContext(formName, tableNumber));
    status({});
    // The table editor's "Контроль" counts its error lines in the message.
    return {added,
            added ? QStringLiteral("Обнаружены ошибки - ") + QString::number(added) : kNoErrors};
}

} // namespace kds
