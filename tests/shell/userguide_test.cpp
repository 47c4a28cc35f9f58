// "Справка" → "Руководство пользователя" and F1 in the windows: the guide opens at the window's
// section, in a browser the tests replace by a recorder.
#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "freshstart.h"
#include "modalhelper.h"
#include "shell/guidesections.h"
#include "shell/mainwindow.h"
#include "shell/newconfiguration.h"
#include "shell/programstate.h"
#include "shell/userguide.h"
#include "storage/database.h"
#include "support/testsupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// A dialog of a class the guide does not describe, as a message box is.
class UndescribedDialog : public QDialog {
public:
    using QDialog::QDialog;
};

// Gives the guide a temporary folder and puts a recorder in place of the browser, so the tests can
// compare the exact URLs that would have been opened.
class UserGuideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        guideFolder = tmp.home().path(QStringLiteral("guide"));
        QDir().mkpath(guideFolder);
        QFile index(QDir(guideFolder).filePath(QStringLiteral("index.html")));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("<html></html>");
        index.close();
        // The first folder holds no index.html, so finding the guide means that the search went on
        // to the second.
        setUserGuideFolders({tmp.base(), guideFolder});
        // The recorder's return value stands for whether the browser started; a test sets
        // browserWorks to false to play a failure. The opener it replaces is kept for TearDown.
        previous = setGuideUrlOpener([this](const QUrl& url) {
            opened << url;
            return browserWorks;
        });
        test::startFresh(tmp, prompt);
    }

    void TearDown() override
    {
        // The recorder captures this fixture, so it must be taken out before the fixture is
        // destroyed.
        setGuideUrlOpener(previous);
        setUserGuideFolders({});
        database::close(database::kMain);
        database::close(database::kData);
    }

    // With an empty anchor the URL carries no section, which is what a window without one should
    // open.
    QUrl expected(const QString& anchor) const
    {
        QUrl url = QUrl::fromLocalFile(QDir(guideFolder).filePath(QStringLiteral("index.html")));
        url.setFragment(anchor);
        return url;
    }

    test::TempHome tmp;
    ScriptedPrompt prompt;
    QString guideFolder;
    QList<QUrl> opened;
    bool browserWorks = true;
    GuideUrlOpener previous;
};

TEST_F(UserGuideTest, MainWindowMenuEntryAndF1OpenTheMainWindowSection)
{
    createEmptyConfiguration(tmp.home(), tmp.base(), 2024, "Тест");
    MainWindow window(programState());
    ASSERT_TRUE(window.start());
    QAction* entry = window.menuBar()->findChild<QAction*>(QStringLiteral("actionUserGuide"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Руководство пользователя");
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::Key_F1));

    entry->trigger();
    // Comparing the whole list shows that one trigger opened the guide exactly once.
    ASSERT_EQ(opened, QList<QUrl>{expected(guideAnchorOf("kds::MainWindow"))});
    EXPECT_EQ(opened.first().fragment(), "главное-окно");

    window.show();
    window.activateWindow();
    // The F1 shortcut of the menu entry reacts only in the active window, so the key is sent after
    // activation is confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(prompt.messages().isEmpty());
}

TEST_F(UserGuideTest, F1InAWindowOpensItsOwnSectionAndInAnUndescribedOneItsOpenersSection)
{
    // Installed on the application, the filter sees keys of all windows, including dialogs that
    // know nothing of the guide. It is taken off again before the checks.
    GuideHelpKey key([this]() -> UserPrompt& { return prompt; });
    qApp->installEventFilter(&key);

    createEmptyConfiguration(tmp.home(), tmp.base(), 2024, "Тест");
    MainWindow window(programState());
    ASSERT_TRUE(window.start());
    // Its class has no section, but its parent is the main window, so the lookup climbs to the
    // parent and gives главное-окно.
    UndescribedDialog message(&window);
    message.show();
    QTest::keyClick(&message, Qt::Key_F1);
    // Without a parent there is nothing to climb to, and the guide opens without a section.
    UndescribedDialog alone;
    alone.show();
    QTest::keyClick(&alone, Qt::Key_F1);
    qApp->removeEventFilter(&key);

    EXPECT_EQ(opened, (QList<QUrl>{expected("главное-окно"), expected({})}));
}

TEST_F(UserGuideTest, EveryWindowClassHasItsOwnAnchor)
{
    QStringList classes;
    // Classes already met are collected in the list, so a class entered twice in the table fails
    // on its second entry.
    for (const GuideSection& s : guideSections()) {
        EXPECT_FALSE(s.anchor.isEmpty()) << s.windowClass.toStdString();
        EXPECT_FALSE(classes.contains(s.windowClass)) << s.windowClass.toStdString();
        classes << s.windowClass;
    }
    EXPECT_EQ(guideAnchorOf("kds::FormsListWindow"), "список-форм-учреждения");
    // A class that is not in the table yields an empty anchor rather than an error.
    EXPECT_EQ(guideAnchorOf("QMessageBox"), QString());
}

TEST_F(UserGuideTest, AMissingGuideSaysWhereItWasLookedFor)
{
    // Neither folder has an index.html; the message must name both, so that the user can see where
    // the guide was expected.
    setUserGuideFolders({tmp.base(), tmp.home().path(QStringLiteral("nowhere"))});
    UndescribedDialog window;
    openUserGuideFor(&window, prompt);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(prompt.messages().size(), 1);
    const QString text = prompt.messages().first();
    EXPECT_TRUE(text.startsWith("Руководство пользователя не найдено")) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(tmp.base()))) << text.toStdString();
    EXPECT_TRUE(text.contains("nowhere")) << text.toStdString();
}

TEST_F(UserGuideTest, ABrowserThatDoesNotStartIsSaid)
{
    browserWorks = false;
    // The same failure takes two forms: openUserGuide throws, while openUserGuideFor catches it
    // and tells the user through the prompt.
    EXPECT_THROW(openUserGuide("главное-окно"), KdsError);
    UndescribedDialog window;
    openUserGuideFor(&window, prompt);
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages().first().contains("нет программы для просмотра HTML"));
}

} // namespace
