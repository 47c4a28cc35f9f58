#include "cli/clicontext.h"
#include "common/inputfile.h"
#include "common/kdserror.h"
#include "shell/settingsfile.h"
#include "storage/database.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

using namespace kds;
using namespace kds::cli;

namespace {

void usage(QTextStream& err)
{
    err << "kdsctl [--home DIR] [--base DIR | --config NAME] [--year YYYY] [--level N] [--json] "
           "COMMAND ...\n";
    for (const Command& c : commands())
        err << "  " << c.usage << '\n';
    err.flush();
}

int runCommand(const QStringList& words, QTextStream& out, QTextStream& err)
{
    // Global options may stand anywhere; the command name is the first word left, and the
    // command takes its own options and positionals from the rest.
    CliArgs args(words);
    const QString homeDir = ProgramHome::resolve(args.option(QStringLiteral("home"), QString()));
    const QString base = args.option(QStringLiteral("base"), QString());
    const QString configName = args.option(QStringLiteral("config"), QString());
    const auto yearText = args.option(QStringLiteral("year"));
    const int level = args.intOption(QStringLiteral("level"), 0);
    const bool json = args.flag(QStringLiteral("json"));
    QString name;
    try {
        name = args.positional(QStringLiteral("команда"));
    } catch (const KdsError&) {
        usage(err);
        return kFailed;
    }

    ProgramHome home(homeDir);
    int year = QDate::currentDate().year();
    if (yearText) {
        bool ok = false;
        year = yearText->toInt(&ok);
        if (!ok)
            throw KdsError(QStringLiteral("Год должен быть целым числом: \"%1\"").arg(*yearText));
    } else {
        year = SettingsFile::load(home.settingsFile()).year(year);
    }
    inputfile::setMaxSize(SettingsFile::load(home.settingsFile()).maxInputFileSize());

    for (const Command& c : commands()) {
        if (name == QLatin1String(c.name)) {
            CliContext ctx{home, base, configName, year, level, json, args, out, err, {}};
            return c.run(ctx);
        }
    }
    err << "Неизвестная команда: " << name << '\n';
    usage(err);
    return kFailed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList words = app.arguments();
    words.removeFirst();
    int status = kFailed;
    try {
        status = runCommand(words, out, err);
    } catch (const KdsError& e) {
        out.flush();
        err << e.message() << Qt::endl;
    }
    out.flush();
    database::closeAll();
    return status;
}
