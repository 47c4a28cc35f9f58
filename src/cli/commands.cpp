#include "cli/clicommands.h"

namespace kds::cli {

const QList<Command>& commands()
{
    static const QList<Command> table = {
        {"init", "init [--name NAME]", cmdInit},
        {"set-admin-password", "set-admin-password  (the new password on standard input)",
         cmdSetAdminPassword},
    };
    return table;
}

} // namespace kds::cli
