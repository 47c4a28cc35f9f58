#include "app/startwindow.h"
#include "common/kdserror.h"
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
        kds::StartWindow window(home);
        window.show();
        return app.exec();
    } catch (const kds::KdsError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), e.message());
        return 2;
    }
}
