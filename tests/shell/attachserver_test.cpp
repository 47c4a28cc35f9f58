#include "common/scriptedprompt.h"
#include "modalhelper.h"
#include "shell/attachconfigurationdialog.h"
#include "shell/mainwidgets.h"
#include "shell/mainwindow.h"
#include "shell/newconfiguration.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "shell/yearoperations.h"
#include "storage/database.h"
#include "storage/servercopy.h"
#include "storage/serverpasswords.h"
#include "storage/serverroles.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace kds;

namespace {

void shot(QWidget& w, const QString& name)
{
    if (const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QCoreApplication::processEvents();
        w.grab().save(dir + u'/' + name);
    }
}

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

TEST(AttachServerDialog, TheFieldsMakeTheAddressAndATypedAddressFillsTheFields)
{
    AttachConfigurationDialog dialog;
    dialog.show();
    EXPECT_FALSE(dialog.isServer()) << "a folder, as before, unless the user says otherwise";
    QTest::mouseClick(dialog.serverChoice(), Qt::LeftButton);
    ASSERT_TRUE(dialog.isServer());
    EXPECT_TRUE(dialog.uriEdit()->isVisible());
    EXPECT_FALSE(dialog.locationEdit()->isVisible());

    typeInto(dialog.hostEdit(), "db.example.org");
    dialog.portEdit()->setValue(5433);
    typeInto(dialog.databaseEdit(), "region");
    typeInto(dialog.userEdit(), "centre");
    dialog.sslModeChoice()->setCurrentText("verify-full");
    EXPECT_EQ(dialog.uriEdit()->text(),
              "postgresql://centre@db.example.org:5433/region?sslmode=verify-full");

    typeInto(dialog.uriEdit(),
             "postgresql://kds@10.0.0.5/base?sslmode=require&sslrootcert=/etc/kds/root.crt");
    EXPECT_EQ(dialog.hostEdit()->text(), "10.0.0.5");
    EXPECT_EQ(dialog.portEdit()->value(), 0);
    EXPECT_EQ(dialog.databaseEdit()->text(), "base");
    EXPECT_EQ(dialog.userEdit()->text(), "kds");
    EXPECT_EQ(dialog.sslModeChoice()->currentText(), "require");
    // A field changed afterwards keeps what only the address says.
    typeInto(dialog.databaseEdit(), "base2");
    EXPECT_EQ(dialog.uriEdit()->text(), "postgresql://kds@10.0.0.5/base2?sslmode=require&"
                                        "sslrootcert=/etc/kds/root.crt");

    typeInto(dialog.hostEdit(), "/run/postgresql");
    const auto parsed = server::ServerAddress::parse(dialog.uriEdit()->text());
    EXPECT_EQ(parsed.host, "/run/postgresql");
    EXPECT_EQ(parsed.database, "base2");

    EXPECT_FALSE(dialog.okButton()->isEnabled()) << "no name yet";
    dialog.nameEdit()->setText("Регион");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    dialog.uriEdit()->clear();
    EXPECT_FALSE(dialog.okButton()->isEnabled()) << "no address";
    typeInto(dialog.uriEdit(),
             "postgresql://centre@db.example.org:5432/region?sslmode=verify-full");
    shot(dialog, "attach-server.png");
}

class AttachServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.home = tmp.home();
        state.prompt = &prompt;
    }

    // OK in the dialog with that address; true when the dialog closed accepted.
    bool attach(AttachConfigurationDialog& dialog, const QString& uri, const QString& name)
    {
        dialog.show();
        dialog.setServer(true);
        dialog.uriEdit()->setText(uri);
        dialog.nameEdit()->setText(name);
        dialog.okButton()->click();
        return dialog.result() == QDialog::Accepted && !dialog.isVisible();
    }

    test::TempHome tmp;
    ScriptedPrompt prompt;
    ProgramState state;
    YearOperations ops{state};
};

TEST_F(AttachServer, ADatabaseThatIsNotPreparedIsSaidAndTheDialogStaysOpen)
{
    KDS_USE_TEST_POSTGRES(pg);
    const QString uri = pg->createDatabase();
    AttachConfigurationDialog dialog(nullptr, {}, &prompt);
    EXPECT_FALSE(attach(dialog, uri, "Пустая"));
    EXPECT_TRUE(dialog.isVisible()) << "the user may correct the address";
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.messages().first(),
              QStringLiteral("База данных %1 не подготовлена для конфигурации: выполните kdsctl "
                             "server init")
                  .arg(uri));
    EXPECT_TRUE(dialog.location().isEmpty());
    EXPECT_FALSE(SettingsFile::exists(tmp.home().settingsFile()));
}

TEST_F(AttachServer, ThePasswordIsAskedOnceAndTheSettingsFileGetsTheAddressWithoutIt)
{
    KDS_USE_TEST_POSTGRES(pg);
    const QString superuser = pg->createDatabase();
    server::prepareServer(server::ServerAddress::parse(superuser), "Регион");
    const QString secret = QStringLiteral("тайна-attach");
    server::grantLogin(server::ServerAddress::parse(superuser), "centre_attach",
                       server::LoginGroup::Centre, {}, [&] { return secret; });
    QUrl url(superuser);
    url.setUserName("centre_attach");
    const QString shown = url.toString();
    server::forgetPassword(shown);
    url.setPassword(secret);
    const QString withPassword = url.toString();

    struct Case {
        const char* why;
        QString typed;
        int passwordsAsked;
    };
    const Case cases[] = {
        {"the server asks for the password", shown, 1},
        {"the password typed into the address", withPassword, 0},
    };
    for (const Case& c : cases) {
        server::forgetPassword(shown);
        prompt.clear();
        prompt.push(secret);
        AttachConfigurationDialog dialog(nullptr, {}, &prompt);
        ASSERT_TRUE(attach(dialog, c.typed, "Центр")) << c.why;
        int asked = 0;
        for (const auto& s : prompt.shown())
            asked += s.kind == "password";
        EXPECT_EQ(asked, c.passwordsAsked) << c.why;
        EXPECT_EQ(dialog.location(), shown) << c.why;
        ops.attachDatabase(dialog.name(), dialog.location());
        EXPECT_EQ(SettingsFile::load(tmp.home().settingsFile()).configurationDir("Центр"), shown)
            << c.why;
        EXPECT_FALSE(test::readBytes(tmp.home().settingsFile()).contains(secret.toUtf8())) << c.why;
        EXPECT_EQ(server::rememberedPassword(shown), secret) << c.why;
    }
    // Choosing the configuration later in the run asks nothing again; in a new run (the
    // password forgotten) the server's question comes back, and a cancel opens nothing.
    server::forgetPassword(shown);
    prompt.clear();
    prompt.pushCancel();
    EXPECT_FALSE(ops.chooseConfiguration(0));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().kind, "password");
    EXPECT_EQ(state.configName, QString());
}

TEST_F(AttachServer, AnUnreachableServerIsSaidAndNothingIsRegistered)
{
    AttachConfigurationDialog dialog(nullptr, {}, &prompt);
    EXPECT_FALSE(attach(dialog, "postgresql://kds@127.0.0.1:1/nothing", "Нигде"));
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages().first().startsWith(
        "Не удается подключиться к серверу postgresql://kds@127.0.0.1:1/nothing"));
    EXPECT_FALSE(SettingsFile::exists(tmp.home().settingsFile()));
}

// The whole way of a new user: the main window's entry, the server page, the password, and the
// year of the central database open in the main window.
TEST_F(AttachServer, TheAttachedServerOpensItsYearInTheMainWindow)
{
    KDS_USE_TEST_POSTGRES(pg);
    const QString folder = tmp.path("folder");
    createEmptyConfiguration(tmp.home(), folder, 2024, "Папка");
    const QString superuser = pg->createDatabase();
    server::prepareServer(server::ServerAddress::parse(superuser), "Область");
    server::pushConfiguration(folder, server::ServerAddress::parse(superuser));
    const QString secret = QStringLiteral("тайна-окна");
    server::grantLogin(server::ServerAddress::parse(superuser), "centre_window",
                       server::LoginGroup::Centre, {}, [&] { return secret; });
    QUrl url(superuser);
    url.setUserName("centre_window");
    const QString uri = url.toString();

    ProgramState& global = programState();
    const ProgramHome savedHome = global.home;
    UserPrompt* const savedPrompt = global.prompt;
    global.home = tmp.home();
    global.prompt = &prompt;
    global.workingYear = 2024;
    {
        MainWindow window(global);
        ASSERT_TRUE(window.start());
        bool seen = false;
        test::whenModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<AttachConfigurationDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                QTest::mouseClick(dialog->serverChoice(), Qt::LeftButton);
                dialog->uriEdit()->setText(uri);
                dialog->nameEdit()->setText("Область");
                dialog->okButton()->click();
            },
            &seen);
        prompt.push(secret);
        QTest::mouseClick(window.entryLabel(MainEntryId::AttachDatabase), Qt::LeftButton);
        ASSERT_TRUE(seen);
        EXPECT_EQ(window.configurationList()->currentText(), "Область")
            << prompt.shownTexts().join('\n').toStdString();
        EXPECT_EQ(global.configName, "Область");
        EXPECT_EQ(global.mainDb().driverName(), "QPSQL");
        EXPECT_EQ(window.windowTitle(), "Система формирования и контроля статистических "
                                        "отчетных форм - Область - 2024 г.");
        int passwords = 0;
        for (const auto& shown : prompt.shown())
            passwords += shown.kind == "password";
        EXPECT_EQ(passwords, 1) << "asked once, for the dialog and the year alike";
        EXPECT_FALSE(test::readBytes(tmp.home().settingsFile()).contains(secret.toUtf8()));
        window.resize(900, 560);
        window.show();
        shot(window, "main-window-server.png");
    }
    database::close(database::kMain);
    database::close(database::kData);
    server::forgetPassword(uri);
    global.home = savedHome;
    global.prompt = savedPrompt;
    global.workingYear = 0;
    global.configName.clear();
    global.baseDir.clear();
    global.serverStore = Store();
}

} // namespace
