/*
 * Drives the form and table editor windows and the document import dialog by calling their
 * handlers directly, without a person at the screen. Modal dialogs go through a replaceable
 * execDialog function, and questions, file choices and messages go through the scripted prompt, so
 * a test queues its answers before the click and reads afterwards what was asked. Results are
 * checked in the list on screen, in the database and in the shared catalogues, which have to agree
 * after each change. The last fixture also needs LibreOffice to make its sample document and skips
 * its tests without it.
 */
#include "structurefixture.h"

#include "office/docxdocument.h"
#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "structure/formdialog.h"
#include "structure/formseditorwindow.h"
#include "structure/tableseditorwindow.h"
#include "structure/tablestructureimportdialog.h"
#include "table/tableeditorwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace kds;

namespace {

// Each line of the list becomes one string with its cells joined by "|", for example "Ф30|Сведения
// Ф30|Нет". Three columns are the default; pass 4 for the table list to include its ID column.
QStringList lines(const QTreeWidget* list, int columns = 3)
{
    QStringList result;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList fields;
        for (int c = 0; c < columns; ++c)
            fields << list->topLevelItem(i)->text(c);
        result << fields.join(u'|');
    }
    return result;
}

// Does nothing unless KDS_SCREENSHOT_DIR is set, so ordinary runs write no pictures. Pending
// events are handled first, so that the layout is up to date when the window is grabbed.
void saveShot(QWidget& w, const QString& name)
{
    if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QApplication::processEvents();
        w.grab().save(QDir(dir).filePath(name));
    }
}

class StructureWindows : public test::StructureFixture {
protected:
    // The base goes first because it opens the configuration that addForm and addTable write to.
    // The catalogues are rebuilt last, since the windows read them and would otherwise not know
    // these forms. Both forms have a table (1000), so t1 and n1 share a number and differ by ident
    // and form.
    void SetUp() override
    {
        StructureFixture::SetUp();
        AdminMode::instance().setOn(true);
        f30 = addForm(QStringLiteral("Ф30"), false, 0);
        t1 = addTable(f30, QStringLiteral("(1000)"));
        t2 = addTable(f30, QStringLiteral("(2000)"));
        f47 = addForm(QStringLiteral("Ф47"), true, 1);
        n1 = addTable(f47, QStringLiteral("(1000)"), 0);
        programState().catalogues.rebuild(main());
    }
    void TearDown() override
    {
        // The mode is one object for the whole program and outlives the test, so it is switched
        // off again for the tests that follow.
        AdminMode::instance().setOn(false);
        StructureFixture::TearDown();
    }
    // Runs the nested dialog with the action instead of showing it modally.
    template <typename Dialog>
    static std::function<int(QDialog&)> answer(std::function<int(Dialog&)> action)
    {
        // Adapts an action on one dialog class to the general signature of execDialog. If the
        // window opens a dialog of another class, the expectation fails and the dialog counts as
        // rejected, so the test goes on without a bad cast.
        return [action](QDialog& d) {
            auto* dialog = dynamic_cast<Dialog*>(&d);
            EXPECT_NE(dialog, nullptr);
            return dialog ? action(*dialog) : int(QDialog::Rejected);
        };
    }
    int f30 = 0, t1 = 0, t2 = 0, f47 = 0, n1 = 0;
};

// Follows one form through adding, editing, a cancelled edit and a move, then opens a new window
// to see what was kept.
TEST_F(StructureWindows, FormsAddedEditedAndReorderedStaySoAfterReopening)
{
    int added = 0;
    {
        // The block destroys this window before the second one is made, so the second cannot take
        // anything over from it.
        FormsEditorWindow w(programState());
        EXPECT_TRUE(w.windowTitle().endsWith(" Отчетные формы"));
        EXPECT_EQ(lines(w.list()), (QStringList{"Ф30|Сведения Ф30|Нет", "Ф47|Сведения Ф47|Да"}));
        EXPECT_EQ(w.currentFormId(), f30) << "the first line is selected";
        EXPECT_FALSE(w.action("Сохранить сортировку")->isVisible());
        // The apostrophe and the quotation marks check that such texts are stored as typed and do
        // not break the statement.
        w.execDialog = answer<FormDialog>([](FormDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Отчетная форма...");
            d.nameEdit()->setText("Ф12'");
            d.decipherEdit()->setText("Сведения: \"о\" числе");
            d.netBox()->setChecked(true);
            return int(QDialog::Accepted);
        });
        w.AddClick();
        added = w.currentFormId();
        EXPECT_EQ(lines(w.list()).last(), "Ф12'|Сведения: \"о\" числе|Да");
        EXPECT_TRUE(programState().catalogues.forms.contains("Ф12' - Сведения: \"о\" числе"))
            << "the other windows see the new form at once";

        w.execDialog = answer<FormDialog>([](FormDialog& d) {
            EXPECT_EQ(d.nameEdit()->text(), "Ф12'");
            EXPECT_TRUE(d.netBox()->isChecked());
            d.nameEdit()->setText("Ф12");
            d.netBox()->setChecked(false);
            return int(QDialog::Accepted);
        });
        w.EditClick();
        // The name is changed in the dialog, but the dialog is rejected, so this text must not
        // appear in the list checked at the end.
        w.execDialog = answer<FormDialog>([](FormDialog& d) {
            d.nameEdit()->setText("отменено");
            return int(QDialog::Rejected);
        });
        w.EditClick();
        // Moves the new form from the last place to the first: Ф30, Ф47, Ф12 becomes Ф12, Ф30,
        // Ф47. The action for saving the order is visible only while a move is unsaved.
        EXPECT_TRUE(w.moveForm(2, 0));
        EXPECT_TRUE(w.action("Сохранить сортировку")->isVisible());
        w.SaveOrderClick();
        EXPECT_FALSE(w.action("Сохранить сортировку")->isVisible());
        EXPECT_EQ(programState().catalogues.formIds.first(), added);
    }
    FormsEditorWindow again(programState());
    EXPECT_EQ(lines(again.list()), (QStringList{"Ф12|Сведения: \"о\" числе|Нет",
                                                "Ф30|Сведения Ф30|Нет", "Ф47|Сведения Ф47|Да"}));
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.shownTexts().join('\n').toStdString();
}

TEST_F(StructureWindows, AddingAndTheDocumentImportAreTheAdministratorsOnly)
{
    AdminMode::instance().setOn(false);
    FormsEditorWindow w(programState());
    w.show();
    EXPECT_FALSE(w.action("Добавить")->isVisible());
    EXPECT_FALSE(w.action("Импортировать из doc")->isVisible());
    EXPECT_TRUE(w.action("Корректировать")->isVisible());
    // The mode is switched while the window is open, and the window has to bring the actions back
    // without being opened again.
    AdminMode::instance().setOn(true);
    EXPECT_TRUE(w.action("Добавить")->isVisible());
    EXPECT_TRUE(w.action("Импортировать из doc")->isVisible());
    saveShot(w, "forms-editor-admin.png");
}

// A document the analysis cannot read: its error, then that nothing was extracted.
TEST_F(StructureWindows, AFailedAnalysisSaysWhyAndThatNothingWasExtracted)
{
    // The blank document is a valid file with no table in it, so it fails at a later step than the
    // file that does not exist.
    const QString blank = home.path("blank.docx");
    DocxDocument::createBlank().saveAs(blank);
    const struct {
        QString file;
        QString error;
    } cases[] = {
        {home.path("missing.docx"), "Файл не найден: " + home.path("missing.docx")},
        {blank, "В документе нет таблицы с номером 1"},
    };
    TableStructureImportDialog d(programState(), f30);
    for (const auto& c : cases) {
        // The same dialog is used for both cases, so the messages of the first have to be cleared
        // before the second is checked.
        prompt.clear();
        d.fileEdit()->setText(c.file);
        d.identEdit()->setText(QString::number(t1));
        d.docTableEdit()->setText("1");
        d.fixColsEdit()->setText("1");
        d.fixRowsEdit()->setText("1");
        d.ImportClick();
        EXPECT_EQ(prompt.messages(),
                  (QStringList{"Ошибка при анализе структуры таблицы: Ошибка при извлечении "
                               "структуры таблицы: "
                                   + c.error,
                               "Не удалось извлечь структуру таблицы из документа!"}));
    }
    // The one title that addTable gave the table is still there, so a failed analysis did not
    // clear the old layout.
    EXPECT_EQ(count(main(), "titles", t1), 1);
}

// The same click is made twice, first answered no and then yes, so what is missing at the end is
// known to be the effect of the answer.
TEST_F(StructureWindows, DeletingAFormAsksAndTakesItsTables)
{
    FormsEditorWindow w(programState());
    ASSERT_TRUE(w.selectForm(f47));
    prompt.push(false);
    w.DeleteClick();
    EXPECT_EQ(prompt.questions(),
              QStringList{"Вы действительно хотите удалить всю информацию по форме Ф47"});
    EXPECT_EQ(formCount(f47), 1);
    EXPECT_EQ(w.list()->topLevelItemCount(), 2);
    prompt.push(true);
    w.DeleteClick();
    EXPECT_EQ(formCount(f47), 0);
    EXPECT_EQ(count(main(), "tables", n1), 0);
    EXPECT_EQ(count(data(), "data", n1), 0);
    EXPECT_EQ(lines(w.list()), QStringList{"Ф30|Сведения Ф30|Нет"});
    // The deleted line was the selected one; the selection moves to the form that is left.
    EXPECT_EQ(w.currentFormId(), f30);
    EXPECT_FALSE(programState().catalogues.formIds.contains(f47));
}

TEST_F(StructureWindows, ANetworkTableIsBuiltByGraphsAfterAnEditAndReopening)
{
    FormsEditorWindow forms(programState());
    ASSERT_TRUE(forms.selectForm(f47));
    // The checks run inside TablesClick, while the tables window is open. That is why the lambda
    // may capture the locals by reference.
    forms.execDialog = answer<TablesEditorWindow>([&](TablesEditorWindow& w) {
        EXPECT_EQ(w.windowTitle(), "Таблицы: Ф47 - Сведения Ф47");
        EXPECT_FALSE(w.list()->isColumnHidden(3)) << "ID in the administrative mode";
        EXPECT_EQ(lines(w.list(), 4),
                  QStringList{"(1000)|Таблица (1000)|Нет|" + QString::number(n1)});
        // A child widget counts as visible only when its window is shown, so the panel checks
        // below would fail without this.
        w.show();
        w.EditClick();
        EXPECT_TRUE(w.panel()->isVisible());
        EXPECT_TRUE(w.scanBox()->isVisible());
        // The table was made with scan 0, which is shown as building by rows. The OK button stays
        // hidden until something in the panel is changed.
        EXPECT_TRUE(w.byRows()->isChecked());
        EXPECT_FALSE(w.okButton()->isVisible());
        w.byColumns()->setChecked(true);
        EXPECT_TRUE(w.okButton()->isVisible());
        w.OkClick();
        EXPECT_FALSE(w.panel()->isVisible());
        return int(QDialog::Accepted);
    });
    forms.TablesClick();
    EXPECT_EQ(sql::scalar(main(), "SELECT scan FROM tables WHERE ident = ?", {n1}).toInt(), 1);
    // The form is read from the database again, so the checked button shows the stored value 1 and
    // not what was left in the first window.
    TablesEditorWindow again(programState(), structure::formById(main(), f47));
    again.show();
    again.EditClick();
    EXPECT_TRUE(again.byColumns()->isChecked());
    // The catalogues have to be refreshed by the edit too. The row is looked up by ident, because
    // the number (1000) occurs in both forms.
    EXPECT_EQ(programState().catalogues.tableMatrix.at(
                  programState().catalogues.tableIndexOfIdent(n1))[Catalogues::Scan],
              1);
}

TEST_F(StructureWindows, AnOrdinaryTableKeepsItsStoredScanAndAsksBeforeLosingChanges)
{
    // Form Ф30 is not a network form, so its tables do not show the scan choice. A value of 1 is
    // stored here to see that saving the panel does not reset a setting the user could not see.
    sql::exec(main(), "UPDATE tables SET scan = 1 WHERE ident = ?", {t1});
    AdminMode::instance().setOn(false);
    TablesEditorWindow w(programState(), structure::formById(main(), f30));
    w.show();
    EXPECT_TRUE(w.list()->isColumnHidden(3));
    w.EditClick();
    EXPECT_FALSE(w.scanBox()->isVisible());
    w.nameEdit()->setText("Коечный фонд");
    // QLineEdit emits textEdited only for typing and not for setText, so the test sends the signal
    // itself to make the change count as one by the user.
    emit w.nameEdit()->textEdited("Коечный фонд");
    w.floatBox()->setChecked(true);
    saveShot(w, "tables-editor.png");
    // Answering no closes the panel and drops the changes, so the name in the database stays the
    // old one.
    prompt.push(false);
    w.leavePanel();
    EXPECT_EQ(prompt.questions(), QStringList{"Сохранить изменения?"});
    EXPECT_FALSE(w.panel()->isVisible());
    EXPECT_EQ(sql::scalar(main(), "SELECT name FROM tables WHERE ident = ?", {t1}).toString(),
              "Таблица (1000)");

    w.EditClick();
    w.numberEdit()->setText("(2000)"); // a number the form has already is accepted
    emit w.numberEdit()->textEdited("(2000)");
    w.floatBox()->setChecked(true);
    prompt.push(true);
    w.leavePanel();
    QSqlQuery q =
        sql::exec(main(), "SELECT tablen, floattype, scan FROM tables WHERE ident = ?", {t1});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "(2000)");
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toInt(), 1) << "the stored scan stays";
    // The number and the float flag are the new ones, while the name is still the old one: the
    // edit dropped earlier did not come back with this save.
    EXPECT_TRUE(lines(w.list()).contains("(2000)|Таблица (1000)|Да"));

    // Esc in the panel closes the panel, not the window.
    w.EditClick();
    w.numberEdit()->setFocus();
    // Lets the focus change take effect first, since the test is about Esc pressed inside the
    // panel.
    QApplication::processEvents();
    w.reject();
    EXPECT_FALSE(w.panel()->isVisible());
    EXPECT_TRUE(w.isVisible());
    w.EditClick();
    w.numberEdit()->setFocus();
    QApplication::processEvents();
    w.action("Выход")->trigger();
    EXPECT_FALSE(w.isVisible()) << "\"Выход\" closes the window from the panel too";
}

// Deleting has to clear the layout, the rules and the figures along with the table itself, because
// they refer to it by ident and would be left behind.
TEST_F(StructureWindows, DeletingATableAsksAndTakesItsRulesLayoutAndFigures)
{
    TablesEditorWindow w(programState(), structure::formById(main(), f30));
    ASSERT_TRUE(w.selectTable(t2));
    prompt.push(false);
    w.DeleteClick();
    EXPECT_EQ(count(main(), "tables", t2), 1);
    prompt.push(true);
    w.DeleteClick();
    EXPECT_EQ(prompt.questions(),
              (QStringList{"Удалить таблицу (2000)?", "Удалить таблицу (2000)?"}));
    for (const char* t : {"tables", "rows", "columns", "titles", "conditions"})
        EXPECT_EQ(count(main(), t, t2), 0) << t;
    EXPECT_EQ(count(data(), "repdata", t2), 0);
    EXPECT_EQ(w.list()->topLevelItemCount(), 1);
    // The catalogues answer -1 for an ident they do not know, so the deletion has reached them as
    // well.
    EXPECT_EQ(programState().catalogues.tableIndexOfIdent(t2), -1);
}

// Table (3000) is added after the export, so it is the one table the file lacks and the one the
// question has to name.
TEST_F(StructureWindows, FormFilesFromTheWindowAskAboutTablesTheFileLacks)
{
    FormsEditorWindow w(programState());
    const QString file = home.path("Ф30.frs");
    prompt.push(file);
    w.ExportClick();
    EXPECT_EQ(prompt.messages(), QStringList{"Готово"});
    ASSERT_TRUE(QFileInfo::exists(file));

    const int extra = addTable(f30, QStringLiteral("(3000)"));
    // No has to come before yes: the first round keeps the extra table, which the second then
    // deletes.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        prompt.clear();
        // The answers are taken in the order they are queued: first the file to import, then the
        // reply about the missing table.
        prompt.push(file);
        prompt.push(yes);
        w.ImportClick();
        ASSERT_EQ(prompt.questions().size(), 1);
        EXPECT_EQ(prompt.questions().first(),
                  "Следующие таблицы отсутствуют в импорте:\r\n  - (3000)\r\n\r\nУдалить эти "
                  "таблицы сейчас? (Вы можете удалить их позже вручную)");
        EXPECT_EQ(prompt.messages(), QStringList{"Готово"});
        EXPECT_EQ(count(main(), "tables", extra), yes ? 0 : 1);
        EXPECT_EQ(count(data(), "data", extra), yes ? 0 : 1);
        EXPECT_EQ(count(main(), "conditions", t1), 1) << "the imported tables keep their rules";
    }
    // Importing a form that exists updates its line and does not add a second one.
    EXPECT_EQ(w.list()->topLevelItemCount(), 2);

    // A file of a form the year does not have adds a line.
    QByteArray bytes = test::readBytes(file);
    // Replaces everything before the first "#", which is the name of the form. The new name is
    // plain ASCII, so it needs no conversion to the file's code page, and the rest of the file
    // stays as exported.
    bytes.replace(0, bytes.indexOf('#'), QByteArray("F99"));
    test::writeBytes(home.path("F99.frs"), bytes);
    prompt.clear();
    prompt.push(home.path("F99.frs"));
    w.ImportClick();
    EXPECT_EQ(lines(w.list()).last(), "F99|Сведения Ф30|Нет");
    EXPECT_EQ(w.list()->currentItem()->text(0), "F99");
    EXPECT_TRUE(programState().catalogues.formIds.contains(w.currentFormId()));
}

// Writes the sample document and converts it to doc once for the suite; the tests share the result
// and only read it. When the converter is not available s_dir stays null, and SetUp takes that as
// the sign to skip.
class StructureImportWindow : public StructureWindows {
protected:
    static void SetUpTestSuite()
    {
        if (!OfficeConverter().isAvailable())
            return;
        s_dir = new QTemporaryDir;
        const QString odt = s_dir->filePath(QStringLiteral("form.odt"));
        test::writeFormOdt(odt);
        s_doc = OfficeConverter().convert(odt, QStringLiteral("doc"), s_dir->path());
    }
    static void TearDownTestSuite()
    {
        // Destroying the object removes the folder with both documents in it.
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_dir)
            GTEST_SKIP() << "LibreOffice is not installed";
        StructureWindows::SetUp();
    }
    static void fill(TableStructureImportDialog& d, const QString& file, int ident,
                     const QString& docTable, const QString& join, const QString& fixCols,
                     const QString& fixRows)
    {
        d.fileEdit()->setText(file);
        // An ident of 0 leaves the field empty, which is how the checks below produce a missing
        // table number.
        d.identEdit()->setText(ident ? QString::number(ident) : QString());
        d.docTableEdit()->setText(docTable);
        d.joinEdit()->setText(join);
        d.fixColsEdit()->setText(fixCols);
        d.fixRowsEdit()->setText(fixRows);
    }
    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_doc;
};

// Each case spoils one input, and the dialog must show one message, put the focus on that field
// and analyse nothing.
TEST_F(StructureImportWindow, ChecksComeFirstAndFocusTheirField)
{
    TableStructureImportDialog d(programState(), f30);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Анализ структуры таблицы");
    // The last two cases differ in kind: n1 exists but belongs to Ф47, so the message names the
    // form, while 999 does not exist at all. The getter of the field that should get the focus is
    // kept as a member function pointer.
    const struct {
        QString file, docTable, join, fixCols;
        int ident;
        QString message;
        QLineEdit* (TableStructureImportDialog::*field)() const;
    } cases[] = {
        {"", "1", "", "2", t1, "Выберите файл для анализа!", &TableStructureImportDialog::fileEdit},
        {s_doc, "1", "", "2", 0, "Введите номер таблицы в БД!",
         &TableStructureImportDialog::identEdit},
        {s_doc, "", "", "2", t1, "Введите номер таблицы в документе!",
         &TableStructureImportDialog::docTableEdit},
        {s_doc, "1", "x", "2", t1, "Поля с номерами должны содержать только числа!",
         &TableStructureImportDialog::joinEdit},
        {s_doc, "1", "", "два", t1, "Поля с номерами должны содержать только числа!",
         &TableStructureImportDialog::fixColsEdit},
        {s_doc, "1", "", "2", n1, QStringLiteral("Таблица %1 не найдена в форме Ф30!").arg(n1),
         &TableStructureImportDialog::identEdit},
        {s_doc, "1", "", "2", 999, "Таблица 999 не найдена!",
         &TableStructureImportDialog::identEdit},
    };
    for (const auto& c : cases) {
        prompt.clear();
        fill(d, c.file, c.ident, c.docTable, c.join, c.fixCols, "4");
        d.ImportClick();
        EXPECT_EQ(prompt.messages(), QStringList{c.message});
        EXPECT_EQ(d.focusWidget(), (d.*c.field)()) << c.message.toStdString();
        EXPECT_FALSE(d.preview()->isVisible());
    }
    EXPECT_EQ(count(main(), "titles", t1), 1);
}

// Joins table 2 of the document to table 1, declines the import once, accepts it, and then opens
// the stored result in the table editor.
TEST_F(StructureImportWindow, TheJoinedGridIsPreviewedAskedAboutAndShownByTheTableEditor)
{
    FormsEditorWindow forms(programState());
    ASSERT_TRUE(forms.selectForm(f30));
    // Counts the runs of the dialog. If it never opened, none of the checks inside the lambda
    // would run and the test would pass without them.
    int round = 0;
    forms.execDialog = answer<TableStructureImportDialog>([&](TableStructureImportDialog& d) {
        fill(d, s_doc, t1, "1", "2", "2", "4");
        d.show();
        prompt.push(false);
        d.ImportClick(); // answered No: the preview stays, nothing is stored
        ++round;
        const QTableWidget* p = d.preview();
        EXPECT_TRUE(p->isVisible());
        // Five rows are the 4 of the header and 1 of data. Seven columns are the 5 of table 1 and
        // 2 of table 2, whose first two are the same fixed columns and are not repeated.
        EXPECT_EQ(p->rowCount(), 5);
        EXPECT_EQ(p->columnCount(), 7);
        EXPECT_EQ(p->item(0, 2)->text(), "Число коек");
        EXPECT_EQ(p->columnSpan(0, 2), 3);
        EXPECT_EQ(p->item(0, 5)->text(), "Из них");
        EXPECT_EQ(p->columnSpan(0, 5), 2);
        EXPECT_EQ(p->rowSpan(0, 0), 4);
        // The two paragraphs of this cell are kept as two lines.
        EXPECT_EQ(p->item(2, 4)->text(), "сельских\nрайонов");
        EXPECT_EQ(p->item(0, 0)->text(), "Наименование: показателя");
        saveShot(d, "import-preview.png");
        // The preview alone stores nothing: the table still has the single title it started with.
        EXPECT_EQ(count(main(), "titles", t1), 1);
        EXPECT_EQ(prompt.questions(),
                  QStringList{QStringLiteral("Структура таблицы (1000) формы Ф30 (ID %1) будет "
                                             "заменена структурой из документа: ее графы, строки "
                                             "и заголовки будут удалены.\r\nПродолжить?")
                                  .arg(t1)});
        // Clears the first round, so that the messages checked after the dialog come from the
        // accepted import alone.
        prompt.clear();
        prompt.push(true);
        d.ImportClick();
        return d.result();
    });
    forms.ImportDocClick();
    EXPECT_EQ(round, 1);
    const QStringList messages = prompt.messages();
    // Has to stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(messages.size(), 3) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith("Структура таблицы:\r\nСтрока 1(1), Столбец 1(1): "
                                       "\"Наименование: показателя\"\r\n"));
    EXPECT_TRUE(messages[0].contains("Размер таблицы: 5 строк, 7 столбцов\r\nНайдено заголовков: 17"
                                     "\r\nСтруктура таблицы обновлена в базе данных!"));
    EXPECT_EQ(messages[1],
              QStringLiteral("Анализ структуры таблицы выполнен успешно!\r\nФайл: %1\r\n"
                             "Номер таблицы в БД: %2\r\nНомер таблицы в документе: 1\r\n"
                             "Фиксированные столбцы: 2\r\nФиксированные строки: 4")
                  .arg(QDir::toNativeSeparators(s_doc))
                  .arg(t1));
    EXPECT_EQ(messages[2], "Форма успешно импортирована!");
    // The number of titles stored agrees with the 17 that the message reports.
    EXPECT_EQ(count(main(), "titles", t1), 17);

    // The table editor draws the header as it was merged in the document.
    TableEditorWindow editor;
    editor.prepareTable(f30, t1);
    editor.resize(1100, 360);
    editor.show();
    QApplication::processEvents();
    const TableLayout& layout = editor.tableLayout();
    EXPECT_EQ(layout.table.colcount, 7);
    // The data columns are the seven columns less the two fixed ones.
    EXPECT_EQ(layout.dataColumns(), 5);
    QStringList header;
    // Takes the header boxes that begin in the first row. Spans count from 1 here and from 0 in
    // the preview, so the cell at column 2 with span 3 becomes 3-5, and the one at column 5 with
    // span 2 becomes 6-7.
    for (const TitleBox& box : layout.boxes)
        if (box.block == TitleBlock::Header && box.title.row == 1)
            header << QStringLiteral("%1:%2-%3")
                          .arg(box.title.text)
                          .arg(box.spanFirst)
                          .arg(box.spanLast);
    EXPECT_EQ(header, (QStringList{"Число коек:3-5", "Из них:6-7"}));
    saveShot(editor, "imported-table.png");
}

} // namespace
