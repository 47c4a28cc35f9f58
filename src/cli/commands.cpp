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
        {"check",
         "check (--unit ID | --report ID | --selection ID,ID,...) --form FORM "
         "(--table T | --inter | --interform | --all) [--net] [--codes]",
         cmdCheck},
        {"recalc", "recalc (--report ID | --group ID) --form FORM [--all-forms] [--net] [--round]",
         cmdRecalc},
    };
    return table;
}

} // namespace kds::cli
