#include "common/dialogprompt.h"
#include "common/inifile.h"
#include "common/kdserror.h"
#include "ministry/ministryentries.h"
#include "office/desktopdocumentviewer.h"
#include "office/officesettings.h"
#include "organisation/organisationentries.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "storage/programhome.h"
#include "structure/structureentries.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
        kds::OfficeSettings office =
            kds::OfficeSettings::fromIni(kds::IniFile::load(state.home.settingsFile()));
        office.outputDir = state.home.tempDir();
        kds::setOfficeSettings(office);
        kds::installDocumentViewer(office);
        kds::registerOrganisationOpeners();
        kds::registerStructureOpeners();
        kds::registerMinistryOpeners();
        kds::MainWindow window(state);
        prompt.setParent(&window);
        // No year to work on (the attach dialog or the year choice was cancelled): the
        // program ends without a word.
        if (!window.start())
            return 0;
        window.show();
        return app.exec();
    } catch (const kds::KdsError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), e.message());
        return 2;
    }
}
