/*
 * Checks the summation of several report levels into a target level, in a folder of SQLite
 * databases, on a PostgreSQL server and through the window. Figures are written into the source
 * levels, sumLevels adds them cell by cell for the chosen institutions, and the target's rows are
 * read back as text. Cells named by the non-summable positions take the value of one designated
 * source instead of the sum. Other tests pin that a refused or failed summation changes nothing,
 * that the audit trail holds real changes only, and that sums are exact decimals.
 */
#include "admfixture.h"
#include "support/audittrail.h"

#include "common/kdserror.h"
#include "organisation/institutionmarktree.h"
#include "organisation/levelsummation.h"
#include "organisation/levelsummationwindow.h"
#include "organisation/nonsummablepositions.h"
#include "organisation/nonsummablesourcedialog.h"
#include "shell/reportlevels.h"
#include "storage/database.h"
#include "storage/servercopy.h"
#include "storage/store.h"
#include "support/testpostgres.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace kds;
using namespace kds::test;

namespace {

// Two half-year levels of one institution (4, "ЦРБ А") summed into "Годовой". Storage
// coordinates: Ф30 (1000) has data columns 3..6 (graphs 2..5) and rows 4..11 (rows 1..8).
class SummationTest : public AdmFixture {
protected:
    void SetUp() override
    {
        AdmFixture::SetUp();
        first = createReportLevel(programState(), "Первое полугодие").id;
        second = createReportLevel(programState(), "Второе полугодие").id;
        // The second level holds ten times the first in most cells, so a result tells its origin:
        // in cell 4/4, 11 is the sum, 1 the first source and 10 the second. Cell 6/7 adds 5 and -5
        // to zero. Row 3, column 9, table 9999 and the year 2023 lie outside what is summed and
        // must leave no trace in the result.
        fill(first, {{4, t1000, 4, 4, 1},
                     {4, t1000, 4, 5, 2},
                     {4, t1000, 5, 4, 3},
                     {4, t1000, 5, 5, 4},
                     {4, t1000, 6, 6, 5},
                     {4, t1000, 6, 7, 5},
                     {4, t1000, 3, 3, 100},
                     {4, t1000, 9, 4, 100},
                     {4, t2000, 3, 4, 10},
                     {4, 9999, 3, 4, 1},
                     {4, t1000, 4, 4, 1000, 2023}});
        fill(second, {{4, t1000, 4, 4, 10},
                      {4, t1000, 4, 5, 20},
                      {4, t1000, 5, 4, 30},
                      {4, t1000, 5, 5, 40},
                      {4, t1000, 6, 6, 50},
                      {4, t1000, 6, 7, -5},
                      {4, t2000, 3, 4, 100}});
        // Old annual figures: every row of a summed institution goes, whatever its year; a
        // cell stored twice keeps one row, a cell that already holds its sum stays as it is.
        addFigure(4, t1000, 4, 4, 999);
        addFigure(4, t1000, 4, 4, 998);
        addFigure(4, t1000, 5, 5, 44);
        addFigure(4, t1000, 3, 9, 999, 2023);
        addFigure(5, t12, 3, 4, 999);
    }

    // Coordinates are storage columns and rows, as in the database, not the graph and row numbers
    // used in the positions file.
    struct Figure {
        int unit, table, column, row;
        double value;
        int year = 2024;
    };
    void fill(int level, const QList<Figure>& figures)
    {
        {
            // The handle lives in its own block because Qt wants no QSqlDatabase copy left when a
            // connection is removed. The name level_fill can then be used again for the next
            // level.
            QSqlDatabase db = database::open("level_fill", layout::yearDatabase(base, 2024, level));
            for (const Figure& f : figures)
                sql::exec(db, "INSERT INTO data VALUES (?, ?, ?, ?, ?, ?)",
                          {f.unit, f.value, f.year, f.table, f.column, f.row});
        }
        database::close("level_fill");
    }
    SummationContext context() const { return {programState().catalogues, main, base, 2024, {}}; }
    // Sums both levels into level 0, the annual one. With units absent every institution is
    // summed, while an empty list counts as nobody chosen and is refused. The positions are parsed
    // before sumLevels is entered, so a bad line throws before any figure is touched.
    SummationResult sum(const QStringList& positions, int keepFrom,
                        std::optional<QList<int>> units = std::nullopt)
    {
        return sumLevels(context(), {{first, second}, 0, keepFrom, units},
                         NonSummablePositions::fromLines(positions, programState().catalogues));
    }
    // "table/column/row=value" of the unit's annual figures, in order.
    QStringList annual(int unit) const { return annualOf(data, unit); }
    // Any table other than t1000 is shown as b, so a row of t12 looks like one of t2000. An
    // asterisk marks a row of another year.
    QStringList annualOf(const QSqlDatabase& figures, int unit) const
    {
        QSqlQuery q = sql::exec(figures,
                                "SELECT \"table\", \"column\", \"row\", data, year FROM data "
                                "WHERE hospital = ? ORDER BY \"table\", \"column\", \"row\"",
                                {unit});
        QStringList out;
        while (q.next())
            out << QString("%1/%2/%3=%4%5")
                       .arg(q.value(0).toInt() == t1000 ? "a" : "b")
                       .arg(q.value(1).toInt())
                       .arg(q.value(2).toInt())
                       .arg(q.value(3).toDouble())
                       .arg(q.value(4).toInt() == 2024 ? "" : "*");
        return out;
    }

    int first = 0, second = 0;
};

struct PositionsCase {
    const char* what;
    QStringList lines;
    QStringList expected; // annual figures of institution 4; the second level is designated
};

// The second level is the designated source. Graph 3 is storage column 4 and row 1 is storage row
// 4, so "Ф30,(1000),3,1" takes 10 and 20 from column 4 and 30 from cell 5/4, while 5/5 stays the
// sum 44. Where column 6 is non-summable, cell 6/7 gets a row with -5, because nothing cancels it.
// Keep a case without positions at the end: the server test checks plain sums after its loop.
QList<PositionsCase> positionsCases()
{
    return {
        {"ordinary cells are summed; a zero sum and cells outside the area get no row",
         {},
         {"a/4/4=11", "a/4/5=22", "a/5/4=33", "a/5/5=44", "a/6/6=55", "b/3/4=110"}},
        {"a non-summable graph takes exactly the designated source's value",
         {"Ф30,(1000),3"},
         {"a/4/4=10", "a/4/5=20", "a/5/4=33", "a/5/5=44", "a/6/6=55", "b/3/4=110"}},
        {"a line with only a form makes every table of the form non-summable",
         {"ф30"},
         {"a/4/4=10", "a/4/5=20", "a/5/4=30", "a/5/5=40", "a/6/6=50", "a/6/7=-5", "b/3/4=100"}},
        {"graph 3 and row 1: the whole graph or the whole row",
         {"Ф30,(1000),3,1"},
         {"a/4/4=10", "a/4/5=20", "a/5/4=30", "a/5/5=44", "a/6/6=55", "b/3/4=110"}},
        {"two lines for a table: graphs 3 and 5",
         {"Ф30,(1000),3", "Ф30,(1000),5"},
         {"a/4/4=10", "a/4/5=20", "a/5/4=33", "a/5/5=44", "a/6/6=50", "a/6/7=-5", "b/3/4=110"}},
        {"a third line with an empty graph empties the graph criterion: no criterion left, the "
         "whole table",
         {"Ф30,(1000),3", "Ф30,(1000),5", "Ф30,(1000),,2"},
         {"a/4/4=10", "a/4/5=20", "a/5/4=30", "a/5/5=40", "a/6/6=50", "a/6/7=-5", "b/3/4=110"}},
        {"blank lines are no positions",
         {"", "   "},
         {"a/4/4=11", "a/4/5=22", "a/5/4=33", "a/5/5=44", "a/6/6=55", "b/3/4=110"}},
    };
}

TEST_F(SummationTest, NonSummablePositionsDecideWhichCellsTakeTheDesignatedSource)
{
    for (const PositionsCase& c : positionsCases()) {
        SCOPED_TRACE(c.what);
        // Each case starts from one stale 999, so its result cannot be left over from the case
        // before.
        sql::exec(data, "DELETE FROM data WHERE hospital = 4");
        addFigure(4, t1000, 4, 4, 999);
        const SummationResult r = sum(c.lines, second);
        EXPECT_EQ(r.message, "Суммирование завершено!");
        EXPECT_EQ(annual(4), c.expected);
    }
    // The institution with no figures in any source loses its annual figures.
    EXPECT_EQ(annual(5), QStringList{});
}

TEST_F(SummationTest, ADamagedPositionsFileStopsTheSummationNamingTheLine)
{
    const QStringList before = annual(4);
    struct Case {
        const char* what;
        QStringList lines;
        QString message; // after "Файл <name>, строка "
    };
    // Blank lines count in the line number, a line without commas is read as a form name, and
    // blanks around a number are not trimmed. The limits follow the table: its graphs end at 5 and
    // its rows at 8, so 6 and 9 are refused.
    const QList<Case> cases = {
        {"a graph that is no number",
         {"Ф30,(1000),3", "Ф30,(1000),abc"},
         "2: \"abc\" не номер графы таблицы (1000)"},
        {"a form that does not exist", {"Ф999,(1000),3"}, "1: форма \"Ф999\" не найдена"},
        {"a table that the form does not have",
         {"Ф30,(9000),3"},
         "1: таблица \"(9000)\" формы Ф30 не найдена"},
        {"a line of junk", {"", "какой-то текст"}, "2: форма \"какой-то текст\" не найдена"},
        {"no form", {",(1000),3"}, "1: не указана форма"},
        {"a graph outside the table", {"Ф30,(1000),6"}, "1: \"6\" не номер графы таблицы (1000)"},
        {"a graph with a blank", {"Ф30,(1000), 3"}, "1: \" 3\" не номер графы таблицы (1000)"},
        {"a row that is no number", {"ф30,,,1,x2"}, "1: \"x2\" не номер строки формы ф30"},
        {"a row outside the table", {"Ф30,(1000),,9"}, "1: \"9\" не номер строки таблицы (1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            sum(c.lines, second);
            ADD_FAILURE() << "summed";
        } catch (const KdsError& e) {
            EXPECT_EQ(e.message(), "Файл Несуммируемые позиции.txt, строка " + c.message
                                       + ". Суммирование не выполнено");
        }
        EXPECT_EQ(annual(4), before);
    }

    // The file itself: read whole, as Windows-1251 text only.
    const QString path = home.path("Несуммируемые позиции.txt");
    // The same text in UTF-8 must be refused with a message about the encoding, not read as an
    // unknown form.
    writeBytes(path, QString("Ф30,(1000),3\r\n").toUtf8());
    try {
        NonSummablePositions::fromFile(path, programState().catalogues);
        ADD_FAILURE() << "UTF-8 taken";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("не в кодировке Windows-1251"))
            << e.message().toStdString();
    }
    // The characters after \xd4 are escaped as well, because a hex escape in C++ takes in all hex
    // digits that follow it.
    writeBytes(path, QByteArray("\xd4\x33\x30,(1000),3\r\n\xd4\x33\x30,(1000),abc\r\n"));
    try {
        NonSummablePositions::fromFile(path, programState().catalogues);
        ADD_FAILURE() << "bad line taken";
    } catch (const KdsError& e) {
        // Read from disk, the message names the full path; positions given as lines are reported
        // under the bare file name.
        EXPECT_EQ(e.message(), "Файл " + path
                                   + ", строка 2: \"abc\" не номер графы таблицы (1000). "
                                     "Суммирование не выполнено");
    }
}

TEST_F(SummationTest, DesignatedFirstSourceAndSelectiveSummation)
{
    // With the first level designated, column 4 takes 1 and 2, and the other cells are still sums
    // of both levels.
    sum({"Ф30,(1000),3"}, first, QList<int>{4});
    EXPECT_EQ(annual(4),
              (QStringList{"a/4/4=1", "a/4/5=2", "a/5/4=33", "a/5/5=44", "a/6/6=55", "b/3/4=110"}));
    EXPECT_EQ(annual(5), QStringList{"b/3/4=999"})
        << "an institution outside the selection keeps its figures";
}

TEST_F(SummationTest, TheTrailHoldsTheChangedCellsOfEveryYearAndARepeatAddsNothing)
{
    sql::exec(data, "DELETE FROM data WHERE hospital = 4");
    // Three kinds of old rows: 11 equals its sum and must leave no entry, 40 becomes 44, and the
    // row of 2023 is removed and must be logged as removed.
    addFigure(4, t1000, 4, 4, 11); // already its sum
    addFigure(4, t1000, 5, 5, 40);
    addFigure(4, t1000, 3, 9, 999, 2023);
    sum({}, second);
    const auto cell = [](int table, const char* rest) {
        return QString("Суммирование|%1/%2").arg(table).arg(rest);
    };
    QStringList trail = test::auditTrail(data, 4);
    trail.sort();
    QStringList expected{cell(t1000, "4/5:->22"),  cell(t1000, "5/4:->33"),
                         cell(t1000, "5/5:40>44"), cell(t1000, "6/6:->55"),
                         cell(t2000, "3/4:->110"), cell(t1000, "3/9:999>-")};
    expected.sort();
    EXPECT_EQ(trail, expected);
    // The change keeps the year of the removed row, not the year being summed.
    EXPECT_EQ(sql::scalar(data, "SELECT year FROM figure_changes WHERE \"row\" = 9").toInt(), 2023);
    EXPECT_EQ(test::auditTrail(data, 5), QStringList{cell(t12, "3/4:999>-")});

    // The target already holds these sums, so the second run writes no event. The first wrote a
    // single one for all institutions.
    sum({}, second);
    EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM figure_events").toInt(), 1);
}

TEST_F(SummationTest, PositionsFileIsReadAsWindows1251)
{
    const QString path = home.path("Несуммируемые позиции.txt");
    writeBytes(path, QByteArray("\xd4\x33\x30,(1000),3\r\n"));
    const auto positions = NonSummablePositions::fromFile(path, programState().catalogues);
    // contains takes storage coordinates: graph 3 of the file is column 4 here. No row was named,
    // so row 9 matches too. A file that does not exist means no positions and is no error.
    EXPECT_TRUE(positions.contains(t1000, 4, 9));
    EXPECT_FALSE(positions.contains(t1000, 5, 9));
    EXPECT_TRUE(
        NonSummablePositions::fromFile(home.path("нет.txt"), programState().catalogues).isEmpty());
}

TEST_F(SummationTest, RefusesBeforeDeletingAnything)
{
    const QStringList before = annual(4);
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        SummationRequest request;
        QString message; // empty: only "nothing deleted" is checked
    };
    const int third = createReportLevel(programState(), "Квартал").id;
    const QString thirdFile = layout::yearDatabase(base, 2024, third);
    // A request lists sources, target, designated source and units; -1 stands for nothing chosen.
    // The last three cases damage the file of the third level one after another and build on each
    // other's state. The first source is good in each of them, so a check made only while summing
    // could come after a delete.
    const QList<Case> cases = {
        {"no source", [] {}, {{}, 0, 0, {}}, kNoSources},
        {"no target", [] {}, {{first}, -1, first, {}}, kNoTarget},
        {"no institution chosen", [] {}, {{first}, 0, first, QList<int>{}}, kNoUnits},
        {"no designated source", [] {}, {{first, second}, 0, -1, {}}, kNoKeepFrom},
        {"a source named twice would be added twice",
         [] {},
         {{first, second, first}, 0, first, {}},
         "Уровень \"Первое полугодие\" указан среди источников суммирования дважды. "
         "Суммирование не выполнено"},
        {"a level that does not exist",
         [] {},
         {{first, 999}, 0, first, {}},
         "Уровень отчета 999 не найден"},
        {"a target that does not exist",
         [] {},
         {{first}, 998, first, {}},
         "Уровень отчета 998 не найден"},
        {"institutions that do not exist",
         [] {},
         {{first}, 0, first, QList<int>{4, 999999, 999998}},
         "Учреждения с кодами 999999, 999998 не найдены"},
        {"a missing source database",
         [thirdFile] { QFile::remove(thirdFile); },
         {{first, third}, 0, first, {}},
         "Не найдена база данных уровня \"Квартал\": " + thirdFile},
        {"a source that is not a database of ours",
         [thirdFile] { writeBytes(thirdFile, "Standard Jet DB, not ours"); },
         {{first, third}, 0, first, {}},
         {}},
        {"a source without the figures table",
         [thirdFile] {
             // The previous case left plain text under this path, and a database cannot be created
             // over it.
             QFile::remove(thirdFile);
             {
                 QSqlDatabase db = database::create("level_empty", thirdFile);
                 sql::exec(db, "CREATE TABLE other (x INTEGER)");
             }
             database::close("level_empty");
         },
         {{first, third}, 0, first, {}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        try {
            sumLevels(context(), c.request, {});
            ADD_FAILURE() << "not refused";
        } catch (const KdsError& e) {
            if (!c.message.isEmpty()) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
        // Checked after each refusal, so a case that deletes something is named by its trace.
        EXPECT_EQ(annual(4), before);
        EXPECT_EQ(annual(5), QStringList{"b/3/4=999"});
    }
}

TEST_F(SummationTest, AFailureInTheMiddleLeavesEveryInstitutionAsItWas)
{
    // Institutions 5, 6 and 7 get source figures as well. Number 5 then has a sum to insert, which
    // fires the trigger, and 6 and 7 stand for those whose turn comes later.
    fill(first, {{5, t12, 4, 4, 1}, {6, t1000, 4, 4, 2}, {7, t12, 4, 4, 3}});
    addFigure(6, t1000, 3, 4, 66);
    addFigure(7, t12, 3, 4, 77);
    const QStringList four = annual(4);
    const int events = sql::scalar(data, "SELECT count(*) FROM figure_events").toInt();
    // The second institution's inserts fail after its delete has run.
    sql::exec(data, "CREATE TRIGGER fail BEFORE INSERT ON data WHEN NEW.hospital = 5 "
                    "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    // All institutions share one outcome: number 4 was summed before the error, yet its figures
    // and the count of events must return to what they were.
    EXPECT_THROW(sum({}, first), KdsError);
    EXPECT_EQ(annual(4), four) << "summed before the failure, but the summation failed";
    EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM figure_events").toInt(), events);
    EXPECT_EQ(annual(5), QStringList{"b/3/4=999"}) << "rolled back, not left deleted";
    EXPECT_EQ(annual(6), QStringList{"a/3/4=66"});
    EXPECT_EQ(annual(7), QStringList{"b/3/4=77"});
}

TEST_F(SummationTest, MoreSourcesThanTheEngineAttachesAtOnce)
{
    // SQLite attaches at most ten databases to a connection; the sources go one at a time.
    QList<int> sources{first, second};
    // Ten more levels make twelve sources. Cell 4/4 must become 1 + 10 + 10 * 1000 = 10011, so a
    // source left out shows in the total.
    for (int i = 0; i < 10; ++i) {
        const int level = createReportLevel(programState(), QString("Месяц %1").arg(i + 1)).id;
        fill(level, {{4, t1000, 4, 4, 1000}});
        sources.append(level);
    }
    sumLevels(context(), {sources, 0, first, QList<int>{4}}, {});
    EXPECT_EQ(annual(4).first(), "a/4/4=10011");
}

TEST_F(SummationTest, AnInstitutionChosenTwiceIsSummedOnce)
{
    // A second pass adding to the first would give 22 in cell 4/4 instead of 11.
    sumLevels(context(), {{first, second}, 0, second, QList<int>{4, 4}}, {});
    EXPECT_EQ(annual(4), (QStringList{"a/4/4=11", "a/4/5=22", "a/5/4=33", "a/5/5=44", "a/6/6=55",
                                      "b/3/4=110"}));
}

TEST_F(SummationTest, SumsAreTheDecimalsOfTheFigures)
{
    // Added as doubles, 62.48 + 62.48 is 124.96000000000001 and 0.1 + 0.2 is
    // 0.30000000000000004.
    fill(first, {{6, t1000, 4, 4, 62.48}, {6, t1000, 4, 5, 0.1}});
    fill(second, {{6, t1000, 4, 4, 62.48}, {6, t1000, 4, 5, 0.2}});
    sum({}, first, QList<int>{6});
    // Read as a double and compared exactly, since the text from annual() is rounded and would
    // hide an error in the last digits.
    EXPECT_EQ(sql::scalar(data, "SELECT data FROM data WHERE hospital = 6 AND \"row\" = 4")
                  .toDouble(),
              124.96);
    EXPECT_EQ(sql::scalar(data, "SELECT data FROM data WHERE hospital = 6 AND \"row\" = 5")
                  .toDouble(),
              0.3);
}

// The fixture's folder pushed to a database of the test server, summed there.
class ServerSummationTest : public SummationTest {
protected:
    void TearDown() override
    {
        // The members are copies of the connection handles and must be let go before the
        // connections are closed by name. The writer connection is opened by one test only.
        serverMain = QSqlDatabase();
        serverData = QSqlDatabase();
        for (const char* name : {"sum_server_main", "sum_server_data", "sum_server_writer"})
            database::close(name);
        SummationTest::TearDown();
    }

    // Copies the folder to a new server database and opens its structure and annual figures. The
    // server must be prepared before the configuration is pushed. Call fill() and change main
    // before this: both work on the folder, and later changes there do not reach the server copy.
    void push(test::TestPostgres& pg)
    {
        const QString uri = pg.createDatabase();
        const server::ServerAddress address = server::ServerAddress::parse(uri);
        server::prepareServer(address, "Суммирование");
        server::pushConfiguration(base, address);
        store = Store::fromSetting(uri, programState().home);
        serverMain = store.openStructure("sum_server_main", 2024);
        serverData = store.openFigures("sum_server_data", 2024, 0);
    }
    SummationContext serverContext() const
    {
        return {programState().catalogues, serverMain, store.baseDir(), 2024, {}, store};
    }
    SummationResult sumOnServer(const QStringList& positions, int keepFrom,
                                std::optional<QList<int>> units = std::nullopt)
    {
        return sumLevels(serverContext(), {{first, second}, 0, keepFrom, units},
                         NonSummablePositions::fromLines(positions, programState().catalogues));
    }

    Store store;
    QSqlDatabase serverMain, serverData;
};

TEST_F(ServerSummationTest, NonSummablePositionsAndDecimalsAsInAFolder)
{
    KDS_USE_TEST_POSTGRES(pg);
    fill(first, {{6, t1000, 4, 4, 62.48}, {6, t1000, 4, 5, 0.1}});
    fill(second, {{6, t1000, 4, 4, 62.48}, {6, t1000, 4, 5, 0.2}});
    push(*pg);
    for (const PositionsCase& c : positionsCases()) {
        SCOPED_TRACE(c.what);
        // The local data connection still points at the folder, so the reset has to go through
        // serverData.
        sql::exec(serverData, "DELETE FROM data WHERE hospital = 4");
        sql::exec(serverData, "INSERT INTO data VALUES (4, 999, 2024, ?, 4, 4)", {t1000});
        const SummationResult r = sumOnServer(c.lines, second);
        EXPECT_EQ(r.message, "Суммирование завершено!");
        EXPECT_EQ(annualOf(serverData, 4), c.expected);
    }
    EXPECT_EQ(annualOf(serverData, 5), QStringList{});
    EXPECT_EQ(annualOf(serverData, 7), QStringList{});
    // Every case sums all institutions, so number 6 holds the result of the last one. That case
    // has no positions and gives 62.48 + 62.48; with graph 3 designated it would be 62.48 alone.
    EXPECT_EQ(sql::scalar(serverData, "SELECT data FROM data WHERE hospital = 6 AND \"row\" = 4")
                  .toDouble(),
              124.96);
    EXPECT_EQ(sql::scalar(serverData, "SELECT data FROM data WHERE hospital = 6 AND \"row\" = 5")
                  .toDouble(),
              0.3);
}

TEST_F(ServerSummationTest, ASourceChangedWhileTheSummationRunsIsNotSeenHalf)
{
    KDS_USE_TEST_POSTGRES(pg);
    // More institutions than one batch holds: the last one is summed in a later batch than
    // the first, when another program has already changed the sources.
    for (int i = 0; i < 300; ++i)
        sql::exec(main,
                  "INSERT INTO administration (unit, dependence, medicaltype, ind) VALUES (?, 2, "
                  "12, ?)",
                  {QString("Амбулатория %1").arg(i), 100 + i});
    // The newest institution has the highest id and the highest ind, so it falls into a later
    // batch than the first one done.
    const int last = sql::scalar(main, "SELECT max(id) FROM administration").toInt();
    fill(first, {{last, t1000, 4, 4, 1}});
    fill(second, {{last, t1000, 4, 4, 2}, {last, t1000, 4, 5, 3}});
    push(*pg);
    SummationContext ctx = serverContext();
    int changes = 0;
    // Runs inside sumLevels after each institution and acts on the first only. It changes the
    // second level through a connection of its own, so the change is stored while the summation is
    // still going on.
    ctx.institutionDone = [&](const QString&, int done, int) {
        if (done != 1)
            return;
        const QSqlDatabase writer = store.openFigures("sum_server_writer", 2024, second);
        sql::exec(writer, "UPDATE data SET data = 20 WHERE hospital = ?", {last});
        sql::exec(writer, "INSERT INTO data VALUES (?, 7, 2024, ?, 5, 5)", {last, t1000});
        ++changes;
    };
    const SummationResult r = sumLevels(ctx, {{first, second}, 0, first, std::nullopt}, {});
    EXPECT_EQ(changes, 1);
    EXPECT_GT(r.institutions, 300);
    // The sums are those of the sources before the change: 1 + 2 = 3 in cell 4/4, and 3 in 4/5. A
    // mixed read would show 21 or a row in 5/5. The next run gives 1 + 20 = 21, 20 and 7.
    EXPECT_EQ(annualOf(serverData, last), (QStringList{"a/4/4=3", "a/4/5=3"}));
    // The change is there for the next summation.
    sumLevels(serverContext(), {{first, second}, 0, first, std::nullopt}, {});
    EXPECT_EQ(annualOf(serverData, last), (QStringList{"a/4/4=21", "a/4/5=20", "a/5/5=7"}));
}

class SummationWindowTest : public SummationTest {};

TEST_F(SummationWindowTest, RefusalsTargetsAndARun)
{
    LevelSummationWindow w(programState());
    auto texts = [](QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    };
    EXPECT_EQ(texts(w.sources()), (QStringList{"Первое полугодие", "Второе полугодие"}));
    EXPECT_EQ(texts(w.targets()), (QStringList{"Годовой", "Первое полугодие", "Второе полугодие"}));
    // Each click gets one step further: the refusals come in the order sources, target,
    // institutions, designated source, and every one leaves the window usable for the next try.
    w.SumClick();
    EXPECT_EQ(prompt.messages().last(), kNoSources);
    w.tickSource(first);
    // A level ticked as a source leaves the list of targets, so it cannot be summed into itself.
    EXPECT_EQ(texts(w.targets()), (QStringList{"Годовой", "Второе полугодие"}));
    w.SumClick();
    EXPECT_EQ(prompt.messages().last(), kNoTarget);
    w.tickSource(second);
    ASSERT_TRUE(w.chooseTarget(0));
    w.selective()->setChecked(true);
    EXPECT_FALSE(w.tree()->isHidden());
    EXPECT_EQ(w.tree()->topLevelItemCount(), 2);
    w.SumClick();
    EXPECT_EQ(prompt.messages().last(), kNoUnits);
    w.tree()->toggle(w.tree()->itemOfId(4));

    // The question about the designated source is modal and blocks SumClick, so the answer has to
    // be prepared before each click. Declining it and confirming without a choice end in the same
    // refusal.
    whenModal([](QWidget* dialog) { buttonWithText(dialog, "Отказ")->click(); });
    w.SumClick();
    EXPECT_EQ(prompt.messages().last(), kNoKeepFrom);
    whenModal([](QWidget* dialog) { buttonWithText(dialog, "OK")->click(); });
    w.SumClick();
    EXPECT_EQ(prompt.messages().last(), kNoKeepFrom) << "OK without a choice";
    // This row of 2023 sorts first and any finished summation of institution 4 removes it, so its
    // presence shows that nothing has run.
    EXPECT_EQ(annual(4).first(), "a/3/9=999*") << "nothing summed yet";

    // A damaged positions file stops the run with the reader's message; nothing is summed.
    const QString positions = home.home().path("Несуммируемые позиции.txt");
    // The file is written while the window is open and replaced below, so it has to be read anew
    // at each run.
    writeBytes(positions, "\xd4\x33\x30,(1000),abc\r\n");
    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<NonSummableSourceDialog*>(dialog);
        ASSERT_NE(form, nullptr);
        form->choices()[1]->setChecked(true);
        buttonWithText(dialog, "OK")->click();
    });
    w.SumClick();
    EXPECT_EQ(prompt.messages().last(),
              "Файл " + positions
                  + ", строка 1: \"abc\" не номер графы таблицы (1000). Суммирование не выполнено");
    EXPECT_EQ(annual(4).first(), "a/3/9=999*") << "nothing summed";
    // After an error the button works again and the window is not accepted, so the user can
    // correct the file and repeat the run.
    EXPECT_TRUE(w.sumButton()->isEnabled());
    EXPECT_NE(w.result(), QDialog::Accepted);

    writeBytes(positions, "\xd4\x33\x30,(1000),3\r\n");
    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<NonSummableSourceDialog*>(dialog);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(form->choices().size(), 2);
        EXPECT_EQ(form->choices()[1]->text(), "Второе полугодие");
        form->choices()[1]->setChecked(true);
        buttonWithText(dialog, "OK")->click();
    });
    w.SumClick();
    EXPECT_EQ(prompt.messages().last(), "Суммирование завершено!");
    // The second level was chosen in the dialog, so graph 3 takes its 10 and 20, and the other
    // cells are sums.
    EXPECT_EQ(annual(4), (QStringList{"a/4/4=10", "a/4/5=20", "a/5/4=33", "a/5/5=44", "a/6/6=55",
                                      "b/3/4=110"}));
    EXPECT_EQ(annual(5), QStringList{"b/3/4=999"}) << "not chosen";
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

} // namespace
