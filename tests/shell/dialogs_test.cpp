/*
 * Drives real modal dialogs and checks what their callers get back: answers, list indexes, file
 * choices, form values, a progress gauge and translated button texts. A modal call does not return
 * until its dialog is closed, so a test hands a handler to test::whenModal first and then makes
 * the call. The handler inspects the dialog, presses a button, and copies out through references
 * whatever must be checked later. The default locale and installed translators belong to the whole
 * process, so the tests that touch them also check or undo the change.
 */
#include "common/dialogprompt.h"
#include "common/progresswindow.h"
#include "common/scriptedprompt.h"
#include "modalhelper.h"
#include "shell/qttranslations.h"
#include "shell/reportleveldialog.h"

#include <QCheckBox>
#include <QDir>
#include <QLocale>
#include <functional>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace kds;

TEST(DialogPrompt, QuestionsAnswerWithTheButtonPressed)
{
    DialogPrompt prompt;
    struct Case {
        const char* button;
        bool expected;
    };
    // The case is captured by value and the text by reference: the box is gone once question()
    // returns, so its text is copied before the click.
    for (const Case c : {Case{"Да", true}, Case{"Нет", false}}) {
        QString text;
        test::whenModal([&text, c](QWidget* box) {
            text = qobject_cast<QMessageBox*>(box)->text();
            test::buttonWithText(box, c.button)->click();
        });
        EXPECT_EQ(prompt.question("Удалить?", "Вопрос"), c.expected) << c.button;
        EXPECT_EQ(text, "Удалить?");
    }
    test::whenModal([](QWidget* box) { test::buttonWithText(box, "Отмена")->click(); });
    EXPECT_EQ(prompt.questionWithCancel("Сохранить?"), UserPrompt::Answer::Cancel);
}

TEST(DialogPrompt, ACautiousQuestionDefaultsToNo)
{
    DialogPrompt prompt;
    QString defaultButton;
    test::whenModal([&defaultButton](QWidget* box) {
        auto* messageBox = qobject_cast<QMessageBox*>(box);
        defaultButton = messageBox->defaultButton()->text();
        messageBox->defaultButton()->click();
    });
    EXPECT_FALSE(prompt.questionDefaultNo("Загрузить?"));
    EXPECT_EQ(defaultButton, "Нет");
    // With no answer queued, the scripted prompt also falls back to false and still records the
    // question, so it agrees with the real dialog's default.
    ScriptedPrompt unanswered;
    EXPECT_FALSE(unanswered.questionDefaultNo("Загрузить?"));
    EXPECT_EQ(unanswered.questions(), QStringList{"Загрузить?"});
}

TEST(DialogPrompt, FileDialogsNameFileTypesInRussianAndLeaveTheCLocale)
{
    DialogPrompt prompt;
    // Starting from the C locale gives the last check in the loop a known value to return to after
    // a dialog has switched to Russian.
    QLocale::setDefault(QLocale::c());
    const std::function<std::optional<QString>()> dialogs[] = {
        [&] { return prompt.openFile("Открыть", QDir::tempPath(), "Все (*)"); },
        [&] { return prompt.saveFile("Сохранить", QDir::tempPath(), "Все (*)"); },
        [&] { return prompt.chooseDirectory("Папка", QDir::tempPath()); },
    };
    for (const auto& dialog : dialogs) {
        QLocale::Language during = QLocale::AnyLanguage;
        // The language is sampled while the dialog is open, because the switch is undone by the
        // time the call returns.
        test::whenModal([&during](QWidget* box) {
            during = QLocale().language();
            qobject_cast<QDialog*>(box)->reject();
        });
        // A rejected dialog gives an empty optional, which converts to false.
        EXPECT_FALSE(dialog());
        EXPECT_EQ(during, QLocale::Russian);
        EXPECT_EQ(QLocale().language(), QLocale::C) << "numbers elsewhere keep \".\"";
    }
}

TEST(DialogPrompt, ChooseItemGivesTheIndexOrNothing)
{
    DialogPrompt prompt;
    test::whenModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Выберите отчетный год");
        auto* list = dialog->findChild<QListWidget*>();
        // Rows count from zero, so row 1 is "2024" and the expected result is 1. Cancelling gives
        // nullopt, which stays distinct from choosing row 0.
        list->setCurrentRow(1);
        test::buttonWithText(dialog, "OK")->click();
    });
    EXPECT_EQ(prompt.chooseItem("Выберите отчетный год", {"2023", "2024"}), 1);
    test::whenModal([](QWidget* dialog) { test::buttonWithText(dialog, "Отмена")->click(); });
    EXPECT_EQ(prompt.chooseItem("Выберите отчетный год", {"2023"}), std::nullopt);
}

TEST(ReportLevelDialogTest, SharedWithTheSummaryReportsWithItsCheckBox)
{
    test::whenModal([](QWidget* dialog) {
        auto* form = qobject_cast<ReportLevelDialog*>(dialog);
        EXPECT_FALSE(form->f47Box()->isHidden());
        // The spaces around the name are deliberate: the result must come back trimmed, with the
        // inner spaces kept.
        form->nameEdit()->setText("  Свод по району  ");
        form->f47Box()->setChecked(true);
        form->okButton()->click();
    });
    const auto result = ReportLevelDialog::ask(nullptr, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name, "Свод по району");
    EXPECT_TRUE(result->includeInF47);

    test::whenModal([](QWidget* dialog) {
        qobject_cast<ReportLevelDialog*>(dialog)->nameEdit()->setText("x");
        test::buttonWithText(dialog, "Отказ")->click();
    });
    EXPECT_FALSE(ReportLevelDialog::ask(nullptr));
}

TEST(ProgressWindowTest, ShowsTextAndGauge)
{
    ProgressWindow progress(nullptr, "Проверка таблиц на расхождения...");
    EXPECT_EQ(progress.windowTitle(), "Выполнение операции...");
    progress.show();
    progress.step("Обработка таблицы: (1000) (2 из 4)", 2, 4);
    EXPECT_EQ(progress.text(), "Обработка таблицы: (1000) (2 из 4)");
    EXPECT_EQ(progress.value(), 2);
    // A position past the total is clamped: 9 of 4 leaves the gauge at 4.
    progress.setProgress(9, 4);
    EXPECT_EQ(progress.value(), 4) << "never beyond the end";
}

// Qt's own buttons and dialogs speak Russian once the program has installed Qt's translations.
TEST(QtTranslations, StandardButtonsSpeakRussian)
{
    // This box is built before the translator is installed, so its text is the untranslated
    // reference that the last comparison needs.
    QDialogButtonBox before(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    const QString english = before.button(QDialogButtonBox::Cancel)->text();
    QTranslator* translator = installQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n (qtbase_ru.qm) is not installed";
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Отмена");
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), "Открыть");
    EXPECT_NE(english, "Отмена");
    // The test owns the translator. Taking it out of the application and deleting it keeps Russian
    // texts from leaking into later tests in the same process.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
