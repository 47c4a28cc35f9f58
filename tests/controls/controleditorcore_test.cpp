/*
 * Exercises the logic behind the control editor without its window: the checks before saving, the
 * filtered list, replacing, storing and deleting, sending a control to a server, and comparing
 * with last year. ControlEditorCore prepares an engine state with one form and one table, and most
 * tests add controls to its main database and read them back. LastYear builds on it with a second
 * structure database under the connection "lastyear", whose row titles decide whether a control
 * counts as differing. Tests that need no database are plain TESTs.
 */
#include "engine/enginefixture.h"

#include "common/inifile.h"
#include "controls/controlcomparison.h"
#include "controls/controlexpansion.h"
#include "controls/controlsavecheck.h"
#include "controls/controlstore.h"
#include "controls/controlupload.h"
#include "controls/structuredirectory.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/sql.h"
#include "support/httptestserver.h"

#include <QDir>

namespace kds::test {
namespace {

using namespace kds::controls;

// Form Ф30 with table (1000): colcount 5, rowcount 10, fixcols 1, fixrows 2 (rows 1..8,
// graphs 1..5).
class ControlEditorCore : public EngineFixture {
protected:
    // The base fixture has to be set up first, since the form and the table go into its database.
    // The year is saved in the settings file as well, and rebuild() comes last, after the
    // structure has been added.
    void SetUp() override
    {
        EngineFixture::SetUp();
        state.home = tmp.home();
        state.baseDir = tmp.base();
        SettingsFile settings = SettingsFile::load(tmp.home().settingsFile());
        settings.setYear(kYear);
        settings.save();
        f30 = addForm(QStringLiteral("Ф30"));
        t1000 = addTable(f30, QStringLiteral("(1000)"), 5, 10, 1, 2);
        rebuild();
    }
    void TearDown() override
    {
        // Closes last year's connection before the base fixture is taken down. It runs after every
        // test of the fixture, whether or not that test opened the connection.
        database::close(QStringLiteral("lastyear"));
        EngineFixture::TearDown();
    }
    // Returns the codes in list order. The choice must be complete, because value() throws when
    // controlList returns nothing.
    QList<int> codes(const ListChoice& choice) const
    {
        QList<int> out;
        const QList<ListedControl> list = controlList(state.mainDb(), choice).value();
        for (const ListedControl& c : list)
            out << c.code;
        return out;
    }
    int f30 = 0, t1000 = 0;
};

TEST_F(ControlEditorCore, SaveChecksShowTheirMessagesInOrder)
{
    // One directory serves all cases. It knows a single form, Ф30, with a single table, (1000), so
    // т(2000) and ф99 are the unknown names below.
    const StructureDirectory structure = StructureDirectory::build(state.mainDb());
    using K = ControlKind;
    using F = SaveField;
    // Each case gives the input of the editor, the messages expected in order, and the field that
    // should get the focus. A relation of -1 means that none is chosen. Where there are two
    // messages, the first names the exact cause and the second the kind of error: "(стр1гр3" fails
    // on the balance of brackets, whereas ")стр2гр3(" has equal numbers of them and fails on their
    // order.
    const struct {
        K kind;
        int selected, relation;
        QString left, right, cycle;
        QStringList messages;
        F focus;
    } cases[] = {
        {K::IntraTable,
         2,
         0,
         "стр1гр3",
         "стр2гр3",
         "",
         {"Нельзя сохранить при множественном выборе! Выберите одну запись."},
         F::None},
        {K::IntraTable, 1, -1, "стр1гр3", "стр2гр3", "", {"Не задано условие!"}, F::Relation},
        {K::IntraTable,
         1,
         0,
         "стр1гр3",
         "стр2",
         "гр[3..5]",
         {"При цикле по графам нельзя указывать графы в условии"},
         F::Left},
        {K::IntraTable,
         1,
         0,
         "гр3",
         "стр2",
         "стр1..2",
         {"При цикле по строкам нельзя указывать строки в условии"},
         F::Left},
        {K::IntraTable, 1, 0, "гр3", "гр4", "кол1", {"Ошибка в выражении цикла!"}, F::Cycle},
        {K::IntraTable, 1, 0, "гр3", "гр4", "стр[1,3", {"Ошибка в выражении цикла!"}, F::Cycle},
        {K::IntraTable, 1, 0, "гр3", "гр4", "стр1,3..5", {}, F::None},
        {K::IntraTable,
         1,
         0,
         "гр3",
         "гр4",
         "стр[1,9]",
         {"Строка № 9 вне рабочей области таблицы", "Ошибка в описании цикла!"},
         F::Cycle},
        {K::IntraTable,
         1,
         0,
         "стр1",
         "стр2",
         "гр[0..2]",
         {"Графа № 0 вне рабочей области таблицы", "Ошибка в описании цикла!"},
         F::Cycle},
        {K::IntraTable, 1, 0, "гр3", "100", "", {"Ошибка в описании цикла!"}, F::Cycle},
        {K::IntraTable, 1, 0, "стр1гр3", "100.5", "", {}, F::None},
        {K::IntraTable,
         1,
         0,
         "(стр1гр3",
         "стр2гр3",
         "",
         {"Нарушен баланс скобок", "Ошибка в выражении"},
         F::Left},
        {K::IntraTable,
         1,
         0,
         "стр1гр3",
         ")стр2гр3(",
         "",
         {"Неправильная последовательность скобок", "Ошибка в выражении"},
         F::Right},
        {K::IntraTable, 1, 0, "стр1гр3", "-стр2гр3", "", {"Ошибка в выражении"}, F::Right},
        {K::InterTable,
         1,
         0,
         "стр1гр3",
         "т(1000)стр2гр3",
         "",
         {"Не задана таблица", "Ошибка в выражении"},
         F::Left},
        {K::InterTable,
         1,
         3,
         "т(1000)стр1гр3",
         "т(2000)стр2гр3",
         "",
         {"Несуществующая таблица - Т[2000]СТР2ГР3", "Ошибка в выражении"},
         F::Right},
        {K::InterForm,
         1,
         0,
         "ф30т(1000)стр1гр3",
         "ф99т(1000)стр1гр3",
         "",
         {"Несуществующая форма - Ф99Т[1000]СТР1ГР3", "Ошибка в выражении"},
         F::Right},
        {K::InterForm, 1, 1, "ф30т(1000)стр1гр3+ф30т(1000)стр2гр3", "0", "", {}, F::None},
    };
    // A row or graph must come either from the operands or from the cycle, not from both. With no
    // cycle, гр3 against 100 is refused because no row is given, while стр1гр3 against 100.5
    // passes. A cycle list may be written without brackets, as in стр1,3..5, but an opened bracket
    // must be closed, so стр[1,3 is refused.
    for (const auto& c : cases) {
        SaveInput in;
        in.selectedCount = c.selected;
        in.relation = c.relation;
        in.left = c.left;
        in.right = c.right;
        in.cycle = c.cycle;
        in.kind = c.kind;
        in.formName = QStringLiteral("Ф30");
        in.tableCode = QStringLiteral("(1000)");
        const SaveCheck check = checkBeforeSave(in, structure);
        // The whole list is compared, so a missing, extra or reordered message fails the case.
        EXPECT_EQ(check.messages, c.messages)
            << c.left.toStdString() << " / " << c.cycle.toStdString();
        EXPECT_EQ(check.focus, c.focus) << c.left.toStdString() << " / " << c.cycle.toStdString();
    }
}

TEST(CycleSubstitution, PutsTheCycleWhereItsListBelongs)
{
    // A cycle replaces the closed list of its own kind: стр5 takes the place of СТР[1..3]. Without
    // such a list a row cycle goes before a bracketed graph list, as in стр5ГР[4,5], or else to
    // the end. An unclosed list of the cycle's own kind leaves the text unchanged, and so does a
    // cycle that starts with neither стр nor гр, such as кол3.
    const struct {
        QString expanded, cycle, result;
    } cases[] = {
        {"Ф30Т[1000]СТР[1..3]ГР4", "стр5", "Ф30Т[1000]стр5ГР4"},
        {"Ф30Т[1000]СТР[1..3ГР4", "стр5", "Ф30Т[1000]СТР[1..3ГР4"},
        {"Ф30Т[1000]ГР[4,5]", "стр5", "Ф30Т[1000]стр5ГР[4,5]"},
        {"Ф30Т[1000]ГР4", "стр5", "Ф30Т[1000]ГР4стр5"},
        {"Ф30Т[1000]стр2гр[3..4]", " гр[1..2]", "Ф30Т[1000]стр2 гр[1..2]"},
        {"Ф30Т[1000]СТР[2,3]", "гр3", "Ф30Т[1000]СТР[2,3]гр3"},
        {"Ф30Т[1000]СТР[2,3", "гр3", "Ф30Т[1000]СТР[гр32,3"},
        {"Ф30Т[1000]СТР2", "гр3", "Ф30Т[1000]СТР2гр3"},
        {"Ф30Т[1000]ГР[3", "гр4", "Ф30Т[1000]ГР[3"},
        {"Ф30Т[1000]СТР2", "кол3", "Ф30Т[1000]СТР2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substituteCycle(c.expanded, c.cycle), c.result)
            << c.expanded.toStdString() << " + " << c.cycle.toStdString();
}

TEST_F(ControlEditorCore, ListFiltersMatchNamesLiterally)
{
    // The names are chosen to upset a careless filter: * is a wildcard in GLOB patterns, % is one
    // in LIKE, and the quotes would end a string literal in SQL.
    const int star = addForm(QStringLiteral("Ф*"));
    const int quoted = addForm(QStringLiteral("Ф\"1'"));
    addTable(quoted, QStringLiteral("(1'0)"), 5, 10, 1, 2);
    const int own = addControl(f30, "(1000)", "стр1гр3", "=", "стр2гр3", {}, "а");
    const int quotedIntra = addControl(quoted, "(1'0)", "стр1гр3", "=", "стр2гр3", {}, "б");
    // Inter-table controls carry the form but no table of their own; the tables are named in the
    // expressions.
    const int inter = addControl(f30, {}, "т(1000)стр1гр3", "=", "т(2000)стр1гр3", {}, "в");
    const int inter2 = addControl(f30, {}, "т(2000)стр1гр3", "=", "0", {}, "г");
    // Inter-form controls are stored with form 0, so the list can find them only by the form name
    // in the expressions.
    const int of30 = addControl(0, {}, "Ф30т(1000)стр1гр3", "=", "0", {}, "д");
    const int ofStar = addControl(0, {}, "Ф*т(1000)стр1гр3", "=", "0", {}, "е");
    const int ofQuoted = addControl(0, {}, "0", "=", "Ф\"1'т(1'0)стр1гр3", {}, "ж");
    const int ofPercent = addControl(0, {}, "Ф3%т(1000)стр1гр3", "=", "0", {}, "з");

    ListChoice c;
    c.formId = f30;
    c.formName = QStringLiteral("Ф30");
    c.tableCode = QStringLiteral("(1000)");
    // The choice still has its default kind and scope here, which give the controls inside the
    // chosen table.
    EXPECT_EQ(codes(c), QList<int>{own});
    c.kind = ControlKind::InterTable;
    EXPECT_EQ(codes(c), (QList<int>{inter, inter2}));
    c.scope = ListScope::Table;
    // Narrowing to the table drops inter2, whose expressions mention only т(2000).
    EXPECT_EQ(codes(c), QList<int>{inter});
    c.kind = ControlKind::InterForm;
    c.scope = ListScope::All;
    // The four inter-form controls are of30, ofStar, ofQuoted and ofPercent.
    EXPECT_EQ(codes(c).size(), 4);
    c.scope = ListScope::Form;
    EXPECT_EQ(codes(c), QList<int>{of30});
    c.formId = star;
    c.formName = QStringLiteral("Ф*");
    EXPECT_EQ(codes(c), QList<int>{ofStar});
    c.scope = ListScope::Table;
    EXPECT_EQ(codes(c), QList<int>{ofStar});
    c.formId = quoted;
    c.formName = QStringLiteral("Ф\"1'");
    c.tableCode = QStringLiteral("(1'0)");
    // Here the form stands in the right-hand expression only, so the filter has to search both
    // sides.
    EXPECT_EQ(codes(c), QList<int>{ofQuoted});
    c.kind = ControlKind::IntraTable;
    EXPECT_EQ(codes(c), QList<int>{quotedIntra});
    // A name with a wildcard of SQL's own matches only itself, not Ф30.
    c.kind = ControlKind::InterForm;
    c.scope = ListScope::Form;
    c.formName = QStringLiteral("Ф3%");
    // formId still belongs to the quoted form, yet the control of Ф3% is found, because inter-form
    // controls are matched by name.
    EXPECT_EQ(codes(c), QList<int>{ofPercent});
    // Missing choices leave the list as it was.
    c.tableCode.clear();
    c.scope = ListScope::Table;
    // Table scope without a table code gives no result at all, which a caller can tell apart from
    // an empty list.
    EXPECT_FALSE(controlList(state.mainDb(), c).has_value());
}

TEST_F(ControlEditorCore, DeletingAllOfAFormSparesOtherForms)
{
    // Ф3 is the beginning of Ф30, so a loose comparison of names would mix up the two forms.
    const int f3 = addForm(QStringLiteral("Ф3"));
    addControl(f30, "(1000)", "стр1гр3", "=", "стр2гр3");
    addControl(f30, {}, "т(1000)стр1гр3", "=", "0");
    addControl(0, {}, "Ф30т(1000)стр1гр3", "=", "0");
    const int other = addControl(f3, {}, "т(1000)стр1гр3", "=", "0");
    const int otherInterForm = addControl(0, {}, "Ф3т(1000)стр1гр3", "=", "0");
    // Three is one control of each kind. Both the id and the name are passed because the first two
    // kinds carry the form id, while the inter-form one has 0 there and is known by its text.
    EXPECT_EQ(deleteFormControls(state.mainDb(), f30, QStringLiteral("Ф30")), 3);
    QList<int> left;
    QSqlQuery q = sql::exec(state.mainDb(), "SELECT \"Код\" FROM int_control ORDER BY 1");
    while (q.next())
        left << q.value(0).toInt();
    EXPECT_EQ(left, (QList<int>{other, otherInterForm}));
}

TEST_F(ControlEditorCore, ReplaceTouchesOnlyItsScope)
{
    // The text стр1 occurs in the left side, the right side, the cycle and the comment, so a
    // replacement that leaves its scope shows up.
    const int code = addControl(f30, "(1000)", "стр1гр3", "=", "стр1гр4", "стр1", "стр1 и гр");
    // With the Cycle scope the other three fields must keep their стр1.
    ReplaceOutcome cycle =
        replaceInControl(state.mainDb(), code, "стр1", "стр2", ReplaceScope::Cycle);
    EXPECT_TRUE(cycle.changed);
    EXPECT_FALSE(cycle.commentChanged);
    std::optional<ControlRecord> r = readControl(state.mainDb(), code);
    EXPECT_EQ(r->cycl, "стр2");
    EXPECT_EQ(r->lft, "стр1гр3");
    EXPECT_EQ(r->commnt, "стр1 и гр");
    // Everywhere covers both expressions and the comment as well. The cycle already reads стр2
    // after the first replacement, so it has nothing left to match and stays.
    ReplaceOutcome all =
        replaceInControl(state.mainDb(), code, "стр1", "СТР7", ReplaceScope::Everywhere);
    EXPECT_TRUE(all.commentChanged);
    EXPECT_EQ(all.comment, "СТР7 и гр");
    r = readControl(state.mainDb(), code);
    EXPECT_EQ(r->lft, "СТР7гр3");
    EXPECT_EQ(r->rght, "СТР7гр4");
    EXPECT_EQ(r->cycl, "стр2");
    // Letter case counts: nothing to replace, nothing written.
    EXPECT_FALSE(
        replaceInControl(state.mainDb(), code, "стр7", "x", ReplaceScope::Everywhere).changed);
}

TEST_F(ControlEditorCore, StoreInsertsWithTheChoiceAndUpdatesByCode)
{
    ListChoice c;
    c.kind = ControlKind::InterForm;
    c.formId = f30;
    c.formName = "Ф30";
    c.tableCode = "(1000)";
    // The first two fields are the code and the form id, and a code of 0 marks a new control. The
    // comment holds quotes and a semicolon to show that texts are stored as data and do not become
    // part of the statement.
    ControlRecord r{0, 0, {}, "ф30т(1000)стр1гр3", ">=", "0", {}, "x\"'; DROP TABLE forms"};
    const int code = storeControl(state.mainDb(), r, c);
    std::optional<ControlRecord> stored = readControl(state.mainDb(), code);
    ASSERT_TRUE(stored);
    // The choice names Ф30 and table (1000), but an inter-form control belongs to no single form
    // or table, so neither is written to it.
    EXPECT_EQ(stored->formId, 0);
    EXPECT_EQ(stored->tble, "");
    EXPECT_EQ(stored->commnt, r.commnt);
    r.code = code;
    r.reltion = "<";
    // With the code filled in, the same call updates the existing row instead of inserting
    // another.
    storeControl(state.mainDb(), r, c);
    EXPECT_EQ(readControl(state.mainDb(), code)->reltion, "<");
    // The result counts the rows really deleted: code + 100 does not exist, so two codes give 1.
    EXPECT_EQ(deleteControls(state.mainDb(), {code, code + 100}), 1);
}

TEST(ControlDocument, KeysInOrderTextsEscaped)
{
    ControlRecord r{0, 0, {}, "стр1гр3", ">=", "стр2гр3", "гр[3..5]", "a\"b/c"};
    // The form id and the table come from the arguments, not from the record, which has 0 and
    // nothing there. The expected bytes fix the order of the keys and the escaping, including the
    // slash, which is written as \/.
    EXPECT_EQ(controlDocument(12, "(1000)", r, 2024, 57),
              QStringLiteral("{\"formid\":12,\"tble\":\"(1000)\",\"lft\":\"стр1гр3\",\"reltion\":"
                             "\">=\",\"rght\":\"стр2гр3\",\"cycl\":\"гр[3..5]\",\"commnt\":"
                             "\"a\\\"b\\/c\",\"year\":2024,\"id\":57}")
                  .toUtf8());
    // An id of 0 leaves the key out altogether.
    EXPECT_FALSE(controlDocument(0, "", r, 2024, 0).contains("\"id\""));
}

TEST(ControlServer, SettingsAndBackgroundSend)
{
    IniFile ini = IniFile::fromText(QStringLiteral("[Контроли]\r\nВремяОжидания=3\r\n"));
    ControlServerSettings s = ControlServerSettings::fromIni(ini);
    EXPECT_TRUE(s.url().isEmpty());
    // The setting is in seconds: 3 becomes 3000 milliseconds.
    EXPECT_EQ(s.timeouts.totalMs, 3000);
    TestHttpServer server([](const auto&) { return TestHttpServer::status(200); });
    // The address is given a trailing slash on purpose; url() must not double it when it adds the
    // path.
    s.address = server.url(QString()) + u'/';
    EXPECT_EQ(s.url(), server.url(ControlServerSettings::kPath));
    sendInBackground(s, "{\"formid\":1}", {});
    // The request is sent in the background, so the server's list may be read only after this
    // wait.
    waitForSends(5000);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, "/kordis/api/v1/control/");
    EXPECT_EQ(server.requests().first().body, QByteArray("{\"formid\":1}"));
}

TEST(ControlServer, FailuresGoToTheLog)
{
    QTemporaryDir dir;
    // The server does answer, but status 404 must still count as a control that was not sent.
    TestHttpServer server([](const auto&) { return TestHttpServer::status(404); });
    ControlServerSettings s;
    s.address = server.url(QString());
    const QString log = dir.filePath("control.log");
    sendInBackground(s, "{}", log);
    waitForSends(5000);
    // Read after the wait, because the log line is written by the background send.
    const QByteArray text = readBytes(log);
    EXPECT_TRUE(QString::fromUtf8(text).contains(QStringLiteral("ERROR: Контроль не отправлен")))
        << text.toStdString();
}

// Last year's structure holds the same form and table; row 2 is titled as the test says.
class LastYear : public ControlEditorCore {
protected:
    // The title goes into this year's database after the base SetUp has made the table it refers
    // to.
    void SetUp() override
    {
        ControlEditorCore::SetUp();
        title(state.mainDb(), 2, QStringLiteral("Терапевты"));
    }
    // Writes the title of a data row into column 1. The table has two heading rows, so data row 2
    // is stored as row 4, and start and end of the union are the same cell.
    void title(const QSqlDatabase& db, int dataRow, const QString& text)
    {
        sql::exec(db,
                  "INSERT INTO titles (\"table\", \"column\", \"row\", union_sc, union_sr, "
                  "union_ec, union_er, txt) VALUES (?, 1, ?, 1, ?, 1, ?, ?)",
                  {t1000, dataRow + 2, dataRow + 2, dataRow + 2, text});
    }
    QSqlDatabase makePreviousYear(const QString& row2)
    {
        // The folder of the previous year has to exist before the database file can be created in
        // it.
        QDir().mkpath(layout::yearDir(tmp.base(), kYear - 1));
        QSqlDatabase db = database::create(QStringLiteral("lastyear"),
                                           layout::structureDatabase(tmp.base(), kYear - 1));
        schema::createStructureDatabase(db);
        // The form and the table are inserted with this year's ids and dimensions, so the two
        // years differ in nothing but the title of row 2.
        sql::exec(db, "INSERT INTO forms (id, formname, decipher, ind) VALUES (?, 'Ф30', '', 1)",
                  {f30});
        sql::exec(db,
                  "INSERT INTO tables (ident, form, tablen, name, colcount, rowcount, fixcols, "
                  "fixrows) VALUES (?, ?, '(1000)', '', 5, 10, 1, 2)",
                  {t1000, f30});
        title(db, 2, row2);
        // Callers may drop the returned handle: the connection stays registered under its name
        // until TearDown closes it.
        return db;
    }
};

TEST_F(LastYear, RetitledRowsDifferSameOnesDoNot)
{
    // The four controls cover the possible outcomes: rows 1 and 3 are not retitled, row 2 is
    // reached once through the cycle and once directly in an inter-form expression, and row 9 lies
    // beyond the eight data rows.
    const int same = addControl(f30, "(1000)", "стр1гр3", "=", "стр3гр3");
    const int touched = addControl(f30, "(1000)", "гр3", ">=", "0", "стр2");
    const int inter = addControl(0, {}, "Ф30т(1000)стр2гр3", ">=", "0");
    const int missing = addControl(f30, {}, "т(1000)стр9гр3", ">=", "0");
    {
        // Without a database for last year nothing counts as differing. The block ends this
        // comparison before that database is made.
        LastYearComparison none(state);
        EXPECT_FALSE(none.hasPreviousYear());
        EXPECT_FALSE(none.differs(touched, "гр3", "стр2", "0"));
    }
    // The same title in both years must give no difference.
    makePreviousYear(QStringLiteral("Терапевты"));
    {
        LastYearComparison c(state);
        EXPECT_FALSE(c.differs(same, "стр1гр3", {}, "стр3гр3"));
        EXPECT_FALSE(c.differs(touched, "гр3", "стр2", "0"));
        EXPECT_FALSE(c.differs(inter, "Ф30т(1000)стр2гр3", {}, "0"));
    }
    // Last year's table has a single title, that of row 2, so the update without a condition
    // changes just this row.
    sql::exec(QSqlDatabase::database("lastyear"), "UPDATE titles SET txt = 'Хирурги'");
    // A new comparison is built after the change, so the result cannot rest on titles that an
    // earlier one has read.
    LastYearComparison c(state);
    EXPECT_FALSE(c.differs(same, "стр1гр3", {}, "стр3гр3"));
    // The expression гр3 names no row; the difference comes from the cycle стр2, so the cycle has
    // to be resolved as well.
    EXPECT_TRUE(c.differs(touched, "гр3", "стр2", "0"));
    EXPECT_TRUE(c.differs(inter, "Ф30т(1000)стр2гр3", {}, "0"));
    // A row that the table does not have is not reported as a difference.
    EXPECT_FALSE(c.differs(missing, "т(1000)стр9гр3", {}, "0"));
}

TEST_F(LastYear, ReportListsTheSectionsWithDiscrepancies)
{
    // A base with no controls gives this single line instead of empty sections.
    EXPECT_EQ(discrepancyReport(state), QStringLiteral("Контроли не найдены"));
    addControl(f30, "(1000)", "гр3", ">=", "0", "стр2");
    addControl(f30, "(1000)", "гр4", ">=", "0", "стр2");
    addControl(f30, {}, "т(1000)стр1гр3", ">=", "0");
    addControl(0, {}, "Ф30т(1000)стр1гр3", ">=", "0");
    // There is no previous year yet, so all four controls are checked and each of the three
    // sections is free of discrepancies.
    const QString clean = discrepancyReport(state);
    EXPECT_TRUE(clean.endsWith(QStringLiteral("Всего проверено контролей: 4")))
        << clean.toStdString();
    EXPECT_EQ(clean.count(QStringLiteral("Расхождений не найдено")), 3);
    makePreviousYear(QStringLiteral("Хирурги"));
    QStringList progress;
    const QString report = discrepancyReport(state, [&](const QString& t) { progress << t; });
    // Both intra-table controls touch row 2, but the report lists tables, and one discrepancy is
    // enough to name (1000). The count for that section is therefore 1 and the total 1 + 1 + 1 =
    // 3, against 4 in the report without discrepancies.
    EXPECT_EQ(report, QStringList({"Результаты проверки расхождений контролей с прошлым годом:", "",
                                   "1. Межформенные контроли:", "   Проверено контролей: 1",
                                   "   Расхождений не найдено", "", "2. Межтабличные контроли:",
                                   "   Проверено контролей: 1", "   Расхождений не найдено", "",
                                   "3. Внутритабличные контроли:", "   Проверено контролей: 1",
                                   "   Есть расхождения в таблицах:", "   - Ф30 - (1000)", "",
                                   "Всего проверено контролей: 3"})
                          .join(u'\n'));
    // Progress texts go to the callback and are not part of the report; this one names the form,
    // the table, its place among the tables and the number of controls checked.
    EXPECT_TRUE(progress.contains(QStringLiteral(
        "Проверка внутритабличных контролей: Ф30 - (1000) (1 табл. из 1, контролей: 1)")));
    // Unlike the report, this function returns each differing control, so both controls on row 2
    // are there.
    EXPECT_EQ(differingFormControls(state, f30).size(), 2);
}

} // namespace
} // namespace kds::test
