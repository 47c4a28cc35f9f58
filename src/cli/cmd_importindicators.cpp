#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "indicators/indicatorset.h"
#include "indicators/sttfile.h"
#include "shell/programstate.h"

#include <QFileInfo>

namespace kds::cli {

// The file's root merges into --into SET, else into a new top-level set named after the file;
// the file is checked whole before anything is stored.
int cmdImportIndicators(CliContext& ctx)
{
    const auto into = ctx.args.option(QStringLiteral("into"));
    const QString path = ctx.args.positional(QStringLiteral("файл"));
    ctx.args.finish();
    ProgramState& state = openWorkingYear(ctx);
    const QSqlDatabase main = state.mainDb();
    const SttFile file = readSttFile(path);
    QString name;
    if (into) {
        const int target = indicatorSetByIdOrName(main, *into);
        name = indicatorSetName(main, target);
        importStt(main, file, target);
    } else {
        name = QFileInfo(path).completeBaseName();
        importSttAsNewSet(main, file, name);
    }
    state.catalogues.rebuildIndicatorSets(main);
    ctx.out << QStringLiteral("Данные по ") << name << QStringLiteral(" загружены из файла")
            << Qt::endl;
    return kDone;
}

} // namespace kds::cli
