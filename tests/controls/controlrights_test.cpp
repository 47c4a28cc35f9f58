/*
 * Opens the control editor on a test PostgreSQL server, in one test with a centre login and in the
 * other with an administrator login, and compares which buttons the window leaves enabled. The
 * fixture gives the shared program state a temporary home and a scripted prompt; a test then opens
 * the server year and builds the window from that state, so the login must be in place before the
 * window exists. Closing the year in TearDown keeps one login from reaching the next test.
 */
#include "common/scriptedprompt.h"
#include "controls/controleditorwindow.h"
#include "shell/programstate.h"
#include "support/serverlogins.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kds;
using test::ServerWithLogins;

namespace {

const QStringList kChanging{
    "Добавить",  "Сохранить", "Удалить", "Вставить", "Удалить ВСЕ контроли по форме",
    "Загрузить", "Заменить"};

class ControlRightsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        programState().home = ProgramHome(home.path());
        // The state keeps a plain pointer to this fixture's member, valid only during the test.
        programState().prompt = &prompt;
    }
    void TearDown() override { test::closeServerYear(programState()); }

    QTemporaryDir home;
    ScriptedPrompt prompt;
};

} // namespace

// The control editor is reached from the table editor too: a centre login reads the controls
// there and changes none.
TEST_F(ControlRightsTest, CentreLoginReadsControlsAndChangesNone)
{
    KDS_USE_TEST_POSTGRES(pg);
    test::openServerYear(programState(), ServerWithLogins::shared(*pg).centreUri,
                         ServerWithLogins::kYear);
    ControlEditorWindow window(programState());
    window.show();
    const QString why = programState().rights.refusal(LoginRights::Right::ChangeStructure);
    for (const QString& text : kChanging) {
        SCOPED_TRACE(text.toStdString());
        // This one asserts because the next lines dereference the button; a renamed caption stops
        // the test here instead of crashing it.
        ASSERT_NE(window.button(text), nullptr);
        EXPECT_FALSE(window.button(text)->isEnabled());
        EXPECT_EQ(window.button(text)->toolTip(), why);
    }
    for (const char* text : {"Копировать", "Печать", "Выгрузить", "Выход"})
        EXPECT_TRUE(window.button(text)->isEnabled()) << text;
    if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(QDir(dir).filePath("controls-centre.png"));
}

TEST_F(ControlRightsTest, AdministratorChangesControls)
{
    KDS_USE_TEST_POSTGRES(pg);
    test::openServerYear(programState(), ServerWithLogins::shared(*pg).adminUri,
                         ServerWithLogins::kYear);
    ControlEditorWindow window(programState());
    for (const QString& text : {QString("Добавить"), QString("Удалить"), QString("Загрузить")}) {
        EXPECT_TRUE(window.button(text)->isEnabled()) << text.toStdString();
        EXPECT_TRUE(window.button(text)->toolTip().isEmpty()) << text.toStdString();
    }
}
