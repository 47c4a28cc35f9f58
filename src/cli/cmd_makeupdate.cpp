/*
 * Builds an update package from chosen forms of the working year and prints what is needed to
 * publish it. The options fill a PackageInput and are checked before the year is opened, so an
 * incomplete command line fails early. buildPackage writes the archive under the Updates folder of
 * the home, and its result supplies the size and checksum of the printed entry.
 */
#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/programhome.h"
#include "updates/updatelog.h"
#include "updates/updatepackage.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace kds::cli {

// The package generator: prints the archive, its SHA-256 and size, and the entry that an
// update list must carry for it.
int cmdMakeUpdate(CliContext& ctx)
{
    updates::PackageInput in;
    const QString forms = ctx.args.option(QStringLiteral("forms"), QString());
    in.description = ctx.args.option(QStringLiteral("description"), QString());
    // The field's own value serves as the default, so leaving the option out keeps what
    // PackageInput starts with; the form and controls versions work the same way.
    in.version = ctx.args.option(QStringLiteral("version"), in.version);
    // Structure and controls go in unless switched off, while print files must be asked for.
    in.structure = !ctx.args.flag(QStringLiteral("no-structure"));
    in.controls = !ctx.args.flag(QStringLiteral("no-controls"));
    in.printFiles = ctx.args.flag(QStringLiteral("print-files"));
    in.formVersion = ctx.args.option(QStringLiteral("form-version"), in.formVersion);
    in.controlsVersion = ctx.args.option(QStringLiteral("controls-version"), in.controlsVersion);
    // Giving the option is what turns global controls on, and its value picks the strategy; a word
    // other than the two is refused.
    if (const std::optional<QString> g = ctx.args.option(QStringLiteral("global-controls"))) {
        if (*g != QLatin1String("replace") && *g != QLatin1String("add"))
            throw KdsError(QStringLiteral("--global-controls: replace или add"));
        in.globalControls = true;
        in.globalStrategy = *g;
    }
    ctx.args.finish();
    // Spaces around names are trimmed, so "F1, F2" gives F1 and F2.
    for (const QString& f : forms.split(u',', Qt::SkipEmptyParts))
        in.forms << f.trimmed();
    if (in.forms.isEmpty())
        throw KdsError(QStringLiteral("Выберите хотя бы одну форму"));
    if (in.version.isEmpty())
        throw KdsError(QStringLiteral("Введите версию обновления"));
    if (in.description.isEmpty())
        throw KdsError(QStringLiteral("Введите описание обновления"));
    ProgramState& state = openWorkingYear(ctx);
    in.year = state.workingYear;
    const LogFile log = LogFile::openUpdateLog(ctx.home.dir());
    const updates::PackageResult r =
        updates::buildPackage(state.mainDb(), state.printTemplateDir(),
                              ctx.home.path(QStringLiteral("Updates")), in, log);
    // A failed build is reported through the result's flag, so it must be tested before the
    // archive's name, size and checksum are used.
    if (!r.built)
        throw KdsError(QStringLiteral("Ошибка при создании пакета обновления. Проверьте логи."));
    updates::UpdateInfo entry;
    // completeBaseName cuts just the last extension, so dots within the name stay: "a.1.2.zip"
    // gives "a.1.2".
    entry.id = QFileInfo(r.archive).completeBaseName();
    entry.version = in.version;
    entry.releaseDate = QDate::currentDate().toString(Qt::ISODate);
    entry.description = in.description;
    entry.forms = in.forms;
    entry.size = r.size;
    // The entry carries the bare file name, without the local folder.
    entry.archiveUrl = QFileInfo(r.archive).fileName();
    entry.checksum = r.checksum;
    ctx.out << QDir::toNativeSeparators(r.archive) << Qt::endl
            << QStringLiteral("Контрольная сумма: ") << r.checksum << Qt::endl
            << QStringLiteral("Размер: %1 байт").arg(r.size) << Qt::endl
            << updates::updateEntryJson(entry) << Qt::endl
            << QStringLiteral("Пакет обновления успешно создан!") << Qt::endl;
    return kDone;
}

} // namespace kds::cli
