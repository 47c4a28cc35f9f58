/*
 * Drives the reports window and the dialogs it opens, then checks the result in the databases as
 * well as on screen. SetUp stores three reports over the institution tree; a test opens the window
 * in one of its modes, selects a report by id and calls a click handler directly. Modal dialogs
 * are served by a handler registered with whenModal before the click, and questions, messages and
 * file names go through the scripted prompt. Several tests also check the shared program state,
 * which the window sets for the time a child window is open and then puts back.
 */
#include "admfixture.h"
#include "support/audittrail.h"

#include "forms/formslistwindow.h"
#include "organisation/incomingreportsdialog.h"
#include "organisation/institutionmarktree.h"
#include "organisation/populationdialog.h"
#include "organisation/reportdialog.h"
#include "organisation/reportindicators.h"
#include "organisation/reportinstitutionsdialog.h"
#include "organisation/reportswindow.h"
#include "organisation/summaryreports.h"
#include "organisation/treemarkingwidget.h"
#include "shell/mainwindow.h"
#include "shell/reportlevels.h"
#include "storage/database.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace kds;
using namespace kds::test;

namespace {

class ReportsWindowTest : public AdmFixture {
protected:
    void SetUp() override
    {
        AdmFixture::SetUp();
        // The ind values 0 to 2 fix the list order. Report 2 alone has the net flag, so it alone
        // carries the Ф47 mark, and report 3 includes both top-level branches of the tree.
        sql::exec(main, "INSERT INTO reports (id, report, net, include, ind) VALUES "
                        "(1, 'Свод А', 0, '4,5', 0), (2, 'Свод Б', 1, '6', 1), "
                        "(3, 'Область', 0, '4,5,6,7', 2)");
    }
    // Each call builds a new window that reads the reports afresh, so a test that writes to the
    // database directly must do so before calling this.
    std::unique_ptr<ReportsWindow> open(ReportsWindow::Mode mode = ReportsWindow::Mode::Svod)
    {
        return std::make_unique<ReportsWindow>(programState(), mode);
    }
    // Gives "name|mark" for each row in display order; the mark is empty for a report without the
    // net flag, hence lines such as "Свод А|".
    static QStringList lines(QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1);
        return out;
    }
    // Reads the stored text and not the window, so a test sees what OK really wrote.
    QString include(int id) const
    {
        return sql::scalar(main, "SELECT include FROM reports WHERE id = ?", {id}).toString();
    }
    // Counts the figures of all years. The database is a parameter because a deletion has to be
    // checked in the databases of other report levels too.
    int reportFigures(int id, const QSqlDatabase& db) const
    {
        return sql::scalar(db, "SELECT COUNT(*) FROM repdata WHERE hospital = ?", {id}).toInt();
    }
};

TEST_F(ReportsWindowTest, ModesListTheirReportsAndMenus)
{
    struct Case {
        ReportsWindow::Mode mode;
        QString captionEnd;
        QStringList lines;
        QStringList shown;
        QStringList absent;
    };
    // An entry under "absent" must not exist in the menu of that mode at all, which is stricter
    // than being hidden. Net is the one mode that filters the list: of the three reports it shows
    // just the one with the net flag.
    const QList<Case> cases = {
        {ReportsWindow::Mode::Svod,
         " Формирование и просмотр сводных отчетов",
         {"Свод А|", "Свод Б|Ф47", "Область|"},
         {"Входящие учреждения", "Просмотр", "Групповой пересчет", "Подгрузить", "Выгрузить",
          "Отчет/Добавить", "Отчет/Корректировать", "Отчет/Удалить", "Выход"},
         {"Входящие отчеты", "Показатели", "Разрезы", "Население"}},
        {ReportsWindow::Mode::Net,
         " Формирование и просмотр Ф47",
         {"Свод Б|Ф47"},
         {"Входящие учреждения", "Просмотр", "Отчет/Добавить"},
         {"Население", "Разрезы"}},
        {ReportsWindow::Mode::Terrain,
         " Формирование и просмотр",
         {"Свод А|", "Свод Б|Ф47", "Область|"},
         {"Входящие отчеты", "Показатели", "Разрезы", "Население", "Групповой пересчет", "Выход"},
         {"Входящие учреждения", "Просмотр", "Подгрузить", "Отчет/Добавить"}},
        {ReportsWindow::Mode::Single,
         " Формирование и просмотр",
         {"Свод А|", "Свод Б|Ф47", "Область|"},
         {"Показатели", "Разрезы", "Население", "Групповой пересчет", "Выход"},
         {"Входящие отчеты", "Входящие учреждения", "Выгрузить"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captionEnd.toStdString());
        auto w = open(c.mode);
        EXPECT_TRUE(w->windowTitle().startsWith("2024 - Тест - Годовой:"));
        EXPECT_TRUE(w->windowTitle().endsWith(c.captionEnd)) << w->windowTitle().toStdString();
        EXPECT_EQ(lines(w->list()), c.lines);
        // A fresh window already has a current row, so a menu command has a report to work on
        // without a click.
        EXPECT_EQ(w->list()->currentItem(), w->list()->topLevelItem(0));
        for (const QString& entry : c.shown) {
            ASSERT_NE(w->menuAction(entry), nullptr) << entry.toStdString();
            EXPECT_TRUE(w->menuAction(entry)->isVisible()) << entry.toStdString();
        }
        for (const QString& entry : c.absent)
            EXPECT_EQ(w->menuAction(entry), nullptr) << entry.toStdString();
        // The entry exists in all four modes but stays hidden until the order has been changed, so
        // it is tested for visibility and not for absence.
        EXPECT_FALSE(w->menuAction("Сохранить сортировку")->isVisible());
    }
}

TEST_F(ReportsWindowTest, AddEditAndCancelThroughTheReportDialog)
{
    auto w = open(ReportsWindow::Mode::Net);
    // In Net mode the flag is ticked and locked. A report added without it would not appear in the
    // list of this mode.
    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<ReportDialog*>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Сводный отчет");
        EXPECT_TRUE(form->netBox()->isChecked());
        EXPECT_FALSE(form->netBox()->isEnabled()) << "new reports of the Ф47 mode are Ф47";
        EXPECT_FALSE(form->okButton()->isEnabled()) << "no name yet";
        form->nameEdit()->setText("Сеть района");
        form->okButton()->click();
    });
    w->AddClick();
    EXPECT_EQ(lines(w->list()), (QStringList{"Свод Б|Ф47", "Сеть района|Ф47"}));
    // After adding, the new report becomes the current one; the id is compared with the highest in
    // the table to prove that the selection is on the new row and not on the old one.
    const int id = w->currentReportId();
    EXPECT_EQ(id, sql::scalar(main, "SELECT MAX(id) FROM reports").toInt());
    EXPECT_EQ(sql::scalar(main, "SELECT net FROM reports WHERE id = ?", {id}).toInt(), 1);

    auto s = open();
    s->selectReport(1);
    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<ReportDialog*>(dialog);
        EXPECT_EQ(form->nameEdit()->text(), "Свод А");
        EXPECT_FALSE(form->netBox()->isChecked());
        form->nameEdit()->setText("Свод А и окрестности");
        form->netBox()->setChecked(true);
        form->okButton()->click();
    });
    // Editing changes the name and the flag together, and both the list row and the stored record
    // must follow. The second edit is cancelled, and then neither may change.
    s->EditClick();
    EXPECT_EQ(lines(s->list()).first(), "Свод А и окрестности|Ф47");
    EXPECT_EQ(readReport(main, 1)->name, "Свод А и окрестности");
    EXPECT_TRUE(readReport(main, 1)->net);

    whenModal([](QWidget* dialog) {
        qobject_cast<ReportDialog*>(dialog)->nameEdit()->setText("другое");
        buttonWithText(dialog, "Отказ")->click();
    });
    s->EditClick();
    EXPECT_EQ(readReport(main, 1)->name, "Свод А и окрестности");
    EXPECT_EQ(lines(s->list()).first(), "Свод А и окрестности|Ф47");
}

TEST_F(ReportsWindowTest, F7TwiceRestoresTheFlagAndTheMark)
{
    auto w = open();
    w->selectReport(1);
    // The key is sent to the list, which holds the selection. The flag is written at once with no
    // dialog or save step, so the database is read after each press.
    QTest::keyClick(w->list(), Qt::Key_F7);
    EXPECT_EQ(w->list()->currentItem()->text(1), "Ф47");
    EXPECT_TRUE(readReport(main, 1)->net);
    QTest::keyClick(w->list(), Qt::Key_F7);
    EXPECT_EQ(w->list()->currentItem()->text(1), "");
    EXPECT_FALSE(readReport(main, 1)->net);
    EXPECT_TRUE(readReport(main, 2)->net) << "only the selected report changes";
}

TEST_F(ReportsWindowTest, DeleteRemovesTheFiguresOfEveryYearAndLevel)
{
    const ReportLevel level = createReportLevel(programState(), "Квартал");
    // Each report level keeps its figures in a database file of its own, so deleting a report has
    // to reach this file as well as the open one.
    const QString levelFile = layout::yearDatabase(base, 2024, level.id);
    {
        // The handle lives in an inner block so that it is gone before the connection is closed;
        // Qt expects no live QSqlDatabase copy when a connection is removed.
        QSqlDatabase other = database::open("report_level", levelFile);
        sql::exec(other, "INSERT INTO repdata VALUES (1, 5, 2024, 1, 3, 4), (2, 6, 2024, 1, 3, 4)");
    }
    database::close("report_level");
    // Report 1 gets figures for 2024, 2023 and 2019 with the values 1, 2 and 3, so that a trail
    // line shows by its value which year it came from. The row of report 2 must survive.
    sql::exec(data, "INSERT INTO repdata VALUES (1, 1, 2024, 1, 3, 4), (1, 2, 2023, 1, 3, 4), "
                    "(1, 3, 2019, 1, 3, 5), (2, 4, 2024, 1, 3, 4)");
    auto w = open();
    w->selectReport(1);
    // The first click is answered with a refusal, and figures, trail and list must all stay as
    // they were. The second click below is answered with consent.
    prompt.pushCancel();
    w->DeleteClick();
    EXPECT_EQ(prompt.questions(), (QStringList{"Вы действительно желаете удалить Свод А со всей "
                                               "информацией?"}));
    EXPECT_EQ(reportFigures(1, data), 3) << "No keeps everything";
    EXPECT_TRUE(test::auditTrail(data, 1, "repdata").isEmpty());
    EXPECT_EQ(w->list()->topLevelItemCount(), 3);

    prompt.push(true);
    w->DeleteClick();
    EXPECT_EQ(reportFigures(1, data), 0);
    EXPECT_EQ(reportFigures(2, data), 1);
    EXPECT_FALSE(readReport(main, 1));
    EXPECT_EQ(lines(w->list()), (QStringList{"Свод Б|Ф47", "Область|"}));
    QSqlDatabase other = database::open("report_level_check", levelFile);
    EXPECT_EQ(reportFigures(1, other), 0);
    EXPECT_EQ(reportFigures(2, other), 1);
    // The deletion in the level's database is recorded in the trail of that same database, with
    // the old value 5 and nothing after it.
    EXPECT_EQ(test::auditTrail(other, 1, "repdata"), QStringList{"Удаление отчета|1/3/4:5>-"});
    EXPECT_TRUE(test::auditTrail(other, 2, "repdata").isEmpty());
    // Drops the last handle before the connection is closed, for the same reason as the inner
    // block above.
    other = QSqlDatabase();
    database::close("report_level_check");
    // Every year the report held goes, and the trail says which.
    QStringList trail = test::auditTrail(data, 1, "repdata");
    trail.sort();
    EXPECT_EQ(trail, (QStringList{"Удаление отчета|1/3/4:1>-", "Удаление отчета|1/3/4:2>-",
                                  "Удаление отчета|1/3/5:3>-"}));
    // The years are read from figure_changes because the trail lines do not show them.
    EXPECT_EQ(sql::scalar(data, "SELECT group_concat(year) FROM (SELECT year FROM "
                                "figure_changes ORDER BY year)")
                  .toString(),
              "2019,2023,2024");
}

TEST_F(ReportsWindowTest, DraggedOrderIsSavedOnlyOnRequest)
{
    auto w = open();
    // The arguments are list positions: the third row moves to the top. Only the list changes, so
    // readReports still returns report 1 first.
    w->moveReport(2, 0);
    EXPECT_EQ(lines(w->list()), (QStringList{"Область|", "Свод А|", "Свод Б|Ф47"}));
    EXPECT_TRUE(w->menuAction("Сохранить сортировку")->isVisible());
    EXPECT_EQ(readReports(main).first().id, 1) << "not saved yet";
    w->SaveOrderClick();
    EXPECT_FALSE(w->menuAction("Сохранить сортировку")->isVisible());
    QStringList order;
    for (const ReportRow& r : readReports(main))
        order << QString("%1:%2").arg(r.id).arg(r.ind);
    // Saving renumbers ind from 0 in display order. Report 3 goes from 2 to 0, and reports 1 and 2
    // each move down by one.
    EXPECT_EQ(order, (QStringList{"3:0", "1:1", "2:2"}));
}

TEST_F(ReportsWindowTest, CompositionShowsEveryTopLevelNodeAndRoundTrips)
{
    // "Госпиталь" (7) is the second top-level node: a dialog over the first subtree alone
    // would drop it from the report on OK.
    auto w = open();
    w->selectReport(3);
    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<ReportInstitutionsDialog*>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "Область");
        EXPECT_EQ(form->tree()->topLevelItemCount(), 2);
        for (int id : {1, 2, 3, 4, 5, 6, 7})
            EXPECT_TRUE(TreeWidgetMarking::isMarked(form->tree()->itemOfId(id))) << id;
        // Institution 5 is unmarked under district 2, which stays marked because institution 4
        // remains. Marks on groups are for display; the stored list holds leaves, so the result is
        // "4,6,7" without 1, 2 or 3.
        form->tree()->toggle(form->tree()->itemOfId(5));
        EXPECT_TRUE(TreeWidgetMarking::isMarked(form->tree()->itemOfId(2)))
            << "Район А keeps its other institution";
        form->OkClick();
    });
    w->IncludeClick();
    EXPECT_EQ(include(3), "4,6,7");

    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<ReportInstitutionsDialog*>(dialog);
        QStringList marked;
        for (int id : {1, 2, 3, 4, 5, 6, 7})
            marked << (TreeWidgetMarking::isMarked(form->tree()->itemOfId(id)) ? "+" : "-");
        // The string has one sign for each of the ids 1 to 7, so the single "-" in fifth place is
        // institution 5. It shows that the groups are marked again from the stored leaves when the
        // dialog is reopened.
        EXPECT_EQ(marked.join(""), "++++-++");
        EXPECT_EQ(form->tree()->markedLeafIds(), (QList<int>{4, 6, 7}));
        // Space toggles too; unmarking everything stores an empty list.
        form->tree()->setCurrentItem(form->tree()->itemOfId(1));
        // Space on node 1 clears its whole subtree, including 4 and 6. Node 7 lies outside that
        // subtree and needs a press of its own before the list is empty.
        QTest::keyClick(form->tree(), Qt::Key_Space);
        form->tree()->setCurrentItem(form->tree()->itemOfId(7));
        QTest::keyClick(form->tree(), Qt::Key_Space);
        form->OkClick();
    });
    w->IncludeClick();
    EXPECT_EQ(include(3), "");

    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<ReportInstitutionsDialog*>(dialog);
        form->tree()->toggle(form->tree()->itemOfId(2));
        buttonWithText(dialog, "Отказ")->click();
    });
    w->IncludeClick();
    EXPECT_EQ(include(3), "") << "cancel stores nothing";
}

TEST_F(ReportsWindowTest, IncludeFromMarksTakesLeavesOfTheWholeTreeInTreeOrder)
{
    const QList<AdmTreeNode> tree = readAdmTree(main);
    // The marks are given out of order and mix a group with leaves. Group 3 becomes its leaf 6,
    // and the result follows the tree, not the argument.
    EXPECT_EQ(includeFromMarks(tree, {7, 3, 5}), (QList<int>{5, 6, 7}));
    EXPECT_EQ(includeFromMarks(tree, {1}), (QList<int>{4, 5, 6}));
    // An id that is not in the tree adds nothing and raises no error.
    EXPECT_EQ(includeFromMarks(tree, {99}), QList<int>{});
}

TEST_F(ReportsWindowTest, IncomingReportsReplaceTheStatisticsRow)
{
    // Two rows for one report: the dialog takes its ticks from the later one, '1', so "Свод А" is
    // ticked and "Свод Б" is not. Report 3 itself is not offered as its own source.
    sql::exec(main, "INSERT INTO statistics VALUES (3, '2'), (3, '1')");
    auto w = open(ReportsWindow::Mode::Terrain);
    w->selectReport(3);
    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<IncomingReportsDialog*>(dialog);
        ASSERT_NE(form, nullptr);
        QStringList items;
        for (int i = 0; i < form->list()->count(); ++i)
            items << form->list()->item(i)->text()
                         + (form->list()->item(i)->checkState() == Qt::Checked ? "+" : "-");
        EXPECT_EQ(items, (QStringList{"Свод А+", "Свод Б-"})) << "the last row wins";
        form->list()->item(1)->setCheckState(Qt::Checked);
        form->OkClick();
    });
    w->IncomingClick();
    // The ";" separator would show up if more than one row were left. The result "1,2" therefore
    // proves that both old rows gave way to a single new one.
    EXPECT_EQ(sql::scalar(main, "SELECT group_concat(include, ';') FROM statistics WHERE base = 3")
                  .toString(),
              "1,2");
    whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<IncomingReportsDialog*>(dialog);
        form->list()->item(0)->setCheckState(Qt::Unchecked);
        form->list()->item(1)->setCheckState(Qt::Unchecked);
        form->OkClick();
    });
    w->IncomingClick();
    // With nothing ticked, the row is removed and not stored with an empty list.
    EXPECT_EQ(sql::scalar(main, "SELECT COUNT(*) FROM statistics WHERE base = 3").toInt(), 0);
}

TEST_F(ReportsWindowTest, PopulationCountsRestoresAndStores)
{
    // Report 1 includes institutions 4 and 5, so counting gives 100+50, 60+20, 10+5 and 30+25. The
    // 2023 row and institution 6 are there to spoil the total if the year or the composition were
    // ignored.
    sql::exec(main, "INSERT INTO populations1 VALUES (4, 2024, 100, 60, 10, 30), "
                    "(5, 2024, 50, 20, 5, 25), (5, 2023, 999, 999, 999, 999), "
                    "(6, 2024, 7, 7, 7, 7)");
    sql::exec(main, "INSERT INTO populations VALUES (1, 2024, 1, 2, 3, 4)");
    auto fields = [](PopulationDialog& d) {
        QStringList out;
        for (int i = 0; i < 4; ++i)
            out << d.field(i)->text();
        return out.join(",");
    };
    {
        // The dialog is used directly without being shown modally, so no whenModal handler is
        // needed.
        PopulationDialog d(programState(), 1, "Свод А");
        EXPECT_EQ(d.windowTitle(), "Свод А");
        EXPECT_EQ(fields(d), "1,2,3,4");
        // CountClick only fills the fields and RestoreClick brings the stored values back. Nothing
        // reaches the database before OkClick, which is why the count is run a second time.
        d.CountClick();
        EXPECT_EQ(fields(d), "150,80,15,55");
        d.RestoreClick();
        EXPECT_EQ(fields(d), "1,2,3,4");
        d.CountClick();
        d.OkClick();
    }
    EXPECT_EQ(readReportPopulation(main, 1, 2024), (Population{150, 80, 15, 55}));
    // The stored row of the same report and year is replaced; a second row would give 2.
    EXPECT_EQ(sql::scalar(main, "SELECT COUNT(*) FROM populations WHERE unit = 1").toInt(), 1);

    sql::exec(main, "INSERT INTO reports (id, report, include, ind) VALUES (9, 'Пусто', '', 9)");
    {
        PopulationDialog d(programState(), 9, "Пусто");
        EXPECT_EQ(fields(d), ",,,");
        d.field(0)->setText("12");
        // Report 9 has no institutions. Counting must then leave the typed 12 alone instead of
        // overwriting it with zeros or blanks.
        d.CountClick();
        EXPECT_EQ(fields(d), "12,,,") << "nothing to count: the fields stay";
        d.OkClick();
    }
    // Fields left blank are stored as 0.
    EXPECT_EQ(readReportPopulation(main, 9, 2024), (Population{12, 0, 0, 0}));
}

TEST_F(ReportsWindowTest, ViewOpensTheFormsListOverTheReport)
{
    struct Case {
        ReportsWindow::Mode mode;
        QString stateMode;
        bool network;
        QString selection;
        bool recalcForm;
        bool recalcReport;
    };
    sql::exec(main, "INSERT INTO statistics VALUES (3, '1,2')");
    const QList<Case> cases = {
        {ReportsWindow::Mode::Svod, "Svod", false, "4,5,6,7", true, true},
        {ReportsWindow::Mode::Single, "Single", false, "4,5,6,7", true, true},
        {ReportsWindow::Mode::Net, "Net", true, "4,5,6,7", true, false},
        // The selection holds report ids here: recalculating over it would sum institutions
        // 1 and 2 of `data`.
        {ReportsWindow::Mode::Terrain, "Terrain", false, "1,2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateMode.toStdString());
        // Net mode lists only reports with the net flag, so report 3 needs it there for
        // selectReport to succeed; in the other modes it is cleared again.
        sql::exec(main, "UPDATE reports SET net = ? WHERE id = 3", {c.network ? 1 : 0});
        // The window's own mode decides, whatever the state held before.
        programState().mode = "Input";
        programState().networkFlag = false;
        programState().selection = "x";
        auto w = open(c.mode);
        ASSERT_TRUE(w->selectReport(3));
        // Set when the handler runs. Without it, a click that opened nothing would skip the checks
        // inside the handler and pass.
        bool seen = false;
        whenModal(
            [&c](QWidget* dialog) {
                auto* list = qobject_cast<FormsListWindow*>(dialog);
                ASSERT_NE(list, nullptr);
                EXPECT_TRUE(list->windowTitle().endsWith("Область"));
                EXPECT_EQ(programState().selection, c.selection);
                // The report id takes the place of an institution id here, and the data table is
                // switched to the one with report figures to match.
                EXPECT_EQ(programState().currentUnit, 3);
                EXPECT_EQ(programState().mode, c.stateMode);
                EXPECT_EQ(programState().networkFlag, c.network);
                EXPECT_EQ(programState().dataTable.toLower(), "repdata");
                EXPECT_EQ(list->menuAction("Пересчитать форму")->isVisible(), c.recalcForm);
                EXPECT_EQ(list->menuAction("Пересчитать отчет")->isVisible(), c.recalcReport);
                dialog->close();
            },
            &seen);
        w->ViewClick();
        EXPECT_TRUE(seen);
        EXPECT_EQ(programState().selection, "x") << "the mode is put back";
        EXPECT_EQ(programState().mode, "Input");
    }
    // The loop does not check that the flag is put back, so it is cleared here explicitly.
    programState().networkFlag = false;
}

TEST_F(ReportsWindowTest, IndicatorsGoThroughTheHookOrSayNotYet)
{
    sql::exec(main, "INSERT INTO statistics VALUES (3, '1,2')");
    auto w = open(ReportsWindow::Mode::Terrain);
    w->selectReport(3);
    // No opener is registered yet, so the click has to end in the "not available" message.
    w->IndicatorsClick();
    EXPECT_EQ(prompt.messages(), QStringList{MainWindow::kNotAvailable});

    QList<QStringList> seen;
    // The opener copies the program state at the moment of the call, because the window restores
    // it afterwards; the last check below finds dataTable empty again.
    setReportIndicatorsOpener([&seen](QWidget*, const ReportIndicatorsRequest& r) {
        const ProgramState& s = programState();
        seen.append({QString::number(r.reportId), r.caption, QString::number(s.currentUnit),
                     s.dataTable, s.selection});
    });
    w->IndicatorsClick();
    auto single = open(ReportsWindow::Mode::Single);
    single->selectReport(3);
    single->IndicatorsClick();
    // The opener holds a reference to the local list, so it must be unregistered before this
    // function returns.
    setReportIndicatorsOpener({});
    // Same report, different selection: Terrain passes the ids of the incoming reports from
    // statistics, Single the institutions that the report includes.
    EXPECT_EQ(seen, (QList<QStringList>{
                        {"3", "Область - \"дерево\" показателей", "3", "RepData", "1,2"},
                        {"3", "Область - \"дерево\" показателей", "3", "RepData", "4,5,6,7"}}));
    EXPECT_EQ(programState().dataTable, "");
}

TEST_F(ReportsWindowTest, UnloadAndLoadAReportFile)
{
    // Two figures of 2024 and one of 2023. The file must hold two lines, so the other year is not
    // unloaded.
    sql::exec(data,
              "INSERT INTO repdata VALUES (1, 12.5, 2024, ?, 3, 4), (1, 7, 2024, ?, 4, 5), "
              "(1, 9, 2023, ?, 3, 4)",
              {t1000, t1000, t1000});
    auto w = open();
    w->selectReport(1);
    const QString file = home.path("svod");
    prompt.push(file);
    w->UnloadClick();
    // Two prompts were shown: first the file question with its suggested name, then the closing
    // message. The name given has no extension, and ".rpd" is added to it.
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_TRUE(prompt.shown()[0].text.endsWith("/data/Свод А - Годовой - 2024.rpd"))
        << prompt.shown()[0].text.toStdString();
    EXPECT_EQ(prompt.messages(), QStringList{"Данные по Свод А выгружены в файл"});
    EXPECT_EQ(readBytes(file + ".rpd").count('\n'), 2);

    w->selectReport(2);
    prompt.clear();
    prompt.push(file + ".rpd");
    // The figures go to the report selected now, not to the one they were unloaded from: report 2
    // receives the 12.5 and 7 of report 1.
    w->LoadClick();
    EXPECT_EQ(prompt.messages(), QStringList{"Данные по Свод Б загружены из файла"});
    EXPECT_EQ(sql::scalar(data, "SELECT group_concat(data, ';') FROM (SELECT data FROM repdata "
                                "WHERE hospital = 2 ORDER BY data)")
                  .toString(),
              "7.0;12.5");
}

} // namespace
