/*
 * Registers one callback per update entry of the main window. The two windows are built only when
 * their entry is chosen and live on the stack while exec() runs them modally; the check goes
 * through a static function.
 */
#include "updates/updateentries.h"

#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "updates/updatepackagewindow.h"
#include "updates/updateswindow.h"

namespace kds {

void registerUpdateOpeners()
{
    MainWindow::setOpener(MainEntryId::CheckUpdates, [](QWidget* parent, MainEntryId) {
        UpdatesWindow::checkFromMainWindow(programState(), parent);
    });
    MainWindow::setOpener(MainEntryId::ManageUpdates, [](QWidget* parent, MainEntryId) {
        UpdatesWindow window(programState(), parent);
        window.exec();
    });
    MainWindow::setOpener(MainEntryId::PackageGenerator, [](QWidget* parent, MainEntryId) {
        UpdatePackageWindow window(programState(), parent);
        window.exec();
    });
}

} // namespace kds
