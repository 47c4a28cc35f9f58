#pragma once

#include <QString>

// Passwords that a user typed for a server in this run of the program. They live in memory
// only: the program never writes a server password anywhere (libpq's ~/.pgpass, PGPASSWORD or
// Kerberos are the lasting ways to give one).
namespace kds::server {

// `shownUri` is the URI without its password (ServerAddress::shown).
void rememberPassword(const QString& shownUri, const QString& password);
// Empty when none was typed for that server.
QString rememberedPassword(const QString& shownUri);
void forgetPassword(const QString& shownUri);

} // namespace kds::server
