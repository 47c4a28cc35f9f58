/*
 * Entry point of the command-line program: it creates the Qt application object, takes the global
 * options out of the words, settles the home folder and the year, and passes a context to the
 * command found in the table. Settings that commands share, such as the input size limit and the
 * office settings, are applied before the command starts. A KdsError from any of these steps ends
 * up in main, which prints it and returns the failure code. Databases are closed on that path as
 * well.
 */
#include "cli/clicontext.h"
#include "common/inputfile.h"
#include "common/kdserror.h"
#include "common/programversion.h"
#include "office/officesettings.h"
#include "shell/settingsfile.h"
#include "storage/database.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <algorithm>
#include <memory>

using namespace kds;
using namespace kds::cli;

namespace {

// Goes to the error stream when the command is missing or unknown, and to normal output as part of
// the help.
void usage(QTextStream& stream)
{
    stream << "kdsctl [--home DIR] [--base DIR|URI | --config NAME] [--year YYYY] [--level N] "
              "[--json] [--quiet] COMMAND ...\n";
    for (const Command& c : commands())
        stream << "  " << c.usage << '\n';
    stream.flush();
}

void help(QTextStream& out)
{
    out << "kdsctl — пакетные операции системы отчетности без окон, над той же домашней папкой,\n"
           "настройками и базами данных, что и kds.\n\n";
    usage(out);
    out << "\nОбщие параметры:\n"
           "  --home DIR      домашняя папка программы (иначе $KDS_HOME, иначе "
           "~/.local/share/kds)\n"
           "  --base DIR      папка конфигурации (иначе --config NAME или последняя выбранная)\n"
           "  --base URI      конфигурация на сервере: postgresql://пользователь@сервер:порт/база\n"
           "  --year YYYY     рабочий год\n"
           "  --level N       уровень отчета: 0 — годовой\n"
           "  --json          результаты в виде JSON, где команда выводит списки\n"
           "  --quiet         без строки хода работы на стандартном потоке ошибок\n"
           "  --version       версия программы\n"
           "  --help          эта справка\n\n"
           "Код выхода: 0 — готово, 1 — готово и что-то найдено, 2 — ошибка.\n";
    out.flush();
}

int runCommand(const QStringList& words, QTextStream& out, QTextStream& err)
{
    // Global options may stand anywhere; the command name is the first word left, and the
    // command takes its own options and positionals from the rest.
    CliArgs args(words);
    // The global options are taken out of args first, so that what remains belongs to the command.
    const QString homeDir = ProgramHome::resolve(args.option(QStringLiteral("home"), QString()));
    const QString base = args.option(QStringLiteral("base"), QString());
    const QString configName = args.option(QStringLiteral("config"), QString());
    const auto yearText = args.option(QStringLiteral("year"));
    const int level = args.intOption(QStringLiteral("level"), 0);
    const bool json = args.flag(QStringLiteral("json"));
    const bool quiet = args.flag(QStringLiteral("quiet"));
    // Checked before the command name, so "update --help" prints this general help and runs
    // nothing. The short form counts only as the very first word.
    if (args.flag(QStringLiteral("help")) || words.value(0) == QLatin1String("-h")) {
        help(out);
        return kDone;
    }
    QString name;
    try {
        name = args.positional(QStringLiteral("команда"));
    } catch (const KdsError&) {
        // Without a command --version is the program's; after one it is the command's
        // (make-update --version V).
        if (args.flag(QStringLiteral("version"))) {
            out << "kdsctl " << programVersion() << Qt::endl;
            return kDone;
        }
        usage(err);
        return kFailed;
    }

    ProgramHome home(homeDir);
    int year = QDate::currentDate().year();
    // An explicit --year wins, and text such as "20x4" is refused. Without it the settings file is
    // asked, with the calendar year passed in.
    if (yearText) {
        bool ok = false;
        year = yearText->toInt(&ok);
        if (!ok)
            throw KdsError(QStringLiteral("Год должен быть целым числом: \"%1\"").arg(*yearText));
    } else {
        year = SettingsFile::load(home.settingsFile()).year(year);
    }
    inputfile::setMaxSize(SettingsFile::load(home.settingsFile()).maxInputFileSize());
    // The same LibreOffice and time-out as the window; documents go to the home's temp/.
    setOfficeSettings(OfficeSettings::ofHome(home));

    for (const Command& c : commands()) {
        if (name == QLatin1String(c.name)) {
            // Name and global options are already gone from args here; the command reads its own
            // words from what is left.
            CliContext ctx{home, base, configName, year, level, json, args, out, err, {}, quiet};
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
    // Charts are drawn by the widget classes, which need a GUI application; without a display
    // they draw offscreen.
    const bool charts =
        std::any_of(argv, argv + argc, [](const char* a) { return qstrcmp(a, "--chart") == 0; });
    // Has to happen before the application object is built, since Qt picks its platform plugin
    // then. A platform already set in the environment is kept.
    if (charts && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        charts ? std::make_unique<QApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    // Keeps number formatting the same whatever the system language, with a decimal point.
    QLocale::setDefault(QLocale::c());
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList words = app.arguments();
    // The first word is the program's own name.
    words.removeFirst();
    // Stays the result when runCommand throws, because the assignment below is then skipped.
    int status = kFailed;
    try {
        status = runCommand(words, out, err);
    } catch (const KdsError& e) {
        // Flushed first so that results already written come before the error message when both
        // streams go to one terminal.
        out.flush();
        err << e.message() << Qt::endl;
    }
    out.flush();
    // Done while the application object still exists, as it is destroyed only on return.
    database::closeAll();
    return status;
}
