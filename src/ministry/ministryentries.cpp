/*
 * Registers two callbacks with the main window, each of which builds its window on the shared
 * program state and runs it modally.
 */
#include "ministry/ministryentries.h"

#include "ministry/controlmatchingwindow.h"
#include "ministry/ministryexportwindow.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"

namespace kds {

void registerMinistryOpeners()
{
    MainWindow::setOpener(MainEntryId::ControlMatching, [](QWidget* parent, MainEntryId) {
        // exec() returns only when the window closes, so a local object lives long enough.
        ControlMatchingWindow window(programState(), parent);
        window.exec();
    });
    MainWindow::setOpener(MainEntryId::MinistryExport, [](QWidget* parent, MainEntryId) {
        MinistryExportWindow window(programState(), parent);
        window.exec();
    });
}

} // namespace kds
