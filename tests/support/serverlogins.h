#pragma once

#include "support/testpostgres.h"

#include <QString>

namespace kds {
struct ProgramState;
}

namespace kds::test {

// A central database holding the demo region of 2024 (12 institutions; node 3 is a group of
// the institutions 4, 5 and 6, node 9 an institution of group 7) and a login of each group:
// an administrator, the centre, and an institution login given node 3.
struct ServerWithLogins {
    static constexpr int kYear = 2024;
    static constexpr qint64 kOwnNode = 3;
    static constexpr qint64 kOwnInstitution = 4;
    static constexpr qint64 kForeignInstitution = 9;

    QString database;
    QString superuserUri;
    QString adminLogin, centreLogin, institutionLogin;
    QString adminUri, centreUri, institutionUri; // with their passwords

    QString workDir; // the demo's folder and a program home below it

    // Builds the demo in `workDir` and pushes it to a new database of the server.
    static ServerWithLogins make(TestPostgres& server, const QString& workDir);
    // One such database for the whole test binary, made at the first call: building the demo
    // takes a while. Tests only read it or write what they put back.
    static const ServerWithLogins& shared(TestPostgres& server);
};

// Opens the year's structure and annual figures of the server as the login of `uri`, as the
// program's connections, as the year opening does: catalogues and the login's rights.
void openServerYear(ProgramState& state, const QString& uri, int year);
// Closes the program's connections and forgets the server (the state works on folders again).
void closeServerYear(ProgramState& state);

} // namespace kds::test
