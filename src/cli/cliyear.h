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

} // namespace kds::cli
