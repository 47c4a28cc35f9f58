/*
 * Builds the small region the organisation tests work on and connects the shared program state to
 * recorders instead of real windows. SetUp() creates the configuration, fills the main database,
 * resets the state and only then rebuilds the catalogues, since they are read from those rows. The
 * recorders and the prompt belong to the fixture object, so TearDown() has to disconnect them
 * before it is destroyed. The helpers write and read figures and tree positions directly in SQL,
 * independent of the code under test.
 */
#include "admfixture.h"

#include "storage/database.h"
#include "storage/programhome.h"

#include <QSqlQuery>

namespace kds::test {

namespace {
// All tables get 1 fixed column and 2 fixed rows, so a 5 × 10 table has 4 × 8 = 32 data cells, the
// base of the percentages in the tests.
int insertTable(const QSqlDatabase& db, int form, const QString& number, int cols, int rows)
{
    QSqlQuery q = sql::exec(db,
                            "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                            "fixrows, floattype, scan) VALUES (?, ?, ?, ?, ?, 1, 2, 1, 0)",
                            {form, number, "Таблица " + number, cols, rows});
    return static_cast<int>(sql::lastId(q));
}

int insertForm(const QSqlDatabase& db, const QString& name, int ind, bool net)
{
    return static_cast<int>(sql::lastId(
        sql::exec(db, "INSERT INTO forms (formname, decipher, ind, net) VALUES (?, ?, ?, ?)",
                  {name, "Форма " + name, ind, net ? 1 : 0})));
}
} // namespace

void AdmFixture::SetUp()
{
    home.home().ensure();
    base = makeConfiguration(home, 2024);
    // The connections are fetched by name, which works only once makeConfiguration() has set them
    // up.
    main = QSqlDatabase::database(database::kMain);
    data = QSqlDatabase::database(database::kData);
    f30 = insertForm(main, "Ф30", 1, false);
    f12 = insertForm(main, "Ф12", 2, false);
    f47 = insertForm(main, "Ф47", 3, true);
    t1000 = insertTable(main, f30, "(1000)", 5, 10);
    t2000 = insertTable(main, f30, "(2000)", 4, 6);
    t12 = insertTable(main, f12, "(1000)", 5, 10);
    t47 = insertTable(main, f47, "(1000)", 5, 10);
    // `dependence` is the parent's id, 0 at the top level. The `ind` values already are the
    // pre-order positions 0 to 6, so saving an unchanged tree gives the same numbers.
    sql::exec(main, "INSERT INTO administration (id, unit, dependence, medicaltype, country, ind) "
                    "VALUES (1, 'Область', 0, -1, 0, 0), (2, 'Район А', 1, -1, 0, 1), "
                    "(3, 'Район Б', 1, -1, 0, 4), (4, 'ЦРБ А', 2, 11, 1, 2), "
                    "(5, 'Поликлиника А', 2, 12, 0, 3), (6, 'ЦРБ Б', 3, 11, 1, 5), "
                    "(7, 'Госпиталь', 0, 12, 0, 6)");
    sql::exec(main, "INSERT INTO medicaltypes (id, type, parent, ind) VALUES "
                    "(10, 'Больницы', 0, 0), (11, 'ЦРБ', 10, 0), (12, 'Поликлиники', 10, 1), "
                    "(13, 'Прочие', 0, 1)");
    sql::exec(main,
              "INSERT INTO med_type_forms (medicalsid, formsid) VALUES (11, ?), (11, ?), "
              "(12, ?)",
              {f30, f12, f12});

    // The program state outlives a single test, so whatever an earlier test may have changed is
    // set back here.
    ProgramState& state = programState();
    state.home = home.home();
    state.workingYear = 2024;
    state.configName = QStringLiteral("Тест");
    state.baseDir = base;
    state.reportLevel = ReportLevel{};
    state.mode.clear();
    state.dataTable.clear();
    state.currentUnit = 0;
    state.selection.clear();
    state.networkFlag = false;
    state.prompt = &prompt;
    state.catalogues.rebuild(main);

    // Each opening of the forms list also leaves a "state" entry in `lists`: `message` holds the
    // selection, `heading` the data table, and `lines` the current unit and the network flag.
    // Tests that count `lists` must allow for it.
    setFormsListOpener([this](QWidget*, const FormsListRequest& r) {
        formsLists.append(r);
        // What the list sees while it is open.
        lists.append({QStringLiteral("state"),
                      programState().selection,
                      programState().dataTable,
                      {QString::number(programState().currentUnit),
                       programState().networkFlag ? "net" : "-"}});
    });
    setListShower([this](QWidget*, const ListRequest& r) { lists.append(r); });
}

void AdmFixture::TearDown()
{
    // Both callbacks capture `this` and the state points at `prompt`, so they would dangle after
    // the fixture is gone.
    setFormsListOpener({});
    setListShower({});
    programState().prompt = nullptr;
}

void AdmFixture::addFigure(int unit, int table, int column, int row, double value, int year)
{
    // The quoted names are SQL keywords and would not parse as plain column names.
    sql::exec(data,
              "INSERT INTO data (hospital, data, year, \"table\", \"column\", \"row\") "
              "VALUES (?,?,?,?,?,?)",
              {unit, value, year, table, column, row});
}

int AdmFixture::figureCount(int unit, int year) const
{
    return sql::scalar(data, "SELECT COUNT(*) FROM data WHERE hospital = ? AND year = ?",
                       {unit, year})
        .toInt();
}

QStringList AdmFixture::places() const
{
    QSqlQuery q = sql::exec(main, "SELECT id, dependence, ind FROM administration ORDER BY id");
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1:%2:%3")
                   .arg(q.value(0).toInt())
                   .arg(q.value(1).toInt())
                   .arg(q.value(2).toInt());
    return out;
}

QString AdmFixture::dataDir() const { return layout::dataDir(base, 2024); }

} // namespace kds::test
