/*
 * Drives the administrative structure window in its input mode through presence reports, unloading
 * to files, loading from files and the choice of forms. Each test prepares figures in the database
 * or lines in .kdd files, queues the answers to the coming questions in the scripted prompt, and
 * calls the window's click handler directly. Results are then read from the recorded lists, the
 * prompt's messages, the data table or the files on disk. Answers must be queued before the click,
 * in the order in which the window asks for them.
 */
#include "admfixture.h"

#include "common/textfile.h"
#include "organisation/administrativestructurewindow.h"
#include "organisation/formselectiondialog.h"
#include "organisation/presencereport.h"
#include "storage/programhome.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>

using namespace kds;
using namespace kds::test;

namespace {

// Adds to the region fixture a window opened for data entry and a way to create extra forms.
// Figures and answers can be prepared before or after opening, but a change to the tree's nodes
// belongs before it, since the window shows the tree it was opened with.
class AdmData : public AdmFixture {
protected:
    std::unique_ptr<AdministrativeStructureWindow> open()
    {
        return std::make_unique<AdministrativeStructureWindow>(
            programState(), AdministrativeStructureWindow::Mode::Input);
    }
    // A form with `tables` tables "(1001)", "(1002)", ... each 4 data columns × 2 data rows.
    int addWideForm(const QString& name, int tables, int ind)
    {
        // The id of the new form row is needed as the key of its tables, so it is taken straight
        // after the insert, before another insert can change it.
        const int form = static_cast<int>(sql::lastId(sql::exec(
            main, "INSERT INTO forms (formname, decipher, ind, net) VALUES (?, 'Широкая', ?, 0)",
            {name, ind})));
        // Each table has 5 columns with 1 fixed and 4 rows with 2 fixed, leaving 4 × 2 = 8 data
        // cells. One figure therefore fills 12.5% of it.
        for (int i = 1; i <= tables; ++i)
            sql::exec(main,
                      "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                      "fixrows, floattype, scan) VALUES (?, ?, 'т', 5, 4, 1, 2, 1, 0)",
                      {form, QStringLiteral("(%1)").arg(1000 + i)});
        // The catalogues are held in memory. Without the rebuild, tableIdent would not find the
        // tables just inserted.
        programState().catalogues.rebuild(main);
        return form;
    }
    int tableIdent(const QString& form, const QString& number) const
    {
        return programState().catalogues.tableId(form, number);
    }
};

// One case of the percentage: count filled cells in a table of cols × rows, of which fixcols and
// fixrows are headings and not data.
struct Percentage {
    int count, cols, rows, fixcols, fixrows, expected;
    const char* why;
};

TEST(FillPercentage, RoundsHalvesToEven)
{
    // The base is (cols - fixcols) × (rows - fixrows): 4 × 4 with one fixed each way gives 9
    // cells, and 9 × 1 with one fixed column gives 8. The two halves, 12.5 and 37.5, tell rounding
    // to even from rounding up, which would give 13 for the first. The last case has no data
    // columns and would otherwise divide by zero.
    const Percentage cases[] = {
        {2, 4, 4, 1, 1, 22, "2 of 9 is 22.2"},
        {6, 4, 4, 1, 1, 67, "two thirds are 67%"},
        {1, 9, 1, 1, 0, 12, "12.5 goes to the even 12"},
        {3, 9, 1, 1, 0, 38, "37.5 goes to the even 38"},
        {5, 3, 3, 3, 0, 0, "a table without a data area counts 0%"},
    };
    for (const Percentage& c : cases)
        EXPECT_EQ(presence::fillPercentage(c.count, c.cols, c.rows, c.fixcols, c.fixrows),
                  c.expected)
            << c.why;
}

TEST_F(AdmData, PresenceByBaseListsEveryNodeAndTheFilledTables)
{
    // ЦРБ А: Ф30 (1000) 3 of 8×4 cells = 9%, (2000) 2 of 3×4 = 17%; Ф12 (1000) 1 = 3%.
    addFigure(4, t1000, 3, 4, 1);
    addFigure(4, t1000, 3, 5, 1);
    addFigure(4, t1000, 4, 4, 1);
    addFigure(4, t2000, 3, 4, 1);
    addFigure(4, t2000, 3, 5, 1);
    addFigure(4, t12, 3, 4, 1);
    addFigure(4, 999, 3, 4, 1);         // not in the catalogue
    addFigure(6, t1000, 3, 4, 1, 2023); // another year
    // Node 7 stands beside node 1 at the top level, so the report on node 1 must leave this figure
    // out.
    addFigure(7, t12, 3, 4, 1);

    auto w = open();
    w->tree()->setCurrentItem(w->itemOfId(1));
    w->PresenceByBaseClick();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].caption, "Справка о наличии информации в ЛПУ");
    EXPECT_EQ(lists[0].heading, "Форма\tЗаполнение таблиц");
    EXPECT_TRUE(lists[0].message.startsWith("Тест - 2024 г. - ")) << lists[0].message.toStdString();
    // Nodes without figures are listed by name alone. ЦРБ Б is one of them because its single
    // figure belongs to 2023. The tables of a form share one line, with a tab after the form name.
    EXPECT_EQ(lists[0].lines,
              (QStringList{"Область", "Район А", "ЦРБ А", "Ф30\t(1000) - 9%, (2000) - 17%",
                           "Ф12\t(1000) - 3%", "Поликлиника А", "Район Б", "ЦРБ Б"}));
}

// The wrap: no line longer than 150 characters, every continuation starts again with the form
// name, and every table with figures is there exactly once.
TEST_F(AdmData, PresenceLinesWrapAt150CharactersWithoutLosingATable)
{
    addWideForm("Ф99", 40, 5);
    QStringList expected;
    for (int i = 1; i <= 40; ++i) {
        addFigure(7, tableIdent("Ф99", QStringLiteral("(%1)").arg(1000 + i)), 3, 4, 1);
        expected << QStringLiteral("(%1) - 12%").arg(1000 + i); // 1 of 8 cells: 12.5
    }
    auto w = open();
    w->tree()->setCurrentItem(w->itemOfId(7));
    w->PresenceByBaseClick();
    ASSERT_EQ(lists.size(), 1);
    const QStringList lines = lists[0].lines;
    ASSERT_GT(lines.size(), 3) << "forty pieces do not fit on one line";
    EXPECT_EQ(lines[0], "Госпиталь");
    QStringList pieces;
    for (const QString& line : lines.mid(1)) {
        EXPECT_LE(line.size(), 150) << line.toStdString();
        ASSERT_TRUE(line.startsWith("Ф99\t")) << line.toStdString();
        EXPECT_FALSE(line.endsWith(", ")) << line.toStdString();
        // The form name and the tab take 4 characters. The rest is cut at the separators, so the
        // pieces of all lines joined together must give the expected tables in their order.
        pieces << line.mid(4).split(", ");
    }
    EXPECT_EQ(pieces, expected);
    // The lines are filled as far as the limit allows: one more piece would not have fitted.
    EXPECT_GT(lines[1].size() + QStringLiteral(", (1041) - 12%, ").size(), 150);
}

TEST_F(AdmData, PresenceFromFilesNamesTheInstitutionByTheFileName)
{
    QDir().mkpath(dataDir());
    const QString file = QDir(dataDir()).filePath("ЦРБ Б - Годовой - 2024.kdd");
    // The fields of a line are value, year, form, table, column and row. The institution is not
    // among them, so the report takes it from the file name, up to the first " - ". Two of 32
    // cells are 6.25%, shown as 6%, and the line of 2023 is left out.
    textfile::writeLines(file, {R"x("5","2024","Ф30","(1000)","3","4")x",
                                R"x("5","2024","Ф30","(1000)","3","5")x",
                                R"x("5","2023","Ф12","(1000)","3","4")x"});
    prompt.push(QStringList{file});
    auto w = open();
    w->PresenceByFilesClick();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].lines, (QStringList{"ЦРБ Б", "Ф30\t(1000) - 6%"}));
}

TEST_F(AdmData, GroupUnloadMirrorsTheTreeInFolders)
{
    addFigure(4, t1000, 3, 4, 12.5);
    addFigure(6, t12, 3, 4, 7);
    auto w = open();
    w->tree()->setCurrentItem(w->itemOfId(1));
    // With a group current, the entry for a group is open and the one for a single institution is
    // closed.
    ASSERT_TRUE(w->action("Выгрузить/Группу")->isEnabled());
    EXPECT_FALSE(w->action("Выгрузить/Одно учреждение")->isEnabled());
    w->UnloadGroupClick();
    EXPECT_EQ(prompt.messages(), (QStringList{"Выгрузка закончена"}));

    // A directory iterator promises no order, so the relative paths are sorted before they are
    // compared.
    QStringList files;
    QDirIterator it(dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dataDir()).relativeFilePath(it.next());
    files.sort();
    // Поликлиника А has no figures and still gets its file. Госпиталь lies outside the chosen
    // group and gets none.
    EXPECT_EQ(files, (QStringList{"Область/Район А/Поликлиника А - Годовой - 2024.kdd",
                                  "Область/Район А/ЦРБ А - Годовой - 2024.kdd",
                                  "Область/Район Б/ЦРБ Б - Годовой - 2024.kdd"}));
    EXPECT_EQ(
        textfile::readLines(QDir(dataDir()).filePath("Область/Район Б/ЦРБ Б - Годовой - 2024.kdd")),
        (QStringList{R"x("7","2024","Ф12","(1000)","3","4")x"}));
}

TEST_F(AdmData, GroupLoadFindsInstitutionsByFileNameAndListsTheSkipped)
{
    QDir().mkpath(dataDir());
    const QDir dir(dataDir());
    textfile::writeLines(dir.filePath("ЦРБ А - Годовой - 2024.kdd"),
                         {R"x("3","2024","Ф30","(1000)","3","4")x"});
    // This name differs in case and carries neither the report nor the year, yet it must lead to
    // ЦРБ Б.
    textfile::writeLines(dir.filePath("црб б.kdd"), {R"x("4","2024","Ф12","(1000)","3","5")x"});
    textfile::writeLines(dir.filePath("Неизвестная - Годовой - 2024.kdd"),
                         {R"x("9","2024","Ф12","(1000)","3","5")x"});
    addFigure(6, t1000, 3, 4, 100); // replaced by the load
    prompt.push(QStringList{dir.filePath("ЦРБ А - Годовой - 2024.kdd"), dir.filePath("црб б.kdd"),
                            dir.filePath("Неизвестная - Годовой - 2024.kdd")});
    auto w = open();
    w->LoadGroupClick();

    EXPECT_EQ(sql::scalar(data, "SELECT data FROM data WHERE hospital = 4").toDouble(), 3);
    EXPECT_EQ(sql::scalar(data, "SELECT data FROM data WHERE hospital = 6").toDouble(), 4);
    // The old figure was in Ф30 and the file holds only Ф12. A count of 1 shows that the load
    // clears the institution's other figures of the year too, not just the cells it writes.
    EXPECT_EQ(figureCount(6), 1);
    EXPECT_TRUE(prompt.messages().contains(
        "Учреждение Неизвестная не найдено.\nВоспользуйтесь режимом одиночного "
        "ввода"))
        << prompt.messages().join(" | ").toStdString();
    EXPECT_EQ(prompt.messages().last(), "Подгрузка информации закончена");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].heading, "Пропущенные ЛПУ");
    EXPECT_EQ(lists[0].lines, (QStringList{"Неизвестная\t"}));
}

TEST_F(AdmData, FormSelectionLimitsTheSingleLoad)
{
    QDir().mkpath(dataDir());
    const QString file = QDir(dataDir()).filePath("ЦРБ А.kdd");
    textfile::writeLines(
        file, {R"x("3","2024","Ф30","(1000)","3","4")x", R"x("4","2024","Ф12","(1000)","3","4")x"});
    addFigure(4, t12, 3, 5, 9);
    auto w = open();
    w->setFormSelection(exchange::FormSelection::fromText("Ф30"));
    EXPECT_EQ(w->selectionLabel()->text(), "Ф30");
    EXPECT_TRUE(w->clearChoice()->isEnabled());
    w->clearChoice()->setCurrentIndex(1); // "Выбранные формы": Ф12 figures stay
    w->tree()->setCurrentItem(w->itemOfId(4));
    prompt.push(file);
    w->LoadOneClick();
    EXPECT_EQ(prompt.messages(), (QStringList{"Данные по ЦРБ А загружены из файла"}));
    // The two figures are the 9 that was there in Ф12 and the 3 loaded into Ф30. The file's own
    // Ф12 line lies in another row than the 9, so loading it by mistake would make three.
    EXPECT_EQ(figureCount(4), 2);
    EXPECT_EQ(
        sql::scalar(data, "SELECT data FROM data WHERE hospital = 4 AND \"table\" = ?", {t1000})
            .toDouble(),
        3);
}

TEST_F(AdmData, TheSingleLoadAsksBeforeTakingAnotherInstitutionsFile)
{
    QDir().mkpath(dataDir());
    const QString file = QDir(dataDir()).filePath("ЦРБ Б - Годовой - 2024.kdd");
    textfile::writeLines(file, {R"x("3","2024","Ф30","(1000)","3","4")x"});
    addFigure(4, t12, 3, 5, 9);
    auto w = open();
    w->tree()->setCurrentItem(w->itemOfId(4));
    // The load asks for the file first and then, because the file's name points to ЦРБ Б while ЦРБ
    // А is current, for a confirmation. The answers are queued in that order.
    prompt.push(file);
    prompt.push(false);
    w->LoadOneClick();
    EXPECT_EQ(prompt.questions(),
              QStringList{"Имя файла \"ЦРБ Б - Годовой - 2024.kdd\" указывает на учреждение "
                          "\"ЦРБ Б\", а данные загружаются в \"ЦРБ А\".\nЗагрузить файл в "
                          "\"ЦРБ А\"?"});
    EXPECT_TRUE(prompt.messages().isEmpty());
    // After the refusal the figure that was there before is still the only one.
    EXPECT_EQ(figureCount(4), 1);
    prompt.push(file);
    prompt.push(true);
    w->LoadOneClick();
    EXPECT_EQ(prompt.messages(), (QStringList{"Данные по ЦРБ А загружены из файла"}));
    EXPECT_EQ(
        sql::scalar(data, "SELECT data FROM data WHERE hospital = 4 AND \"table\" = ?", {t1000})
            .toDouble(),
        3);
}

TEST_F(AdmData, GroupLoadListsASharedNameWithItsCandidates)
{
    // Units 4 and 6 now carry the same name, so a file name alone no longer tells which is meant.
    // The rename comes before the window is opened.
    sql::exec(main, "UPDATE administration SET unit = 'ЦРБ А' WHERE id = 6");
    QDir().mkpath(dataDir());
    const QDir dir(dataDir());
    textfile::writeLines(dir.filePath("ЦРБ А - Годовой - 2024.kdd"),
                         {R"x("3","2024","Ф30","(1000)","3","4")x"});
    // The trailing 6 is the unit's code and settles the choice: this file is loaded into unit 6,
    // while the one without a code is skipped and listed with both candidates.
    textfile::writeLines(dir.filePath("ЦРБ А - Годовой - 2024 - 6.kdd"),
                         {R"x("4","2024","Ф30","(1000)","3","4")x"});
    prompt.push(QStringList{dir.filePath("ЦРБ А - Годовой - 2024.kdd"),
                            dir.filePath("ЦРБ А - Годовой - 2024 - 6.kdd")});
    auto w = open();
    w->LoadGroupClick();
    EXPECT_EQ(figureCount(4), 0);
    EXPECT_EQ(sql::scalar(data, "SELECT data FROM data WHERE hospital = 6").toDouble(), 4);
    EXPECT_TRUE(prompt.messages().contains(
        "Учреждений с именем ЦРБ А несколько (коды 4, 6): файл ЦРБ А - Годовой - 2024.kdd не "
        "загружен.\nВоспользуйтесь режимом одиночного ввода"))
        << prompt.messages().join(" | ").toStdString();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].lines, (QStringList{"ЦРБ А (коды 4, 6)\t"}));
}

TEST_F(AdmData, ChoosingFormsSetsTheSelectionAndItsLabel)
{
    auto w = open();
    // The handler has to be set before the click, because ChooseFormsClick does not return until
    // the dialog is closed.
    whenModal([](QWidget* dialog) {
        auto* d = qobject_cast<FormSelectionDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Выбор форм для групповой загрузки");
        ASSERT_GE(d->list()->count(), 2);
        EXPECT_EQ(d->list()->item(1)->text(), "Ф12 - Форма Ф12");
        d->list()->item(1)->setCheckState(Qt::Checked);
        d->accept();
    });
    w->ChooseFormsClick();
    EXPECT_EQ(w->formSelection().forms, (QStringList{"Ф12"}));
    EXPECT_EQ(w->selectionLabel()->text(), "Ф12");
    EXPECT_TRUE(w->clearChoice()->isEnabled());

    // "Выбрать все" means no selection: every form, the label "Все", "Очищать" back to "ЛПУ".
    w->clearChoice()->setCurrentIndex(1);
    // The dialog opens with the earlier choice still ticked. Ticking the box for all forms
    // overrides it, although Ф12 itself is not unticked here.
    whenModal([](QWidget* dialog) {
        auto* d = qobject_cast<FormSelectionDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->list()->item(1)->checkState(), Qt::Checked);
        d->allBox()->setChecked(true);
        d->accept();
    });
    w->ChooseFormsClick();
    EXPECT_FALSE(w->formSelection().isSet());
    EXPECT_EQ(w->selectionLabel()->text(), "Все");
    EXPECT_FALSE(w->clearChoice()->isEnabled());
    EXPECT_EQ(w->clearChoice()->currentIndex(), 0);
}

} // namespace
