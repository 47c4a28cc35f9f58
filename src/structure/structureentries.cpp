/*
 * Registers a callback that runs a FormsEditorWindow modally over the shared program state and
 * destroys it on closing.
 */
#include "structure/structureentries.h"

#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "structure/formseditorwindow.h"

namespace kds {

void registerStructureOpeners()
{
    MainWindow::setOpener(MainEntryId::FormDefinitions, [](QWidget* parent, MainEntryId) {
        FormsEditorWindow window(programState(), parent);
        window.exec();
    });
}

} // namespace kds
