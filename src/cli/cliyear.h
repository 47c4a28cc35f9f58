#pragma once

#include "cli/clicontext.h"

namespace kds {
struct ProgramState;
}

namespace kds::cli {

// Opens the working year of the command (structure database as "dbmain", the year database of
// --level as "dbdat", catalogues, report level) into program state, with the command's prompt;
// the working mode is left to the command.
ProgramState& openWorkingYear(CliContext& ctx);

// The application title as the main window sets it: "<year> - <configuration> - <level>:".
QString applicationTitle(CliContext& ctx);

// The unit or report named by --unit ID / --report ID: its id and name; exactly one must be
// given.
struct CliTarget {
    bool report = false;
    int id = 0;
    QString name;
};
CliTarget takeTarget(CliContext& ctx, const ProgramState& state);

// Puts the program state on the target as its window would: a unit in "Input" on data, a
// report in "Svod" (with `incoming`, "Terrain") on repdata, the target the current unit. The
// command holds a WorkingModeGuard around its run.
void workOnTarget(ProgramState& state, const CliTarget& target, bool incoming = false);

} // namespace kds::cli
