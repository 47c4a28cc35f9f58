// Long writers of kdsctl killed (SIGKILL) at many points: afterwards every database passes
// its integrity check and holds either everything from before or everything from after.
#include "common/codec.h"
#include "office/docxdocument.h"
#include "support/crashinjection.h"
#include "support/httptestserver.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Kill points per command. Each one costs a restored base, a run and an integrity check of the
// databases, so the duration of the tests grows with it.
constexpr int kKills = 50;

// What a test watches: a query over one database file. The row order has to be fixed, because
// states are compared as lists.
struct Snapshot {
    QString file; // relative to the base folder
    QString query;
};

// The rows of a snapshot by their first field.
QMap<QString, QStringList> byFirstField(const QStringList& rows)
{
    // Rows keep their order within a group: two rows starting with 4 and one starting with 6 give
    // two entries under 4 and one under 6.
    QMap<QString, QStringList> groups;
    for (const QString& row : rows)
        groups[row.section('\t', 0, 0)] << row;
    return groups;
}

// Common ground of the kill tests. A test prepares input that will change the base, slows the
// inserts and calls killRepeatedly(), which compares the base after each kill with the states
// before and after an undisturbed run. Preparation has to be finished by then, because
// killRepeatedly() copies the base at its start and puts that copy back before each kill.
class CrashInjection : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo", "--institutions", "30", "--base", tmp.path("b")});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    test::CtlResult run(QStringList args) { return test::runKdsctl(KDSCTL_PATH, common() + args); }
    QStringList common() const { return {"--home", tmp.path("h"), "--year", "2024"}; }
    QString base(const QString& name) const { return tmp.path("b/2024/" + name); }
    void exec(const QString& file, const QString& statement)
    {
        test::rowsOf(base(file), statement);
    }
    // A trigger that makes each insert into the table slow, so that the kills spread over
    // the whole write.
    void slowInserts(const QString& file, const QString& table, const QString& over)
    {
        // Each insert first counts 150 * 150 = 22500 row pairs, provided that the table named by
        // over has 150 rows; fewer rows mean a shorter delay. The trigger is stored in the
        // database file, so it comes back with each restored copy.
        exec(file, QString("CREATE TRIGGER slow_%1 BEFORE INSERT ON %1 BEGIN SELECT count(*) "
                           "FROM (SELECT 1 FROM %2 LIMIT 150) a, (SELECT 1 FROM %2 LIMIT 150) "
                           "b; END")
                       .arg(table, over));
    }
    QStringList state(const QList<Snapshot>& snapshots)
    {
        // The snapshots are joined into one list, so a mix of old rows in one table and new rows
        // in another equals neither state.
        QStringList all;
        for (const Snapshot& s : snapshots)
            all << test::rowsOf(base(s.file), s.query);
        return all;
    }

    // Runs the command whole once for the state after, then kills it kKills times at points
    // spread over that run, each time from the state before. With `perGroup` a writer that
    // commits group by group passes when each group (the rows sharing their first field) is
    // all before or all after.
    void killRepeatedly(const QStringList& args, const QList<Snapshot>& snapshots,
                        bool perGroup = false)
    {
        const QString pristine = tmp.path("pristine");
        test::copyFolder(tmp.path("b"), pristine);
        const QStringList before = state(snapshots);
        // The whole run gives both the state after and the time over which the kills are spread.
        const int whole = test::timeRun(KDSCTL_PATH, common() + args);
        const QStringList after = state(snapshots);
        ASSERT_FALSE(before == after) << "the command changed nothing";
        int killedBefore = 0;
        for (int i = 1; i <= kKills; ++i) {
            test::copyFolder(pristine, tmp.path("b"));
            // Dividing by kKills + 1 keeps the points inside the run: a run of 5100 ms gives 100,
            // 200 and so on up to 5000 ms.
            const int delay = whole * i / (kKills + 1);
            const bool killed = test::runAndKill(KDSCTL_PATH, common() + args, delay);
            for (const QString& file : QDir(tmp.path("b/2024")).entryList({"*.mdb"}))
                ASSERT_EQ(test::integrityOf(base(file)), "ok")
                    << file.toStdString() << " after " << delay << " ms";
            const QStringList now = state(snapshots);
            if (perGroup) {
                const auto old = byFirstField(before), done = byFirstField(after),
                           seen = byFirstField(now);
                // The keys of all three states are needed: a group can be new, gone or unexpected,
                // and value() gives an empty list where it is missing.
                for (const QString& key : old.keys() + done.keys() + seen.keys())
                    ASSERT_TRUE(seen.value(key) == old.value(key)
                                || seen.value(key) == done.value(key))
                        << "a kill at " << delay << " ms left " << key.toStdString()
                        << " neither before nor after";
                // A stop between two groups counts as well, so the state has to differ from the
                // final one but need not equal the first.
                if (killed && now != after)
                    ++killedBefore;
                continue;
            }
            ASSERT_TRUE(now == before || now == after)
                << "a kill at " << delay << " ms of " << whole << " left a state neither "
                << "before nor after";
            if (killed && now == before)
                ++killedBefore;
        }
        // If each kill came too late, the checks above would have proved nothing.
        EXPECT_GT(killedBefore, 0) << "no kill landed inside the run of " << whole << " ms";
    }

    test::TempHome tmp;
};

} // namespace

// The files of up to 20 institutions go in with one command, and the snapshot is compared as a
// whole: a kill may not leave some institutions loaded and others not.
TEST_F(CrashInjection, GroupLoad)
{
    // Every institution's file, with figures of its own that differ from the stored ones.
    QStringList files;
    const QStringList units =
        test::rowsOf(base("kdsmain.mdb"), "SELECT id, unit FROM administration a WHERE NOT "
                                          "EXISTS (SELECT 1 FROM administration c WHERE "
                                          "c.dependence = a.id) ORDER BY id LIMIT 20");
    ASSERT_GT(units.size(), 5);
    for (const QString& row : units) {
        const QString id = row.section('\t', 0, 0), name = row.section('\t', 1);
        const QString path = tmp.path(name + ".kdd");
        ASSERT_EQ(run({"unload", "--unit", id, path}).exitCode, 0) << name.toStdString();
        QByteArray bytes = test::readBytes(path);
        bytes.replace("\"1\",", "\"7\",").replace("\"2\",", "\"9\",");
        test::writeBytes(path, bytes);
        files << path;
    }
    slowInserts("data0.mdb", "data", "data");
    killRepeatedly(QStringList{"load-group"} + files,
                   {{"data0.mdb", "SELECT hospital, \"table\", \"column\", \"row\", data FROM "
                                  "data ORDER BY 1, 2, 3, 4"}});
}

TEST_F(CrashInjection, RecalculationWriteBack)
{
    // Recalculating correct sums would change nothing to compare, so the report's stored sums are
    // first moved by 1000.
    exec("data0.mdb", "UPDATE repdata SET data = data + 1000 WHERE hospital = 1");
    slowInserts("data0.mdb", "repdata", "data");
    killRepeatedly({"recalc", "--report", "1", "--all-forms"},
                   {{"data0.mdb", "SELECT hospital, \"table\", \"column\", \"row\", data FROM "
                                  "repdata ORDER BY 1, 2, 3, 4"}});
}

TEST_F(CrashInjection, StructureImport)
{
    ASSERT_EQ(run({"export-form", "Ф101", tmp.path("f.frs")}).exitCode, 0);
    QByteArray bytes = test::readBytes(tmp.path("f.frs"));
    // The file is in code page 1251, so the search texts are converted to the same bytes; the
    // replacements make the import differ from what is stored.
    bytes.replace(codec::toCp1251("#Arial Cyr#10#"), codec::toCp1251("#Arial Cyr#12#"));
    bytes.replace(codec::toCp1251("#20\r\n"), codec::toCp1251("#22\r\n"));
    test::writeBytes(tmp.path("f.frs"), bytes);
    slowInserts("kdsmain.mdb", "titles", "titles");
    const QString form = "(SELECT ident FROM tables WHERE form = (SELECT id FROM forms WHERE "
                         "formname = 'Ф101'))";
    // Titles and rows are watched together: new titles beside old rows would match neither state.
    killRepeatedly(
        {"import-form", tmp.path("f.frs")},
        {{"kdsmain.mdb", "SELECT * FROM titles WHERE \"table\" IN " + form + " ORDER BY 1, 2, 3"},
         {"kdsmain.mdb", "SELECT * FROM rows WHERE \"table\" IN " + form + " ORDER BY 1, 2"}});
}

TEST_F(CrashInjection, ControlImport)
{
    ASSERT_EQ(run({"export-controls", tmp.path("c.kds")}).exitCode, 0);
    QByteArray bytes = test::readBytes(tmp.path("c.kds"));
    // Three copies of the same controls give a result that differs from the base even though the
    // controls are its own.
    test::writeBytes(tmp.path("c.kds"), bytes + bytes + bytes);
    slowInserts("kdsmain.mdb", "int_control", "titles");
    killRepeatedly({"import-controls", tmp.path("c.kds"), "--replace"},
                   {{"kdsmain.mdb", "SELECT * FROM int_control ORDER BY 1"}});
}

// This command may commit group by group, so the snapshot's first field, hospital, serves as the
// group: after a kill one institution may be summed and the next not, but none may be left half
// done.
TEST_F(CrashInjection, LevelSummation)
{
    // The summed figures differ from the annual ones the demo stored.
    exec("data0.mdb", "UPDATE data SET data = data + 1000");
    slowInserts("data0.mdb", "data", "data");
    killRepeatedly({"sum-levels", "--from", "1,2", "--into", "0", "--keep-from", "2"},
                   {{"data0.mdb", "SELECT hospital, \"table\", \"column\", \"row\", data FROM "
                                  "data ORDER BY 1, 2, 3, 4"}},
                   true);
}

// The package is made by a second configuration with its own home and base, published to a folder
// and offered over HTTP by a server inside the test. The comments of the controls are changed at
// the centre, so that installing the package is visible in the institution's base.
TEST_F(CrashInjection, UpdateInstall)
{
    // A regional centre with the same forms changes every control of Ф101 and publishes a
    // package of them into a folder a web server serves.
    const QStringList centre{"--home", tmp.path("ch"), "--base", tmp.path("cb"), "--year", "2024"};
    ASSERT_EQ(
        test::runKdsctl(KDSCTL_PATH, centre + QStringList{"demo", "--institutions", "4"}).exitCode,
        0);
    test::rowsOf(tmp.path("cb/2024/kdsmain.mdb"),
                 "UPDATE int_control SET commnt = 'изменено центром' WHERE formid = (SELECT id "
                 "FROM forms WHERE formname = 'Ф101')");
    const auto made = test::runKdsctl(
        KDSCTL_PATH, centre
                         + QStringList{"make-update", "--forms", "Ф101", "--description",
                                       "Контроли Ф101", "--version", "1.1.0"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The first line that make-update prints is handed on as the package to publish.
    ASSERT_EQ(
        test::runKdsctl(
            KDSCTL_PATH,
            centre + QStringList{"publish-update", made.out.section('\n', 0, 0), tmp.path("www")})
            .exitCode,
        0);
    test::TestHttpServer server(test::TestHttpServer::folder(tmp.path("www")));
    // The address goes into the home folder, outside the base, so restoring the base leaves it in
    // place.
    test::writeBytes(tmp.path("h/kds.ini"),
                     codec::toCp1251("[Настройки]\r\nUpdateServerURL=" + server.url("/") + "\r\n"));
    // The institution has looked for installed updates before (which makes their tables).
    ASSERT_EQ(run({"update", "installed"}).exitCode, 0);
    slowInserts("kdsmain.mdb", "int_control", "titles");
    const QString form = "(SELECT id FROM forms WHERE formname = 'Ф101')";
    // The installed mark is watched with the controls and titles: a package recorded as installed
    // without its controls, or the reverse, matches neither state.
    killRepeatedly(
        {"update", "install", "update_package_2024_v1.1.0"},
        {{"kdsmain.mdb", "SELECT * FROM int_control WHERE formid = " + form + " ORDER BY 1"},
         {"kdsmain.mdb", "SELECT * FROM titles WHERE \"table\" IN (SELECT ident FROM tables "
                         "WHERE form = "
                             + form + ") ORDER BY 1, 2, 3"},
         {"kdsmain.mdb", "SELECT update_id, version FROM updates WHERE status = 'installed'"}});
}

TEST_F(CrashInjection, TableStructureImport)
{
    // A document whose first table lays out Ф101 (1000) anew: other headings, more rows.
    QList<QStringList> grid{{"Наименование", "№ строки", "Всего", "Городских", "Сельских"},
                            {"1", "2", "3", "4", "5"}};
    // Row numbers are padded to two digits, so 7 becomes 07. With the two heading rows the grid
    // has 42 rows.
    for (int r = 1; r <= 40; ++r)
        grid << QStringList{QString("Показатель %1").arg(r),
                            QString("%1").arg(r, 2, 10, QChar('0')), "", "", ""};
    DocxDocument doc = DocxDocument::createBlank();
    doc.appendParagraph("Форма Ф101");
    doc.appendTable(grid);
    doc.saveAs(tmp.path("layout.docx"));
    slowInserts("kdsmain.mdb", "titles", "titles");
    const QString table = "(SELECT ident FROM tables WHERE tablen = '(1000)' AND form = (SELECT "
                          "id FROM forms WHERE formname = 'Ф101'))";
    // Four tables describe one layout, and a kill may not leave new titles beside old rows or
    // columns.
    killRepeatedly(
        {"import-table-structure", tmp.path("layout.docx"), "--form", "Ф101", "--table", "(1000)"},
        {{"kdsmain.mdb", "SELECT * FROM tables WHERE ident = " + table},
         {"kdsmain.mdb", "SELECT * FROM titles WHERE \"table\" = " + table + " ORDER BY 1, 2, 3"},
         {"kdsmain.mdb", "SELECT * FROM rows WHERE \"table\" = " + table + " ORDER BY 1, 2"},
         {"kdsmain.mdb", "SELECT * FROM columns WHERE \"table\" = " + table + " ORDER BY 1, 2"}});
}
