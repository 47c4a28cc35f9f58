#include "app/startwindow.h"
#include "common/inifile.h"
#include "common/kdserror.h"
#include "office/desktopdocumentviewer.h"
#include "office/officesettings.h"
#include "storage/programhome.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    QString homeOption;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--home")); i >= 0 && i + 1 < args.size())
        homeOption = args.at(i + 1);
    try {
        kds::ProgramHome home(kds::ProgramHome::resolve(homeOption));
        home.ensure();
        // Documents and workbooks made for the user are written to the home's temp folder and
        // shown by the desktop's application, unless the settings name a command.
        kds::OfficeSettings office =
            kds::OfficeSettings::fromIni(kds::IniFile::load(home.settingsFile()));
        office.outputDir = home.tempDir();
        kds::setOfficeSettings(office);
        kds::installDocumentViewer(office);
        kds::StartWindow window(home);
        window.show();
        return app.exec();
    } catch (const kds::KdsError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), e.message());
        return 2;
    }
}
