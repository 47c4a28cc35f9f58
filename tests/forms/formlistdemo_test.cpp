/*
 * Runs the modal forms window over a freshly created demo region and checks what it leaves in the
 * databases, the program state and the scripted prompt. Each test arms a callback, then calls an
 * opener; the callback works the window while it is up and closes it, and the checks follow once
 * the opener returns. Expected figures come from SQL sums over the source data, and the expected
 * control lines from a run of the command-line tool on the same base. Window, helpers and tests
 * share one program state, which is reset before each test.
 */
#include "formlistfixture.h"

#include "shell/demoregion.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QHash>
#include <QLabel>
#include <QProgressBar>

using namespace kds;

namespace {

// The captions and the kdsctl arguments below spell the year out as 2024, so a change here must be
// repeated there.
constexpr int kYear = 2024;

// The demo region opened as the program opens a year.
class FormListDemoTest : public testing::Test {
protected:
    // The region has to exist before its two databases are opened, and the catalogues are rebuilt
    // last because they read the main one. The state fields are set one by one because the state
    // outlives a single test and could carry over a selection or a unit.
    void SetUp() override
    {
        base = tmp.base();
        configName = createDemoRegion(tmp.home(), base, kYear, "Демо", {40, 1});
        database::open(database::kMain, layout::structureDatabase(base, kYear));
        database::open(database::kData, layout::yearDatabase(base, kYear));
        state.workingYear = kYear;
        state.configName = configName;
        state.baseDir = base;
        state.reportLevel = ReportLevel();
        state.mode = "Svod";
        state.dataTable.clear();
        state.currentUnit = 0;
        state.selection.clear();
        state.networkFlag = false;
        state.errorList.clear();
        state.prompt = &prompt;
        state.catalogues.rebuild(state.mainDb());
    }
    // The prompt is a member of the fixture and dies with it, so the longer-lived state must not
    // keep its address.
    void TearDown() override { state.prompt = nullptr; }

    // "column,row=value" of every figure of the unit in the form's tables, per table ident.
    QHash<int, QStringList> figures(const QString& statement, const QVariantList& values)
    {
        // The statement must yield table, column, row and value in that order. Values become text
        // with four decimals, so 12.5 in column 3, row 2 reads "3,2=12.5000" and tiny
        // floating-point differences between a stored sum and a computed one vanish.
        QSqlQuery q = sql::exec(state.dataDb(), statement, values);
        QHash<int, QStringList> out;
        while (q.next())
            out[q.value(0).toInt()] << QStringLiteral("%1,%2=%3")
                                           .arg(q.value(1).toInt())
                                           .arg(q.value(2).toInt())
                                           .arg(q.value(3).toDouble(), 0, 'f', 4);
        return out;
    }
    QHash<int, QStringList> reportFigures(int report)
    {
        // Zeros are left out here and in institutionSums, so a stored zero and a missing row count
        // as the same. Both queries also sort alike, because the lists are compared element by
        // element.
        return figures("SELECT \"table\", \"column\", \"row\", data FROM repdata WHERE hospital "
                       "= ? AND year = ? AND data <> 0 ORDER BY 1, 2, 3",
                       {report, kYear});
    }
    // What the report's figures must be: the sums over its institutions.
    QHash<int, QStringList> institutionSums(int report)
    {
        // The column holds ids separated by commas; brackets turn "4,5" into the JSON array [4,5],
        // which json_each expands to one row per institution.
        const QString include =
            sql::scalar(state.mainDb(), "SELECT include FROM reports WHERE id = ?", {report})
                .toString();
        return figures("SELECT \"table\", \"column\", \"row\", sum(data) FROM data WHERE year = ? "
                       "AND hospital IN (SELECT value FROM json_each(?)) GROUP BY 1, 2, 3 "
                       "HAVING sum(data) <> 0 ORDER BY 1, 2, 3",
                       {kYear, "[" + include + "]"});
    }
    // An unknown form gives an empty list, and a loop over it would check nothing.
    QList<int> tablesOf(const QString& form)
    {
        QSqlQuery q = sql::exec(state.mainDb(),
                                "SELECT t.ident FROM tables t JOIN forms f ON f.id = t.form "
                                "WHERE f.formname = ?",
                                {form});
        QList<int> out;
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }

    test::TempHome tmp;
    QString base, configName;
    ScriptedPrompt prompt;
    ProgramState& state = programState();
};

TEST_F(FormListDemoTest, RecalculatesADemoReportFormByFormAndWhole)
{
    // With the stored figures gone, whatever is found later was written by the recalculation under
    // test.
    sql::exec(state.dataDb(), "DELETE FROM repdata WHERE hospital = 1");
    const QHash<int, QStringList> expected = institutionSums(1);
    // Empty sums would equal an empty result, and the comparisons below would prove nothing.
    ASSERT_FALSE(expected.isEmpty());

    QString caption, status;
    // Must be armed before the opener, since the timer fires while the modal window is up. If no
    // window appears within five seconds the callback is dropped, the caption stays empty and the
    // check on it fails.
    test::whenModal([&](QWidget* modal) {
        auto* w = qobject_cast<FormsListWindow*>(modal);
        if (w) {
            caption = w->windowTitle();
            EXPECT_TRUE(w->menuAction("Пересчитать форму")->isVisible());
            EXPECT_TRUE(w->menuAction("Пересчитать отчет")->isVisible());
            EXPECT_FALSE(w->menuAction("Очистить")->isVisible());
            w->select("Ф101");
            w->RecalcFormClick();
            status = w->statusLabel()->text();
        }
        // Closing stands outside the type check so that an unexpected modal window is closed too
        // and cannot block the test.
        modal->close();
    });
    FormsListWindow::openForReport(1);
    EXPECT_EQ(caption, "2024 - " + configName
                           + " - Годовой: Свод по двум первым территориям "
                             "области");
    EXPECT_EQ(prompt.questions(), QStringList{"Пересчитать все таблицы формы \"Ф101\"?"});
    EXPECT_EQ(prompt.messages(), QStringList{"Пересчет формы закончен"});
    EXPECT_TRUE(status.isEmpty());
    const QHash<int, QStringList> afterForm = reportFigures(1);
    for (int table : tablesOf("Ф101"))
        EXPECT_EQ(afterForm.value(table), expected.value(table)) << table;
    // The table was emptied above, so a figure here would mean that recalculating one form spilled
    // into another.
    for (int table : tablesOf("Ф102"))
        EXPECT_TRUE(afterForm.value(table).isEmpty()) << table;
    EXPECT_TRUE(state.selection.isEmpty()); // the opener's working mode is back
    EXPECT_EQ(state.currentUnit, 0);

    // Drops the first run's questions and messages, as the checks below compare whole lists.
    prompt.clear();
    test::whenModal([&](QWidget* modal) {
        if (auto* w = qobject_cast<FormsListWindow*>(modal))
            w->RecalcReportClick();
        modal->close();
    });
    FormsListWindow::openForReport(1);
    EXPECT_EQ(prompt.questions(), QStringList{"Пересчитать " + caption + "?"});
    EXPECT_EQ(prompt.messages(), QStringList{"Пересчет отчета закончен"});
    const QHash<int, QStringList> afterReport = reportFigures(1);
    // Ф101 is calculated for the second time here; matching the same sums shows that its figures
    // were replaced, not added to or duplicated.
    for (const char* form : {"Ф101", "Ф102", "Ф103"})
        for (int table : tablesOf(form))
            EXPECT_EQ(afterReport.value(table), expected.value(table)) << table;
}

// "Свод" and "Ф47" over a group of the administrative structure: the figures are written under
// the group in `data`; the network report asks about rounding and offers no "Пересчитать отчет".
TEST_F(FormListDemoTest, GroupSummariesOverTheInstitutionsBelowTheGroup)
{
    struct Case {
        const char* why;
        bool network;
        const char* form;
        QString caption;
        QStringList questions;
    } cases[] = {
        {"Свод",
         false,
         "Ф101",
         "город Приреченск - свод",
         {"Пересчитать все таблицы формы \"Ф101\"?"}},
        {"Ф47",
         true,
         "Ф147",
         "город Приреченск",
         {"Пересчитать все таблицы формы \"Ф147\"?", "Округлять результат?"}},
    };
    for (const Case& c : cases) {
        state.mode = c.network ? "Net" : "Input";
        state.networkFlag = c.network;
        prompt.clear();
        QString caption, selection;
        // Starts as true so that the network case passes only if the window really reported the
        // action hidden.
        bool report = true;
        test::whenModal([&](QWidget* modal) {
            if (auto* w = qobject_cast<FormsListWindow*>(modal)) {
                caption = w->windowTitle();
                report = w->menuAction("Пересчитать отчет")->isVisible();
                // Copied while the window is up, because an opener may restore the selection on
                // return, as the report test expects.
                selection = state.selection;
                w->select(c.form);
                w->RecalcFormClick();
            }
            modal->close();
        });
        FormsListWindow::openForGroup(2);
        EXPECT_EQ(caption, "2024 - " + configName + " - Годовой: " + c.caption) << c.why;
        EXPECT_EQ(report, !c.network) << c.why;
        EXPECT_FALSE(selection.isEmpty()) << c.why;
        // Splitting compares whole ids: "12,25" contains the digit 2 but not the group's id 2.
        EXPECT_FALSE(selection.split(u',').contains("2")) << c.why; // leaves only
        EXPECT_EQ(prompt.questions(), c.questions) << c.why;
        EXPECT_EQ(prompt.messages(), QStringList{"Пересчет формы закончен"}) << c.why;
        int stored = 0;
        for (int table : tablesOf(c.form))
            stored += sql::scalar(state.dataDb(),
                                  "SELECT count(*) FROM data WHERE hospital = 2 AND \"table\" = ?",
                                  {table})
                          .toInt();
        EXPECT_GT(stored, 0) << c.why;
        EXPECT_EQ(state.networkFlag, c.network) << c.why; // the opener switches it off itself
    }
}

// The list's "Сплошной" is the run of kdsctl check --all: the same lines in the same order.
TEST_F(FormListDemoTest, AllControlsOfAnInstitutionMatchTheCommandLine)
{
    const int unit =
        sql::scalar(state.mainDb(),
                    "SELECT min(a.id) FROM administration a JOIN medicaltypes m ON m.id = "
                    "a.medicaltype WHERE m.type = 'Центральные районные и городские больницы'")
            .toInt();
    const QString name =
        sql::scalar(state.mainDb(), "SELECT unit FROM administration WHERE id = ?", {unit})
            .toString();
    state.mode = "Input";
    QStringList windowLines;
    test::whenModal([&](QWidget* modal) {
        if (auto* w = qobject_cast<FormsListWindow*>(modal)) {
            w->select("Ф101");
            w->AllControlsClick();
            // Rebuilds the lines as the tool prints them with --codes: code 7 with a text holding
            // a tab becomes "7", a tab and the text, while a text without a tab stays bare.
            for (const ErrorLine& l : state.errorList)
                windowLines << (l.text.contains(u'\t') ? QString::number(l.code) + u'\t' : "")
                                   + l.text;
        }
        modal->close();
    });
    FormsListWindow::openForUnit(unit, name);
    ASSERT_FALSE(windowLines.isEmpty());
    EXPECT_TRUE(windowLines.join(u'\n').contains("ГР8Ф101Т[1000]"))
        << windowLines.join(u'\n').toStdString();

    // The tool gets the same home and base as the window, so both check the same data.
    const test::CtlResult ctl = test::runKdsctl(
        KDSCTL_PATH, {"--home", tmp.home().dir(), "--base", base, "--year", "2024", "check",
                      "--unit", QString::number(unit), "--form", "Ф101", "--all", "--codes"});
    // Exit code 1 goes with the closing line about control errors; on any other code the tool's
    // error output is shown.
    ASSERT_EQ(ctl.exitCode, 1) << ctl.err.toStdString();
    QStringList ctlLines = ctl.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(ctlLines.isEmpty());
    // Takes the closing summary off the list, leaving only lines that the window also has.
    EXPECT_EQ(ctlLines.takeLast(), "Обнаружены ошибки контроля");
    EXPECT_EQ(windowLines, ctlLines);
}

// The picture of an institution's list; saved when KDS_SCREENSHOT names a file.
TEST_F(FormListDemoTest, InstitutionListPicture)
{
    state.mode = "Input";
    QStringList forms;
    test::whenModal([&](QWidget* modal) {
        if (auto* w = qobject_cast<FormsListWindow*>(modal)) {
            for (const ListedForm& f : w->forms())
                forms << f.name;
            w->tree()->expandAll();
            w->select("Ф101", "(2000)");
            w->resize(900, 480);
            // Lets the resize and repaint take effect before the window is grabbed.
            QCoreApplication::processEvents();
            // Without the variable the path is empty and no picture is written, but the form names
            // are still checked.
            const QString path = qEnvironmentVariable("KDS_SCREENSHOT");
            if (!path.isEmpty())
                w->grab().save(path);
        }
        modal->close();
    });
    FormsListWindow::openForUnit(4, "Приреченская городская больница");
    // Guards the next check, which an empty list would pass.
    EXPECT_FALSE(forms.isEmpty());
    EXPECT_FALSE(forms.contains("Ф147")); // a network form is never in an institution's list
}

} // namespace
