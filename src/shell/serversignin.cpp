#include "shell/serversignin.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "storage/servercopy.h"
#include "storage/serverpasswords.h"

#include <memory>

namespace kds {

namespace {

// libpq's own words when the server asks for a password and none was given; libpq does not
// translate them.
bool wantsPassword(const QString& failure)
{
    return failure.contains(QLatin1String("no password supplied"));
}

// The server refused the password it got, in its own language.
bool refusedPassword(const QString& failure)
{
    return failure.contains(QLatin1String("password"), Qt::CaseInsensitive)
           || failure.contains(QStringLiteral("парол"), Qt::CaseInsensitive);
}

QString passwordLabel(const server::ServerAddress& address)
{
    if (address.user.isEmpty())
        return QStringLiteral("Пароль для сервера %1:").arg(address.shown);
    return QStringLiteral("Пароль пользователя %1 для сервера %2:")
        .arg(address.user, address.shown);
}

// Connects, asking for the password while the server refuses the one it got; nullptr when the
// user cancels. A server that wants no password is never asked for one.
std::unique_ptr<server::ServerConnection> connectAsking(server::ServerAddress& address,
                                                        UserPrompt& prompt)
{
    bool passwordGiven = !address.password.isEmpty();
    for (;;) {
        try {
            return std::make_unique<server::ServerConnection>(address);
        } catch (const KdsError& e) {
            if (passwordGiven ? !refusedPassword(e.message()) : !wantsPassword(e.message()))
                throw;
            // The refused password's reason, before it is asked again.
            if (passwordGiven) {
                server::forgetPassword(address.shown);
                prompt.message(e.message());
            }
        }
        const std::optional<QString> typed =
            prompt.password(kServerPasswordCaption, passwordLabel(address));
        if (!typed)
            return nullptr;
        address.password = *typed;
        passwordGiven = true;
    }
}

} // namespace

std::optional<ServerSignIn> signInToServer(const QString& uri, UserPrompt& prompt)
{
    server::ServerAddress address = server::ServerAddress::parse(uri.trimmed());
    // Warned before the password leaves this machine.
    if (const QString warning = server::unprotectedConnectionWarning(address); !warning.isEmpty())
        prompt.message(warning);
    if (address.password.isEmpty())
        address.password = server::rememberedPassword(address.shown);
    const std::unique_ptr<server::ServerConnection> connection = connectAsking(address, prompt);
    if (!connection)
        return std::nullopt;
    const QString name = server::requireLayout(*connection);
    if (!address.password.isEmpty())
        server::rememberPassword(address.shown, address.password);
    address.password.clear();
    return ServerSignIn{address, name};
}

} // namespace kds
