/*
 * Ties each command word to its usage text and to the function that runs it, in one constant
 * table. The program's entry code walks the table twice over: to print the usage lines in the
 * order of the rows, and to find the row whose name equals the word typed. The chosen function
 * then receives the context with the arguments that are still unread. A command that has a
 * function but no row here can neither be started by name nor appear in the help.
 */
#include "cli/clicommands.h"

namespace kds::cli {

// Hands out the same table on every call. Lookup takes the first row whose name matches exactly,
// with case counting, so names have to be unique: a second row with the same name would be listed
// in the help but not run. The order of the rows matters for the help text alone.
const QList<Command>& commands()
{
    // Built once, on the first call, and constant afterwards. The usage text is only printed and
    // does not drive the parsing, so a new option has to be added both here and in the command's
    // function. Commands with several actions have one row: for "update install 7" the row
    // "update" is found, and cmdUpdate itself reads "install" and "7". Long texts are made of
    // adjacent literals that the language joins without a separator, so a piece needs its own
    // space at the end, as in "--form FORM " before "(--table T".
    static const QList<Command> table = {
        {"init", "init [--name NAME]", cmdInit},
        {"set-admin-password", "set-admin-password  (the new password on standard input)",
         cmdSetAdminPassword},
        {"demo", "demo [--institutions N] [--seed S] [--name NAME] [--server URI]", cmdDemo},
        {"import-form", "import-form FILE [--force]", cmdImportForm},
        {"export-form", "export-form FORM FILE", cmdExportForm},
        {"import-controls", "import-controls FILE [--replace]", cmdImportControls},
        {"export-controls", "export-controls [--form FORM] FILE", cmdExportControls},
        {"load", "load (--unit ID | --report ID) FILE [--forms F1,F2 [--clear-selected]] [--force]",
         cmdLoad},
        {"load-group", "load-group FILE|FOLDER...", cmdLoadGroup},
        {"unload", "unload (--unit ID | --report ID) FILE  ·  unload --group ID FOLDER", cmdUnload},
        {"create-year", "create-year --from S [--keep-levels]", cmdCreateYear},
        {"catalog", "catalog forms|tables|units", cmdCatalog},
        {"check",
         "check (--unit ID | --report ID | --selection ID,ID,...) --form FORM "
         "(--table T | --inter | --interform | --all) [--net] [--codes]  ·  check --group ID "
         "--all [--codes]",
         cmdCheck},
        {"recalc", "recalc (--report ID | --group ID) --form FORM [--all-forms] [--net] [--round]",
         cmdRecalc},
        {"print",
         "print (--unit ID | --report ID) --form FORM (--draft | --debug | --for-report | "
         "--protocol) [--out FILE] [--pdf]",
         cmdPrint},
        {"export-xlsx",
         "export-xlsx (--unit ID | --report ID [--incoming]) --form FORM [--table T] "
         "[--each-included DIR] [--out FILE] [--pdf]",
         cmdExportXlsx},
        {"breakdown",
         "breakdown (--report ID [--net | --incoming] | --selection ID,ID,...) --form FORM "
         "--table T (--cell ROW,GRAPH | --row ROW | --graph GRAPH)",
         cmdBreakdown},
        {"report",
         "report list | add NAME [--net] | edit ID [--name NAME] [--net on|off] | delete ID | "
         "include ID UNIT,... | incoming ID REPORT,... | population ID [--count | --set "
         "ALL,ADULTS,TEENS,CHILDREN]",
         cmdReport},
        {"recalc-reports", "recalc-reports ID,ID,...", cmdRecalcReports},
        {"sum-levels", "sum-levels --from ID,ID --into ID --keep-from ID [--units ID,...]",
         cmdSumLevels},
        {"compare-controls", "compare-controls [--form FORM]", cmdCompareControls},
        {"update", "update check | update install ID | update rollback ID | update installed",
         cmdUpdate},
        {"make-update",
         "make-update --forms F,F --description TEXT [--version V] [--no-structure] "
         "[--no-controls] [--print-files] [--form-version V] [--controls-version V] "
         "[--global-controls replace|add]",
         cmdMakeUpdate},
        {"publish-update", "publish-update ARCHIVE DIR", cmdPublishUpdate},
        {"indicators",
         "indicators (--report ID [--by-institution | --incoming] | --selection ID,...) --set SET "
         "[--breakdown ROW[,COLUMN]] [--chart FILE.png]",
         cmdIndicators},
        {"export-indicators", "export-indicators FILE [--set SET]", cmdExportIndicators},
        {"import-indicators", "import-indicators FILE [--into SET]", cmdImportIndicators},
        {"completeness", "completeness [--group ID]", cmdCompleteness},
        {"outliers",
         "outliers (--unit ID | --report ID | --group ID | --selection ID,...) --form FORM "
         "[--threshold PERCENT] [--min ABS]",
         cmdOutliers},
        {"audit",
         "audit (--unit ID | --report ID) --form FORM [--table T [--cell ROW,GRAPH]] "
         "[--since DATE]",
         cmdAudit},
        {"import-table-structure",
         "import-table-structure FILE --form FORM --table T [--doc-table N [--join M]] "
         "[--fixed-columns N] [--fixed-rows N]",
         cmdImportTableStructure},
        {"import-mdb", "import-mdb FILE.mdb OUT.mdb [--charset CP1251]", cmdImportMdb},
        {"ministry-import", "ministry-import FILE", cmdMinistryImport},
        {"ministry-describe", "ministry-describe", cmdMinistryDescribe},
        {"ministry-match",
         "ministry-match --kind intra|inter|interform --scope all|form|table "
         "[--form FORM [--table T]] [--differing]",
         cmdMinistryMatch},
        {"ministry-export-controls", "ministry-export-controls --form FORM FILE",
         cmdMinistryExportControls},
        {"export-dbf",
         "export-dbf (--report ID | --unit ID) --territory CODE [--sections CODE,...] FILE",
         cmdExportDbf},
        {"server",
         "server init URI [--name NAME] | server push --base DIR URI | server pull URI DIR | "
         "server users [--json] URI | server grant LOGIN (--admin | --centre | --unit ID[,ID...]) "
         "URI | server revoke LOGIN URI",
         cmdServer},
    };
    // The static table lives until the program ends, so callers may loop over the reference
    // without copying it.
    return table;
}

} // namespace kds::cli
