/*
 * Gives engine tests a fresh configuration and short helpers that insert forms, tables, units,
 * figures, rules and controls straight into its databases. Structure rows go to state.mainDb() and
 * figures to state.dataDb(), all for kYear. Helpers that return an id supply it to later calls, so
 * a form comes before its tables and a table before its figures. After changing the structure a
 * test calls rebuild, since SetUp leaves the catalogues empty.
 */
#include "enginefixture.h"

#include "storage/sql.h"

namespace kds::test {

// Puts each listed state field back to a known value, so a test that changes the mode or selection
// does not affect the next.
void EngineFixture::SetUp()
{
    makeConfiguration(tmp, kYear);
    state.workingYear = kYear;
    state.mode = QStringLiteral("Svod");
    state.dataTable = QStringLiteral("repdata");
    state.currentUnit = 0;
    state.selection.clear();
    state.networkFlag = false;
    state.errorList.clear();
    state.prompt = &prompt;
    state.catalogues.clear();
}

// The prompt is a member of the fixture, so the state must not keep pointing to it once the test
// ends.
void EngineFixture::TearDown() { state.prompt = nullptr; }

int EngineFixture::addForm(const QString& name, bool net)
{
    QSqlQuery q = sql::exec(state.mainDb(),
                            "INSERT INTO forms (formname, decipher, ind, net) VALUES (?, ?, ?, ?)",
                            {name, QStringLiteral("Форма ") + name, 1, net ? 1 : 0});
    return static_cast<int>(sql::lastId(q));
}

// colcount and rowcount include the title columns and header rows: 6 rows with fixrows 2 leave
// data rows 1 to 4.
int EngineFixture::addTable(int formId, const QString& tablen, int colcount, int rowcount,
                            int fixcols, int fixrows, int scan)
{
    QSqlQuery q = sql::exec(state.mainDb(),
                            "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                            "fixrows, floattype, scan) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?)",
                            {formId, tablen, QStringLiteral("Таблица ") + tablen, colcount,
                             rowcount, fixcols, fixrows, scan});
    return static_cast<int>(sql::lastId(q));
}

// ind takes the number of units already stored, so units are numbered in the order they are added.
int EngineFixture::addUnit(const QString& name, int medicaltype, bool country, int parent)
{
    QSqlQuery q = sql::exec(state.mainDb(),
                            "INSERT INTO administration (unit, dependence, medicaltype, country, "
                            "ind) VALUES (?, ?, ?, ?, (SELECT count(*) FROM administration))",
                            {name, parent, medicaltype, country ? 1 : 0});
    return static_cast<int>(sql::lastId(q));
}

namespace {
int fixrowsOf(int table)
{
    return sql::scalar(programState().mainDb(), "SELECT fixrows FROM tables WHERE ident = ?",
                       {table})
        .toInt();
}
} // namespace

// Turns a graph and data row into the stored position. With fixrows 2, graph 3 and row 1 go to
// column 4, row 4, one further each way than the matching title. The table must already exist,
// because its fixrows is read back.
void EngineFixture::addFigure(int hospital, int table, int graph, int row, double value,
                              const QString& figures)
{
    addStored(hospital, table, graph + 1, fixrowsOf(table) + row + 1, value, figures);
}

// Takes stored positions as they are, without shift or range check, so tests can place figures
// outside the table.
void EngineFixture::addStored(int hospital, int table, int column, int row, double value,
                              const QString& figures)
{
    sql::exec(state.dataDb(),
              QStringLiteral("INSERT INTO %1 (hospital, data, year, \"table\", \"column\", "
                             "\"row\") VALUES (?, ?, ?, ?, ?, ?)")
                  .arg(figures),
              {hospital, value, kYear, table, column, row});
}

// Row comes before column here, unlike graph and row in addFigure, and both are stored unshifted.
void EngineFixture::addRule(int table, int row, int column, const QString& formula,
                            const QString& types, const QString& condition, int koeff, bool summing,
                            bool country, bool midle)
{
    sql::exec(state.mainDb(),
              "INSERT INTO conditions (tid, \"row\", \"column\", type, formula, condition, koeff, "
              "country, lft, rght, midle, types) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', '', ?, ?)",
              {table, row, column, summing ? 1 : 0, formula, condition, koeff, country ? 1 : 0,
               midle ? 1 : 0, types});
}

// tble decides the kind of control: a table name for one table, an empty string for checks between
// tables of the form.
int EngineFixture::addControl(int formId, const QString& tble, const QString& lft,
                              const QString& reltion, const QString& rght, const QString& cycl,
                              const QString& commnt)
{
    QSqlQuery q = sql::exec(state.mainDb(),
                            "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, "
                            "commnt) VALUES (?, ?, ?, ?, ?, ?, ?)",
                            {formId, tble, lft, reltion, rght, cycl, commnt});
    return static_cast<int>(sql::lastId(q));
}

// Uses the same shift as addFigure. Several records at one position are added up, and none gives
// 0, so use countStored to tell a missing figure from a zero.
double EngineFixture::stored(int hospital, int table, int graph, int row, const QString& figures)
{
    return sql::scalar(state.dataDb(),
                       QStringLiteral("SELECT sum(data) FROM %1 WHERE hospital = ? AND "
                                      "\"table\" = ? AND \"column\" = ? AND \"row\" = ? AND "
                                      "year = ?")
                           .arg(figures),
                       {hospital, table, graph + 1, fixrowsOf(table) + row + 1, kYear})
        .toDouble();
}

// Counts records at every position and, unlike stored, for any year.
int EngineFixture::countStored(int hospital, int table, const QString& figures)
{
    return sql::scalar(state.dataDb(),
                       QStringLiteral("SELECT count(*) FROM %1 WHERE hospital = ? AND "
                                      "\"table\" = ?")
                           .arg(figures),
                       {hospital, table})
        .toInt();
}

void EngineFixture::rebuild() { state.catalogues.rebuild(state.mainDb()); }

} // namespace kds::test
