/*
 * Runs signInToServer against a real test server and against addresses where nothing answers,
 * while a ScriptedPrompt supplies answers and records what was shown. The tests cover a login
 * without a password, failures thrown as KdsError, the password question with cancel and retry,
 * and the warning about an unprotected connection. Remembered passwords and the once-per-run
 * warning are process-wide: the password test clears its own entry before and after, and the
 * warning test relies on no earlier sign-in having used the warning up.
 */
#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "shell/serversignin.h"
#include "storage/servercopy.h"
#include "storage/serverpasswords.h"
#include "storage/serverroles.h"
#include "support/testpostgres.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// A database that kdsctl server init prepared; its URI as the superuser, who needs no password.
QString preparedDatabase(test::TestPostgres& pg, const QString& name = QStringLiteral("Регион"))
{
    const QString uri = pg.createDatabase();
    server::prepareServer(server::ServerAddress::parse(uri), name);
    return uri;
}

// The same database reached as another login, over TCP.
QString asLogin(const QString& uri, const QString& login)
{
    QUrl url(uri);
    url.setUserName(login);
    return url.toString();
}

// Reduces the record to the kinds in the order shown, so that a test can compare a whole dialogue
// with one list.
QStringList kinds(const ScriptedPrompt& prompt)
{
    QStringList out;
    for (const auto& shown : prompt.shown())
        out << shown.kind;
    return out;
}

TEST(ServerSignInTest, ATrustedLoginReachesAPreparedDatabaseWithoutAnyQuestion)
{
    KDS_USE_TEST_POSTGRES(pg);
    const QString uri = preparedDatabase(*pg, "Область");
    ScriptedPrompt prompt;
    const auto signedIn = signInToServer(uri, prompt);
    ASSERT_TRUE(signedIn.has_value());
    EXPECT_EQ(signedIn->name, "Область");
    // An address without a password is shown exactly as it was given.
    EXPECT_EQ(signedIn->address.shown, uri);
    EXPECT_TRUE(signedIn->address.password.isEmpty());
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.shownTexts().join('\n').toStdString();
}

TEST(ServerSignInTest, AnUnpreparedDatabaseOrAnUnreachableServerIsSaidInRussian)
{
    KDS_USE_TEST_POSTGRES(pg);
    struct Case {
        const char* why;
        QString uri;
        QString says;
    };
    const Case cases[] = {
        {"a database that server init did not prepare", pg->createDatabase(),
         "не подготовлена для конфигурации: выполните kdsctl server init"},
        {"no server on the port", QStringLiteral("postgresql://kds@127.0.0.1:1/nothing"),
         "Не удается подключиться к серверу"},
    };
    for (const Case& c : cases) {
        ScriptedPrompt prompt;
        try {
            // A normal return falls through to ADD_FAILURE, which records the failure and still
            // lets the next case run.
            signInToServer(c.uri, prompt);
            ADD_FAILURE() << c.why << ": no failure";
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().contains(c.says)) << c.why << ": " << e.message().toStdString();
        }
        // Neither failure is about a missing password, so the user must not be asked for one.
        EXPECT_FALSE(kinds(prompt).contains("password")) << c.why;
    }
}

TEST(ServerSignInTest, ThePasswordIsAskedWhenTheServerWantsOneAndKeptInMemoryOnly)
{
    KDS_USE_TEST_POSTGRES(pg);
    const QString uri = preparedDatabase(*pg);
    // A Cyrillic password also exercises non-ASCII text on its way to the server and back.
    const QString secret = QStringLiteral("Пароль-центра");
    server::grantLogin(server::ServerAddress::parse(uri), "centre_signin",
                       server::LoginGroup::Centre, {}, [&] { return secret; });
    const QString centre = asLogin(uri, "centre_signin");
    // Passwords are remembered per address; a leftover one would let the first sign-in pass
    // without a question.
    server::forgetPassword(centre);

    ScriptedPrompt cancelled;
    // Cancelling is not an error: the result is an empty optional, nothing is thrown and nothing
    // is remembered.
    cancelled.pushCancel();
    EXPECT_FALSE(signInToServer(centre, cancelled).has_value());
    EXPECT_EQ(kinds(cancelled), QStringList{"password"});
    EXPECT_TRUE(server::rememberedPassword(centre).isEmpty());

    ScriptedPrompt prompt;
    // The wrong password comes first, so the sequence must be question, message, question, and
    // only the second answer is kept.
    prompt.push(QStringLiteral("не тот"));
    prompt.push(secret);
    const auto signedIn = signInToServer(centre, prompt);
    ASSERT_TRUE(signedIn.has_value());
    // Asked, refused with the server's reason, asked again.
    EXPECT_EQ(kinds(prompt), (QStringList{"password", "message", "password"}));
    EXPECT_EQ(prompt.shown().at(0).caption, kServerPasswordCaption);
    EXPECT_EQ(prompt.shown().at(0).text,
              "Пароль пользователя centre_signin для сервера " + centre + ":");
    EXPECT_TRUE(prompt.shown().at(1).text.contains("Не удается подключиться"));
    // Checks both the right and the wrong password against every text shown, the server's reason
    // for refusing included.
    for (const QString& text : prompt.shownTexts())
        EXPECT_FALSE(text.contains(secret) || text.contains("не тот")) << text.toStdString();
    // The caller gets an address without the password; it has to be looked up with
    // rememberedPassword.
    EXPECT_TRUE(signedIn->address.password.isEmpty());
    EXPECT_FALSE(signedIn->address.shown.contains(secret));
    EXPECT_EQ(server::rememberedPassword(centre), secret);

    // Within the run the remembered password serves: nothing is asked again.
    ScriptedPrompt again;
    // This prompt has no scripted answers, so the sign-in can succeed only on the remembered
    // password.
    EXPECT_TRUE(signInToServer(centre, again).has_value());
    EXPECT_TRUE(again.shown().isEmpty());
    server::forgetPassword(centre);
}

TEST(ServerSignInTest, TheCleartextWarningComesOncePerRunBeforeThePasswordLeaves)
{
    KDS_USE_TEST_POSTGRES(pg);
    // Local or protected: nothing to say (and the warning of the run is still to come).
    for (const QString& uri :
         {QStringLiteral("postgresql://kds@localhost:1/quiet"),
          QStringLiteral("postgresql://kds@127.0.0.2:1/tls?sslmode=require")}) {
        ScriptedPrompt quiet;
        // The sign-in is expected to fail here, as it has no server to reach; what counts is that
        // no warning was shown on the way.
        EXPECT_THROW(signInToServer(uri, quiet), KdsError);
        EXPECT_TRUE(quiet.messages().isEmpty()) << uri.toStdString();
    }
    // 127.0.0.2 is this machine's loopback too, but not a name the rule counts as local; the
    // test server listens on 127.0.0.1 only, so nothing answers there.
    const QString uri = QStringLiteral("postgresql://kds@127.0.0.2:%1/warned").arg(pg->port());
    ScriptedPrompt prompt;
    EXPECT_THROW(signInToServer(uri, prompt), KdsError);
    // The connection fails, yet the warning is recorded, so it does not wait for a successful
    // connection.
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.messages().first(),
              "Внимание: соединение с сервером " + uri
                  + " не защищено TLS; укажите в адресе sslmode=verify-full и "
                    "sslrootcert=сертификат");
    // The same address a second time: it fails in the same way, but the warning of this run has
    // been given.
    ScriptedPrompt again;
    EXPECT_THROW(signInToServer(uri, again), KdsError);
    EXPECT_TRUE(again.messages().isEmpty());
}

} // namespace
