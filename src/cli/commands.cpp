#include "cli/clicommands.h"

namespace kds::cli {

const QList<Command>& commands()
{
    static const QList<Command> table = {
        {"init", "init [--name NAME]", cmdInit},
        {"set-admin-password", "set-admin-password  (the new password on standard input)",
         cmdSetAdminPassword},
        {"demo", "demo [--institutions N] [--seed S] [--name NAME]", cmdDemo},
        {"create-year", "create-year --from S [--keep-levels]", cmdCreateYear},
        {"catalog", "catalog forms|tables|units", cmdCatalog},
    };
    return table;
}

} // namespace kds::cli
