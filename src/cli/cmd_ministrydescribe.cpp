/*
 * Has the ministry control importer write its descriptions into the working year's main database
 * and prints their count; a default-constructed QSqlDatabase stands in for the links connection.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "ministry/ministrycontrolimporter.h"
#include "shell/programstate.h"

namespace kds::cli {

int cmdMinistryDescribe(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    ctx.args.finish();
    ministry::MinistryControlImporter importer(state.mainDb(), QSqlDatabase());
    ctx.out << QStringLiteral("Обновлено описаний: %1").arg(importer.writeDescriptions())
            << Qt::endl;
    return kDone;
}

} // namespace kds::cli
