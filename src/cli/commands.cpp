#include "cli/clicommands.h"

namespace kds::cli {

const QList<Command>& commands()
{
    static const QList<Command> table = {
        {"init", "init [--name NAME]", cmdInit},
        {"create-year", "create-year --from S [--keep-levels]", cmdCreateYear},
        {"catalog", "catalog forms|tables|units", cmdCatalog},
        {"demo", "demo [--institutions N] [--seed S] [--name NAME]", cmdDemo},
    };
    return table;
}

} // namespace kds::cli
