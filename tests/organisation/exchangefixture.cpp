/*
 * Builds the small database the exchange tests share and gives them text access to its figures.
 * SetUp creates a configuration for 2024, adds two forms with three tables and three units, and
 * then rebuilds the catalogues. Tests insert raw figures with addFigure and compare states through
 * figures().
 */
#include "exchangefixture.h"

#include "storage/database.h"

#include <QSqlQuery>

namespace kds::test {

namespace {
// One fixed column and two fixed rows put the first data cell at 3,4. A table of 5 by 10 therefore
// ends at 6,11 and one of 4 by 6 at 5,7.
int insertTable(const QSqlDatabase& db, int form, const QString& number, int cols, int rows)
{
    QSqlQuery q = sql::exec(db,
                            "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                            "fixrows, floattype, scan) VALUES (?, ?, ?, ?, ?, 1, 2, 1, 0)",
                            {form, number, "Таблица " + number, cols, rows});
    return static_cast<int>(sql::lastId(q));
}
} // namespace

void ExchangeFixture::SetUp()
{
    base = makeConfiguration(home, 2024);
    main = QSqlDatabase::database(database::kMain);
    data = QSqlDatabase::database(database::kData);
    // Stored in lower case on purpose of the tests' letter-case checks: files spell this form both
    // ф30 and Ф30.
    f30 = static_cast<int>(sql::lastId(sql::exec(
        main,
        "INSERT INTO forms (formname, decipher, ind, net) VALUES ('ф30', 'Сведения', 1, 0)")));
    f12 = static_cast<int>(sql::lastId(sql::exec(
        main,
        "INSERT INTO forms (formname, decipher, ind, net) VALUES ('Ф12', 'Заболевания', 2, 0)")));
    t1000 = insertTable(main, f30, "(1000)", 5, 10);
    t2000 = insertTable(main, f30, "(2000)", 4, 6);
    t12 = insertTable(main, f12, "(1000)", 5, 10);
    // The ids are set explicitly because the tests name institutions 2 and 3 by number.
    sql::exec(main, "INSERT INTO administration (id, unit, dependence, ind) VALUES "
                    "(1, 'Область', 0, 1), (2, 'ЦРБ', 1, 1), (3, 'Поликлиника 2', 1, 2)");
    // Has to come last, after the rows the catalogues are built from.
    catalogues.rebuild(main);
}

void ExchangeFixture::addFigure(int unit, int table, int column, int row, double value, int year,
                                const QString& figuresTable)
{
    // The table name is joined into the SQL because it cannot be bound; the values are bound.
    sql::exec(data,
              "INSERT INTO " + figuresTable
                  + " (hospital, data, year, \"table\", \"column\", \"row\") VALUES (?,?,?,?,?,?)",
              {unit, value, year, table, column, row});
}

QStringList ExchangeFixture::figures(const QString& figuresTable) const
{
    QSqlQuery q = sql::exec(
        data, "SELECT hospital, \"table\", \"column\", \"row\", data, year FROM " + figuresTable);
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(q.value(0).toInt())
                    .arg(q.value(1).toInt())
                    .arg(q.value(2).toInt())
                    .arg(q.value(3).toInt())
                    .arg(q.value(4).toDouble())
                    .arg(q.value(5).toInt());
    // The query has no ORDER BY, so sorting the text makes the result independent of insertion
    // order.
    rows.sort();
    return rows;
}

} // namespace kds::test
