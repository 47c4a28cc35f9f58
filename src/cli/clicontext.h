#pragma once

#include "cli/cliargs.h"
#include "common/scriptedprompt.h"
#include "storage/programhome.h"

#include <QTextStream>

namespace kds::cli {

// What every kdsctl command gets: the options that stand in for the main window's choices,
// the rest of its words, the output streams and a prompt that answers questions with Yes.
struct CliContext {
    ProgramHome home;
    QString base;       // --base, may be empty: resolveBase() finds it in the settings file
    QString configName; // --config
    int year = 0;       // --year, else "Year" of the settings file, else the current year
    int level = 0;      // --level
    bool json = false;  // --json
    CliArgs args;
    QTextStream& out;
    QTextStream& err;
    ScriptedPrompt prompt;
    bool quiet = false; // --quiet: no progress line on standard error

    // The base directory with a trailing '/'; throws KdsError when no configuration is known.
    QString resolveBase() const;
    // The configuration's display name (for captions); empty when it is not registered.
    QString resolveConfigName() const;
};

// Exit statuses of kdsctl.
enum ExitStatus { kDone = 0, kFound = 1, kFailed = 2 };

using CommandFunction = int (*)(CliContext&);
struct Command {
    const char* name;
    const char* usage;
    CommandFunction run;
};

// The table of commands (commands.cpp).
const QList<Command>& commands();

} // namespace kds::cli
