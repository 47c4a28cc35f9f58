#include "common/dialogprompt.h"
#include "common/inputfile.h"
#include "common/kdserror.h"
#include "common/programversion.h"
#include "controls/controlentries.h"
#include "indicators/indicatorentries.h"
#include "ministry/ministryentries.h"
#include "office/desktopdocumentviewer.h"
#include "office/officesettings.h"
#include "organisation/organisationentries.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "shell/qttranslations.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "structure/structureentries.h"
#include "updates/updateentries.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "kds — система формирования и контроля статистических отчетных форм.\n\n"
    "kds [--home DIR]\n\n"
    "  --home DIR   домашняя папка программы: файл настроек kds, kds.ini, source/data0.mdb,\n"
    "               temp/ (иначе $KDS_HOME, иначе ~/.local/share/kds)\n"
    "  --version    версия программы\n"
    "  --help       эта справка\n\n"
    "Пакетные операции без окон выполняет kdsctl (kdsctl --help).\n";

bool hasWord(int argc, char** argv, std::initializer_list<const char*> words)
{
    for (int i = 1; i < argc; ++i)
        for (const char* word : words)
            if (std::strcmp(argv[i], word) == 0)
                return true;
    return false;
}

// The first word left after Qt took its own options (-platform, -style, ...) that the
// program does not know; nullptr when there is none.
const char* unknownWord(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc)
            ++i;
        else
            return argv[i];
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before any window system is needed, so it works over ssh too.
    if (hasWord(argc, argv, {"--help", "-h"})) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (hasWord(argc, argv, {"--version"})) {
        std::printf("kds %s\n", qPrintable(kds::programVersion()));
        return 0;
    }
    kds::useRussianDatesInQtDialogs();
    QApplication app(argc, argv);
    if (const char* word = unknownWord(argc, argv)) {
        std::fprintf(stderr, "Неизвестный параметр: %s\n\n", word);
        std::fputs(kUsage, stderr);
        return 2;
    }
    kds::installQtTranslations(app);
    QApplication::setApplicationName(QStringLiteral("КДС"));
    QLocale::setDefault(QLocale::c());
    QString homeOption;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--home")); i >= 0 && i + 1 < args.size())
        homeOption = args.at(i + 1);
    kds::DialogPrompt prompt;
    try {
        kds::ProgramState& state = kds::programState();
        state.home = kds::ProgramHome(kds::ProgramHome::resolve(homeOption));
        state.home.ensure();
        state.prompt = &prompt;
        // Documents and workbooks made for the user are written to the home's temp folder and
        // shown by the desktop's application, unless the settings name a command.
        const kds::OfficeSettings office = kds::OfficeSettings::ofHome(state.home);
        kds::setOfficeSettings(office);
        kds::inputfile::setMaxSize(
            kds::SettingsFile::load(state.home.settingsFile()).maxInputFileSize());
        kds::installDocumentViewer(office);
        kds::registerOrganisationOpeners();
        kds::registerControlOpeners();
        kds::registerUpdateOpeners();
        kds::registerIndicatorOpeners();
        kds::registerStructureOpeners();
        kds::registerMinistryOpeners();
        kds::MainWindow window(state);
        prompt.setParent(&window);
        // No year to work on (the attach dialog or the year choice was cancelled): the
        // program ends without a word.
        if (!window.start())
            return 0;
        window.show();
        const int status = app.exec();
        kds::database::closeAll();
        return status;
    } catch (const kds::KdsError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), e.message());
        return 2;
    }
}
