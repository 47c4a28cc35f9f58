#pragma once

#include "cli/clicontext.h"

namespace kds {
struct ProgramState;
}

namespace kds::cli {

// Opens the working year of the command's configuration as the main window would: the
// structure database as "dbmain", the year database of --level as "dbdat", the catalogues, the
// report level and the prompt. Returns the program state.
ProgramState& openWorkingYear(CliContext& ctx);

// The unit or report named by --unit ID / --report ID: its id and name; exactly one must be
// given.
struct CliTarget {
    bool report = false;
    int id = 0;
    QString name;
};
CliTarget takeTarget(CliContext& ctx, const ProgramState& state);

} // namespace kds::cli
