#include "cli/clicommands.h"

namespace kds::cli {

const QList<Command>& commands()
{
    static const QList<Command> table = {
        {"init", "init [--name NAME]", cmdInit},
    };
    return table;
}

} // namespace kds::cli
