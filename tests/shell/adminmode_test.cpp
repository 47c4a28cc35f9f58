/*
 * Checks how administrator mode is switched on and off and what that does to the menus of
 * registered windows and to the main window's entries. The mode is a single object shared by the
 * whole process, so the fixture turns it off before and after each test. Most tests supply the
 * password through a callback; one opens the real dialog with the main window's shortcut and
 * answers it from a function run while the dialog is modal. The prompt records its messages, which
 * tell a wrong password, a cancelled dialog and a real switch apart. A last test measures the
 * password dialog's label at two font sizes.
 */
#include "common/scriptedprompt.h"
#include "modalhelper.h"
#include "shell/adminmode.h"
#include "shell/mainwidgets.h"
#include "shell/mainwindow.h"
#include "shell/newconfiguration.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// A window with an ordinary menu holding one administrator-only entry (in a sub-menu) and one
// ordinary entry, and an administrators' menu of its own.
struct AdminWindow {
    explicit AdminWindow(const QString& adminText)
    {
        window.resize(300, 200);
        QMenu* table = window.menuBar()->addMenu("Таблица");
        QMenu* tools = table->addMenu("Сервис");
        adminItem = tools->addAction(adminText);
        // The mark is set before the window is registered, so registering alone is enough to hide
        // the action. It sits in a sub-menu, which means the search for marked actions has to go
        // below the first level.
        AdminMode::markAdminOnly(adminItem);
        plainItem = table->addAction("Печать");
        adminBar = new QMenuBar(&window);
        // The object name is what identifies this second menu bar as the administrators' own. It
        // has to be set before registration, since the first test expects the bar to be hidden
        // straight after it.
        adminBar->setObjectName(AdminMode::kAdminMenuName);
        adminBar->addAction("Отладка");
    }
    QMainWindow window;
    QAction* adminItem = nullptr;
    QAction* plainItem = nullptr;
    QMenuBar* adminBar = nullptr;
};

// Ctrl+Shift+G on the main window, made active first (a closed dialog leaves no active window
// on the offscreen platform).
void pressAdminKeys(QWidget& window)
{
    window.activateWindow();
    // A failed ASSERT returns from this helper alone: the key press is skipped, but the calling
    // test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
}

class AdminModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programState().home = tmp.home();
        programState().prompt = &prompt;
        AdminMode::instance().setOn(false);
    }
    void TearDown() override { AdminMode::instance().setOn(false); }

    // Returns the state the mode ends in: true once it is on, false after switching off and also
    // after a refused password. The callback stands in for the dialog.
    bool toggleWith(const QString& password)
    {
        return AdminMode::instance().toggle(prompt, [password] { return password; });
    }

    test::TempHome tmp;
    ScriptedPrompt prompt;
};

TEST_F(AdminModeTest, MarksFlipOnEachShowingAndFollowNewlyRegisteredWindows)
{
    AdminWindow first("Формулы");
    AdminMode::instance().registerWindow(&first.window);
    EXPECT_FALSE(first.adminItem->isVisible());
    EXPECT_TRUE(first.adminBar->isHidden());

    EXPECT_TRUE(toggleWith("zvezdochka"));
    EXPECT_TRUE(first.adminItem->isVisible());
    EXPECT_EQ(first.adminItem->text(), "Формулы*");
    EXPECT_FALSE(first.adminBar->isHidden());
    EXPECT_EQ(first.plainItem->text(), "Печать");

    // Switching off needs no password, so the text passed here has no effect on the result.
    EXPECT_FALSE(toggleWith("never asked"));
    EXPECT_FALSE(first.adminItem->isVisible());
    EXPECT_EQ(first.adminItem->text(), "Формулы*") << "hiding leaves the caption";
    EXPECT_TRUE(first.adminBar->isHidden());

    EXPECT_TRUE(toggleWith("zvezdochka"));
    EXPECT_EQ(first.adminItem->text(), "Формулы") << "showing again takes the mark off";
    EXPECT_EQ(prompt.messages(),
              (QStringList{AdminMode::kOnMessage, AdminMode::kOffMessage, AdminMode::kOnMessage}));

    // A window registered while the mode is on: every registered window is shown again.
    AdminWindow second("Разрезать");
    // Registering while the mode is on shows every window again, and each showing flips the star.
    // The first window has been shown twice, so its star was off and comes back; the second is
    // shown for the first time and gains one.
    AdminMode::instance().registerWindow(&second.window);
    EXPECT_EQ(second.adminItem->text(), "Разрезать*");
    EXPECT_EQ(first.adminItem->text(), "Формулы*");
    EXPECT_TRUE(second.adminItem->isVisible());
    EXPECT_EQ(first.plainItem->text(), "Печать");
    EXPECT_EQ(AdminMode::instance().windows().size(), 2);
}

TEST_F(AdminModeTest, DestroyedWindowsLeaveTheRegistry)
{
    // Held by pointer so that the window can be destroyed in the middle of the test while the
    // registry lives on.
    auto window = std::make_unique<AdminWindow>("Группировать");
    AdminMode::instance().registerWindow(&window->window);
    ASSERT_TRUE(AdminMode::instance().windows().contains(&window->window));
    // The registry has to drop the window by itself at this point. A pointer left behind would be
    // used by the switch below.
    window.reset();
    EXPECT_TRUE(AdminMode::instance().windows().isEmpty());
    AdminMode::instance().setOn(true); // nothing left to touch
}

TEST_F(AdminModeTest, WrongPasswordLeavesTheModeOff)
{
    AdminWindow window("Контрольная сумма");
    AdminMode::instance().registerWindow(&window.window);
    // The three attempts differ in case, are empty or have one character too many, so the
    // comparison must be exact. Clearing the prompt each time leaves just the message of the
    // current attempt to compare.
    for (const char* wrong : {"Zvezdochka", "", "zvezdochka1"}) {
        prompt.clear();
        EXPECT_FALSE(toggleWith(wrong)) << wrong;
        EXPECT_EQ(prompt.messages(), QStringList{AdminMode::kWrongPassword});
        EXPECT_FALSE(programState().adminMode);
        EXPECT_EQ(window.adminItem->text(), "Контрольная сумма");
    }
    // A cancelled dialog says nothing.
    prompt.clear();
    // No value means the dialog was cancelled. An empty string is different: it counts as a wrong
    // password, as the loop above shows.
    EXPECT_FALSE(AdminMode::instance().toggle(prompt, [] { return std::nullopt; }));
    EXPECT_TRUE(prompt.messages().isEmpty());
}

TEST_F(AdminModeTest, PasswordDialogThroughTheMainWindowShortcut)
{
    // The configuration has to exist before the main window starts, because start is expected to
    // succeed on it.
    createEmptyConfiguration(tmp.home(), tmp.base(), 2024, "Тест");
    MainWindow main(programState());
    ASSERT_TRUE(main.start());
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    // Shows that the function below really ran. Without this flag, a dialog that failed to open
    // would skip all the checks inside it unnoticed.
    bool seen = false;
    // Has to be arranged before the keys are pressed: the modal dialog runs its own event loop, so
    // the key press doesn't return until something closes the dialog.
    test::whenModal(
        [](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Вход в административный режим");
            // 350 wide unless the label's text needs more.
            EXPECT_EQ(dialog->height(), 200);
            EXPECT_GE(dialog->width(), 350);
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            EXPECT_EQ(edit->geometry(), QRect(20, 50, 310, 24));
            QAbstractButton* ok = test::buttonWithText(dialog, "OK");
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->geometry(), QRect(150, 100, 75, 25));
            EXPECT_EQ(test::buttonWithText(dialog, "Отмена")->geometry(), QRect(240, 100, 75, 25));
            edit->setText("wrongwrong");
            ok->click();
        },
        &seen);
    pressAdminKeys(main);
    EXPECT_TRUE(seen);
    EXPECT_EQ(prompt.messages(), QStringList{AdminMode::kWrongPassword});
    EXPECT_FALSE(AdminMode::instance().isOn());
    EXPECT_FALSE(main.entryLabel(MainEntryId::ControlMatching)->isVisible());

    test::whenModal([](QWidget* dialog) {
        dialog->findChild<QLineEdit*>()->setText("zvezdochka");
        test::buttonWithText(dialog, "OK")->click();
    });
    pressAdminKeys(main);
    EXPECT_TRUE(AdminMode::instance().isOn());
    EXPECT_EQ(prompt.messages().last(), AdminMode::kOnMessage);
    EXPECT_TRUE(main.entryLabel(MainEntryId::ControlMatching)->isVisible());
    EXPECT_TRUE(main.entryLabel(MainEntryId::PackageGenerator)->isVisible());

    // No answer is arranged this time. If a password dialog opened here, nothing would close it.
    pressAdminKeys(main);
    EXPECT_FALSE(AdminMode::instance().isOn()) << "switching off asks nothing";
    EXPECT_EQ(prompt.messages().last(), AdminMode::kOffMessage);
    EXPECT_FALSE(main.entryLabel(MainEntryId::PackageGenerator)->isVisible());
    // Qt keeps named connections in a registry for the whole process, so both are closed here by
    // name and not left for the next test.
    database::close(database::kMain);
    database::close(database::kData);
}

} // namespace

namespace {

// The whole question shows, in the default font and in a larger one.
TEST(AdminPasswordDialogLayout, LabelShowsItsWholeText)
{
    // The application font is global, so it is kept here and put back after the loop; otherwise
    // later tests would be laid out with the larger font.
    const QFont original = QApplication::font();
    for (const int points : {original.pointSize(), 14}) {
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        // Created after the font is set, so that its layout is worked out with the size under
        // test.
        AdminPasswordDialog dialog;
        auto* label = dialog.findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().endsWith("режим:"));
        EXPECT_GE(label->width(), label->sizeHint().width()) << points;
        EXPECT_GE(label->height(), label->sizeHint().height()) << points;
        // QRect::right() is left + width - 1, so the last column inside a dialog 350 wide is 349.
        EXPECT_LE(label->geometry().right(), dialog.width() - 1) << points;
    }
    QApplication::setFont(original);
}

} // namespace
