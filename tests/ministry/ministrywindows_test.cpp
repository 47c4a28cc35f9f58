/*
 * Drives the control matching and ministry export windows through their buttons, against the
 * program state that the fixture opens. Answers to file questions are pushed to the scripted
 * prompt before the click that asks for them, and the messages shown are read back from it
 * afterwards. Clearing the prompt between steps keeps earlier messages out of the next comparison.
 * The last tests take away Links.mdb or some of its tables before the window is built.
 */
#include "ministryfixture.h"

#include "ministry/controlmatchingwindow.h"
#include "ministry/ministryexportwindow.h"
#include "shell/programstate.h"
#include "storage/programhome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace kds;

namespace {

void saveShot(QWidget& w, const QString& name)
{
    // Does nothing unless the variable is set. Pending events are handled first so that the
    // picture shows the finished layout.
    if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QApplication::processEvents();
        w.grab().save(QDir(dir).filePath(name));
    }
}

QStringList texts(const QListWidget* list)
{
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t << list->item(i)->text();
    return t;
}

class MinistryWindows : public test::MinistryFixture {};

TEST_F(MinistryWindows, ImportMatchAndExportFromTheMatchingWindow)
{
    ControlMatchingWindow w(programState());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Сопоставление контролей");
    EXPECT_TRUE(w.kindButton(0)->isChecked());
    EXPECT_TRUE(w.scopeButton(ministry::MatchScope::Table)->isChecked());
    EXPECT_EQ(w.tablePicker()->currentText(),
              "(1000) - Штатные должности и физические лица врачей");

    w.differingBox()->setChecked(true); // before any matching: nothing happens
    EXPECT_EQ(w.oursList()->count(), 0);
    w.differingBox()->setChecked(false);

    // ImportClick takes this as the chosen file, so it has to be queued before the call.
    prompt.push(controlsFile());
    w.ImportClick();
    EXPECT_EQ(prompt.messages(),
              (QStringList{"Пропущено контролей: 1\nФормы без сопоставления (1): 47",
                           "Импорт завершен. Импортировано строк: 14"}));
    prompt.clear();
    w.DescribeClick();
    EXPECT_EQ(prompt.messages(), QStringList{"Обновлено описаний: 15"});

    w.MatchClick();
    // The default choice, kind 0 and table (1000), gives 7 and 13 controls with 2 matches, hence 5
    // and 11 new ones.
    EXPECT_EQ(w.summary()->text(),
              "Результаты сопоставления контролей:\nКонтроли проекта: 7 | Контроли минздрава: 13 | "
              "Совпадающие: 2 | Новые в проекте: 5 | Новые в выгрузке минздрава: 11");
    ASSERT_EQ(w.oursList()->count(), 7);
    EXPECT_EQ(w.oursList()->item(0)->text(), "[ДУБЛИРУЕТСЯ] СТР1 = СТР[2..6] [ГР[3..8]]");
    EXPECT_EQ(w.oursList()->item(0)->background().color(), QColor(224, 255, 224));
    const QListWidgetItem* first = w.oursList()->item(0);
    // The two roles hold the start and length of the cycle within the text: here it begins at
    // index 31 and is 10 characters long.
    EXPECT_EQ(
        first->text().mid(first->data(Qt::UserRole).toInt(), first->data(Qt::UserRole + 1).toInt()),
        "[ГР[3..8]]")
        << "the cycle drawn in bold";
    // Items 0 and 1 are the two duplicates, so this is the first line with another mark.
    EXPECT_EQ(w.oursList()->item(2)->background().color(), QColor(255, 255, 192));
    EXPECT_EQ(w.ministryList()->item(12)->background().color(), QColor(255, 224, 224));
    w.resize(1500, 700);
    saveShot(w, "control-matching.png");
    w.differingBox()->setChecked(true);
    // The two duplicates are hidden without matching again: 7 - 2 = 5.
    EXPECT_EQ(w.oursList()->count(), 5);
    for (const QString& line : texts(w.oursList()))
        EXPECT_FALSE(line.startsWith(ministry::kDuplicated));

    const QString file = home.path("controls_Ф101.kds");
    prompt.clear();
    prompt.push(file);
    w.ExportClick();
    EXPECT_EQ(prompt.messages(), QStringList{"Контроли выгружены в файл " + file});
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(MinistryWindows, TheExportWindowWritesTheChosenReport)
{
    MinistryExportWindow w(programState());
    w.show();
    EXPECT_EQ(w.windowTitle(), "Выгрузка в формате ГВЦ");
    // Stops here if there are fewer sections, because items 1 and 2 are read next.
    ASSERT_EQ(w.sections()->count(), 3);
    EXPECT_EQ(w.sections()->item(1)->text(), "01400 - Сведения о дневных стационарах");
    EXPECT_EQ(w.sections()->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(w.territories()->itemText(1), "450100 - Первый район");
    EXPECT_EQ(w.targets()->currentText(), "Свод по территории области");
    EXPECT_TRUE(w.exportButton()->isEnabled());
    saveShot(w, "ministry-export.png");

    w.territories()->setCurrentIndex(1);
    // Given without an extension, so the window adds .dbf; the name further down already has it
    // and is kept.
    const QString file = home.path("свод");
    prompt.push(file);
    w.ExportClick();
    // The file is proposed in the configuration's data folder, named after the report.
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().first().text,
              QDir(layout::dataDir(programState().baseDir, programState().workingYear))
                  .filePath("Свод по территории области"));
    EXPECT_EQ(prompt.messages(),
              QStringList{"Выгрузка завершена успешно!\nФайл: " + file + ".dbf"});
    // 32 * 56 is 1792 bytes, the 32-byte header and 55 field descriptors of 32 bytes.
    EXPECT_GT(QFileInfo(file + ".dbf").size(), 32 * 56);
    EXPECT_TRUE(w.exportButton()->isVisible());

    w.institutionsButton()->setChecked(true);
    EXPECT_GT(w.targets()->count(), 3);
    // With no section chosen the export still succeeds and writes an empty table: 32 + 1760 + 1 +
    // 1 = 1794 bytes, the last two being the header's terminator and the end-of-file mark.
    w.markAll(false);
    prompt.clear();
    prompt.push(home.path("пусто.dbf"));
    w.ExportClick();
    EXPECT_EQ(prompt.messages(),
              QStringList{"Выгрузка завершена успешно!\nФайл: " + home.path("пусто.dbf")});
    EXPECT_EQ(QFileInfo(home.path("пусто.dbf")).size(), 32 + 55 * 32 + 1 + 1) << "no records";
}

TEST_F(MinistryWindows, WithoutLinksTheExportWindowSaysWhereItLooked)
{
    // Removed before the window exists, since the message comes from its constructor.
    QFile::remove(linksPath());
    MinistryExportWindow w(programState());
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages().first().startsWith("Не найден файл Links.mdb: нет ни "));
    EXPECT_TRUE(prompt.messages().first().contains(linksPath()));
    EXPECT_FALSE(w.exportButton()->isEnabled());
}

} // namespace

namespace {

TEST_F(MinistryWindows, ALinksFileWithoutItsTablesIsNamedWithThem)
{
    changeLinks({"DROP TABLE raz", "DROP TABLE kodif"});
    MinistryExportWindow w(programState());
    // Both tables are named in a single message, together with the path.
    EXPECT_EQ(prompt.messages(), QStringList{"В файле " + linksPath() + " нет таблиц: raz, kodif"});
    EXPECT_EQ(w.sections()->count(), 0);
    EXPECT_FALSE(w.exportButton()->isEnabled());
}

} // namespace
