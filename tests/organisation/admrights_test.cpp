/*
 * Checks that the structure window follows the rights of a server login: which nodes it shows and
 * which menu entries it closes. Each test takes the PostgreSQL test server, opens the year under
 * one of its logins, and only then creates the window, which works from the program state left by
 * that opening. A closed entry must also give the reason in its tooltip. Closing the year after
 * each test keeps a login from carrying over to the next one.
 */
#include "common/scriptedprompt.h"
#include "organisation/administrativestructurewindow.h"
#include "shell/programstate.h"
#include "support/serverlogins.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

using namespace kds;
using test::ServerWithLogins;
using Mode = AdministrativeStructureWindow::Mode;

namespace {

class AdmRightsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program home is a temporary folder, so the tests do not touch the user's own.
        programState().home = ProgramHome(home.path());
        programState().prompt = &prompt;
    }
    void TearDown() override { test::closeServerYear(programState()); }

    static QList<int> ids(const QTreeWidget* tree)
    {
        // The iterator accepts only a non-const tree; nothing is changed through it. It visits
        // parents before their children, collapsed branches included.
        QList<int> out;
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
            out << AdministrativeStructureWindow::idOf(*it);
        return out;
    }

    QTemporaryDir home;
    ScriptedPrompt prompt;
};

} // namespace

TEST_F(AdmRightsTest, InstitutionLoginSeesItsOwnNodesAndCannotSummarise)
{
    KDS_USE_TEST_POSTGRES(pg);
    test::openServerYear(programState(), ServerWithLogins::shared(*pg).institutionUri,
                         ServerWithLogins::kYear);
    AdministrativeStructureWindow window(programState(), Mode::Input);
    window.resize(700, 500);
    window.show();
    EXPECT_EQ(ids(window.tree()), (QList<int>{3, 4, 5, 6}));
    ASSERT_EQ(window.tree()->topLevelItemCount(), 1);
    // A node is made current first, so that the entries are not closed merely for want of a
    // selection.
    window.tree()->setCurrentItem(window.tree()->topLevelItem(0));
    // The expected text comes from the rights themselves, so the test ties the tooltip to the
    // refusal without fixing its wording.
    const QString why = programState().rights.refusal(LoginRights::Right::WorkOnReports);
    for (const char* entry : {"Свод", "Ф47"}) {
        SCOPED_TRACE(entry);
        EXPECT_FALSE(window.action(entry)->isEnabled());
        EXPECT_EQ(window.action(entry)->toolTip(), why);
    }
    EXPECT_TRUE(window.action("Формы")->isEnabled());
    // The picture is saved only when the variable names a folder; an ordinary run writes nothing.
    if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(QDir(dir).filePath("adm-institution.png"));
}

TEST_F(AdmRightsTest, CentreLoginSeesTheWholeTreeButCannotChangeIt)
{
    KDS_USE_TEST_POSTGRES(pg);
    test::openServerYear(programState(), ServerWithLogins::shared(*pg).centreUri,
                         ServerWithLogins::kYear);
    AdministrativeStructureWindow window(programState(), Mode::Structure);
    // Seeing an institution other than the login's own is what tells this login from the one
    // above.
    EXPECT_TRUE(ids(window.tree()).contains(ServerWithLogins::kForeignInstitution));
    // Even on its own institution the login may not change the structure, so all four entries stay
    // closed with the same reason.
    window.tree()->setCurrentItem(window.itemOfId(ServerWithLogins::kOwnInstitution));
    const QString why = programState().rights.refusal(LoginRights::Right::ChangeStructure);
    for (const char* entry : {"Добавить", "Вставить", "Корректировать", "Удалить"}) {
        SCOPED_TRACE(entry);
        EXPECT_FALSE(window.action(entry)->isEnabled());
        EXPECT_EQ(window.action(entry)->toolTip(), why);
    }
}
