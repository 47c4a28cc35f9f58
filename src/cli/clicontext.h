#pragma once

#include "cli/cliargs.h"
#include "common/scriptedprompt.h"
#include "storage/programhome.h"
#include "storage/store.h"

#include <QTextStream>

namespace kds::cli {

// What every kdsctl command gets: the options that stand in for the main window's choices,
// the rest of its words, the output streams and a prompt that answers questions with Yes.
struct CliContext {
    ProgramHome home;
    QString base;       // --base, a folder or a server's URI; may be empty: resolveStore() finds
                        // the configuration in the settings file
    QString configName; // --config
    int year = 0;       // --year, else "Year" of the settings file, else the current year
    int level = 0;      // --level
    bool json = false;  // --json
    CliArgs args;
    QTextStream& out;
    QTextStream& err;
    ScriptedPrompt prompt;
    bool quiet = false; // --quiet: no progress line on standard error

    // The configuration of --base, else of --config, else the last one chosen; throws KdsError
    // when none is known. A server is warned about once when it is reached without TLS.
    Store resolveStore() const;
    // The folder of the configuration's files with a trailing '/' (a server's local folder).
    QString resolveBase() const;
    // For commands that work on files of a folder configuration only: throws KdsError in the
    // user's words when --base or --config names a server.
    void requireFolder(const QString& command) const;
    // The configuration's display name (for captions); empty when it is not registered.
    QString resolveConfigName() const;
};

// Writes the warning about a server reached without TLS, once a run.
void warnIfUnprotected(const CliContext& ctx, const server::ServerAddress& address);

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
