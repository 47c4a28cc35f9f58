#pragma once

#include "storage/serverconnection.h"

#include <QString>
#include <optional>

namespace kds {

class UserPrompt;

// A central database the user reached: its address without a password, as the settings file
// names it, and the configuration's name kept on the server.
struct ServerSignIn {
    server::ServerAddress address;
    QString name;
};

inline const QString kServerPasswordCaption = QStringLiteral("Пароль сервера");

// Reaches the central database of `uri` as a configuration: warns once per run about a
// connection without TLS across a network, asks for the password only when the server wants
// one (again after a refused one), keeps a typed password in memory for this run and checks
// that `kdsctl server init` prepared the database. nullopt when the user cancels the password;
// every other failure throws KdsError in Russian.
std::optional<ServerSignIn> signInToServer(const QString& uri, UserPrompt& prompt);

} // namespace kds
