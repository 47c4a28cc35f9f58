#pragma once

#include "cli/clicontext.h"

namespace kds {
struct ProgramState;
}

namespace kds::cli {

// Opens the working year of the command (structure database, the year database of --level,
// catalogues) into program state, with the command's prompt; the working mode is left to the
// command.
ProgramState& openWorkingYear(CliContext& ctx);

// The application title as the main window sets it: "<year> - <configuration> - <level>:".
QString applicationTitle(CliContext& ctx);

} // namespace kds::cli
