#include "cli/clicommands.h"

namespace kds::cli {

const QList<Command>& commands()
{
    static const QList<Command> table = {
        {"init", "init [--name NAME]", cmdInit},
        {"set-admin-password", "set-admin-password  (the new password on standard input)",
         cmdSetAdminPassword},
        {"demo", "demo [--institutions N] [--seed S] [--name NAME]", cmdDemo},
        {"import-form", "import-form FILE", cmdImportForm},
        {"export-form", "export-form FORM FILE", cmdExportForm},
        {"import-controls", "import-controls FILE [--replace]", cmdImportControls},
        {"export-controls", "export-controls [--form FORM] FILE", cmdExportControls},
        {"load", "load (--unit ID | --report ID) FILE [--forms F1,F2 [--clear-selected]]", cmdLoad},
        {"load-group", "load-group FILE...", cmdLoadGroup},
        {"unload", "unload (--unit ID | --report ID) FILE", cmdUnload},
        {"create-year", "create-year --from S [--keep-levels]", cmdCreateYear},
        {"catalog", "catalog forms|tables|units", cmdCatalog},
        {"check",
         "check (--unit ID | --report ID | --selection ID,ID,...) --form FORM "
         "(--table T | --inter | --interform | --all) [--net] [--codes]  ·  check --group ID "
         "--all [--codes]",
         cmdCheck},
        {"recalc", "recalc (--report ID | --group ID) --form FORM [--all-forms] [--net] [--round]",
         cmdRecalc},
        {"completeness", "completeness [--group ID]", cmdCompleteness},
        {"outliers",
         "outliers (--unit ID | --report ID | --group ID | --selection ID,...) --form FORM "
         "[--threshold PERCENT] [--min ABS]",
         cmdOutliers},
        {"audit",
         "audit (--unit ID | --report ID) --form FORM [--table T [--cell ROW,GRAPH]] "
         "[--since DATE]",
         cmdAudit},
    };
    return table;
}

} // namespace kds::cli
