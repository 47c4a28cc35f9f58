/*
 * Gives the kdsctl commands one common shape, a function that takes the shared context by
 * non-const reference and returns an int, so a caller can hold them all in one table of function
 * pointers and a command can change the context it is given.
 */
#pragma once

#include "cli/clicontext.h"

// One function per kdsctl command, each in its own cmd_<name>.cpp.
namespace kds::cli {

// A definition must repeat this signature inside kds::cli: with another parameter list it compiles
// as a separate overload, and a call to the function declared here then fails only at link time.
int cmdInit(CliContext& ctx);
int cmdSetAdminPassword(CliContext& ctx);
int cmdDemo(CliContext& ctx);
int cmdLoad(CliContext& ctx);
int cmdLoadGroup(CliContext& ctx);
int cmdUnload(CliContext& ctx);
int cmdImportForm(CliContext& ctx);
int cmdExportForm(CliContext& ctx);
int cmdImportControls(CliContext& ctx);
int cmdExportControls(CliContext& ctx);
int cmdCreateYear(CliContext& ctx);
int cmdCatalog(CliContext& ctx);
int cmdCheck(CliContext& ctx);
int cmdRecalc(CliContext& ctx);
int cmdPrint(CliContext& ctx);
int cmdExportXlsx(CliContext& ctx);
int cmdBreakdown(CliContext& ctx);
int cmdReport(CliContext& ctx);
int cmdRecalcReports(CliContext& ctx);
int cmdSumLevels(CliContext& ctx);
int cmdCompareControls(CliContext& ctx);
int cmdUpdate(CliContext& ctx);
int cmdMakeUpdate(CliContext& ctx);
int cmdPublishUpdate(CliContext& ctx);
int cmdIndicators(CliContext& ctx);
int cmdExportIndicators(CliContext& ctx);
int cmdImportIndicators(CliContext& ctx);
int cmdAudit(CliContext& ctx);
int cmdImportTableStructure(CliContext& ctx);
int cmdImportMdb(CliContext& ctx);
int cmdMinistryImport(CliContext& ctx);
int cmdMinistryDescribe(CliContext& ctx);
int cmdMinistryMatch(CliContext& ctx);
int cmdMinistryExportControls(CliContext& ctx);
int cmdExportDbf(CliContext& ctx);
int cmdCompleteness(CliContext& ctx);
int cmdOutliers(CliContext& ctx);
int cmdServer(CliContext& ctx);

} // namespace kds::cli
