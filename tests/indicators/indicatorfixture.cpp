/*
 * Builds the small configuration that the indicator tests share: one form with two tables, four
 * institutions, three reports and a statistics row. SetUp writes straight to the main database and
 * rebuilds the catalogues last, so that they include the new rows. The helpers then add figures,
 * populations and whole indicator sets, taking the figures by graph and row and turning them into
 * storage coordinates. Both databases are reached through their named connections, which must be
 * open before a helper is called.
 */
#include "indicatorfixture.h"

#include "common/textutil.h"
#include "storage/database.h"
#include "storage/sql.h"

namespace kds::test {

void IndicatorFixture::SetUp()
{
    state.baseDir = makeConfiguration(tmp, kYear);
    state.home = tmp.home();
    state.workingYear = kYear;
    state.configName = QStringLiteral("Тест");
    state.prompt = &prompt;
    QSqlDatabase db = main();
    sql::exec(db, "INSERT INTO forms (id, formname, decipher, ind) VALUES (1, 'Ф1', 'Форма', 1)");
    // The new id is read from this query, so it has to be taken before the variable is used for
    // the next insert.
    QSqlQuery t = sql::exec(db, "INSERT INTO tables (form, tablen, name, colcount, rowcount, "
                                "fixcols, fixrows) VALUES (1, '(100)', 'Первая', 4, 4, 2, 1)");
    table100 = int(sql::lastId(t));
    t = sql::exec(db, "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                      "fixrows) VALUES (1, '(200)', 'Вторая', 3, 3, 2, 1)");
    table200 = int(sql::lastId(t));
    // The ids are given explicitly because the include lists below refer to them. The large one
    // tests whole-number output.
    for (int id : {1, 2, 3, 123456})
        sql::exec(db,
                  "INSERT INTO administration (id, unit, dependence, medicaltype, ind) "
                  "VALUES (?, ?, 0, 1, ?)",
                  {id, QStringLiteral("ЛПУ %1").arg(id), id});
    sql::exec(db, "INSERT INTO reports (id, report, include, ind) VALUES (1, 'Свод', '1,2,3', 1), "
                  "(2, 'Район А', '1', 2), (3, 'Район Б', '2,3', 3)");
    // Report 1 is made up of reports 2 and 3 here, while its include list names institutions.
    sql::exec(db, "INSERT INTO statistics VALUES (1, '2,3')");
    state.catalogues.rebuild(db);
}

void IndicatorFixture::TearDown() { state.catalogues.clear(); }

QSqlDatabase IndicatorFixture::main() const { return QSqlDatabase::database(database::kMain); }
QSqlDatabase IndicatorFixture::data() const { return QSqlDatabase::database(database::kData); }

void IndicatorFixture::figure(const QString& figures, int unit, const QString& table, int graph,
                              int row, double value)
{
    // Anything other than "(100)" is taken as the second table, so a mistyped number is not
    // noticed.
    const int ident = table == "(100)" ? table100 : table200;
    // Storage coordinates: graph + 1, fixrows + row + 1.
    sql::exec(data(),
              QStringLiteral("INSERT INTO %1 (hospital, data, year, \"table\", \"column\", "
                             "\"row\") VALUES (?, ?, ?, ?, ?, ?)")
                  .arg(figures),
              {unit, value, kYear, ident, graph + 1, row + 2});
}

void IndicatorFixture::population(const QString& table, int unit, qint64 common, qint64 olds,
                                  qint64 teens, qint64 childs)
{
    // The insert is positional: after the unit and year come the total, adults, adolescents and
    // children.
    sql::exec(main(), QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?)").arg(table),
              {unit, kYear, common, olds, teens, childs});
}

int IndicatorFixture::makeSet(const QString& name, int depend, const QStringList& columns,
                              const QStringList& rows,
                              const QList<std::tuple<int, int, QString>>& cells,
                              const QStringList& identifiers)
{
    QSqlDatabase db = main();
    QSqlQuery q = sql::exec(db, "INSERT INTO tree (part, depend) VALUES (?, ?)", {name, depend});
    // The id of the tree row ties the titles and formulas below to this set, and can be passed as
    // depend to put another set under it.
    const int term = int(sql::lastId(q));
    // Titles are numbered from 0, while cells keep the row and column given. Callers pass an empty
    // first title to make both counts agree.
    for (int c = 0; c < columns.size(); ++c)
        sql::exec(db, "INSERT INTO col_titles VALUES (?, ?, ?, 64)",
                  {term, c, shownToStored(columns.at(c))});
    for (int r = 0; r < rows.size(); ++r)
        sql::exec(db, "INSERT INTO row_titles VALUES (?, ?, ?, 20)",
                  {term, r, shownToStored(rows.at(r))});
    for (const auto& [row, column, formula] : cells)
        sql::exec(db, "INSERT INTO formulas VALUES (?, ?, ?, ?)",
                  {term, row, column, shownToStored(formula)});
    // Column -1 separates identifiers from cell formulas in the same table, with the row as their
    // position from 0. Their text is stored as given, without the conversion used for cells.
    for (int i = 0; i < identifiers.size(); ++i)
        sql::exec(db, "INSERT INTO formulas VALUES (?, ?, -1, ?)", {term, i, identifiers.at(i)});
    return term;
}

int IndicatorFixture::count(const QString& statement, const QVariantList& values) const
{
    // Reads the main database only; a result that is not a number counts as 0.
    return sql::scalar(main(), statement, values).toInt();
}

} // namespace kds::test
