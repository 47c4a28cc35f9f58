/*
 * Unloads controls to .kds files and opens the window that loads them back. The three unload
 * commands share one path: askFile gets a file name, a cancelled dialog ends the command silently,
 * and a writer does the work and returns the text to show. A KdsError from the writer is shown in
 * the same way, so the user gets a message whether or not the file could be written.
 */
#include "controls/controleditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "controls/controlfile.h"
#include "controls/controlloaderwindow.h"
#include "shell/programstate.h"

#include <QDir>

namespace kds {

using namespace controls;

namespace {

const QString kFilter = QStringLiteral("Файлы контролей (*.kds)");

// The save dialog of the unload buttons: in the base directory, ".kds" added when missing.
std::optional<QString> askFile(ProgramState& state, const QString& caption, const QString& name)
{
    // The base directory and name are only what the dialog proposes. An empty optional means that
    // no file was chosen, and callers must test for it.
    std::optional<QString> path =
        state.ask().saveFile(caption, QDir(state.baseDir).filePath(name), kFilter);
    // The suffix test ignores case: "controls" becomes "controls.kds", while "A.KDS" stays as
    // typed.
    if (path && !path->endsWith(QStringLiteral(".kds"), Qt::CaseInsensitive))
        *path += QStringLiteral(".kds");
    return path;
}

} // namespace

void ControlEditorWindow::unloadAll()
{
    const std::optional<QString> path = askFile(m_state, QStringLiteral("Выгрузить"),
                                                kDefaultControlsName + QStringLiteral(".kds"));
    if (!path)
        return;
    try {
        m_state.ask().message(writeAllControls(m_state.mainDb(), *path));
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void ControlEditorWindow::unloadListed()
{
    const std::optional<QString> path = askFile(m_state, QStringLiteral("Выгрузить список"),
                                                kDefaultControlsName + QStringLiteral(".kds"));
    if (!path)
        return;
    try {
        // The keys come from the list as it stands, so whatever narrowed the list also narrows the
        // file.
        m_state.ask().message(writeListedControls(m_state.mainDb(), listedCodes(), *path));
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void ControlEditorWindow::unloadForm()
{
    const ListChoice c = choice();
    // Without a form there is nothing to select by, so the command ends before the dialog opens.
    if (!c.hasForm())
        return;
    const std::optional<QString> path = askFile(
        m_state,
        QStringLiteral("Укажите папку и имя файла для сохранения ВСЕХ контролей по ") + c.formName,
        formControlsFileName(c.formName));
    if (!path)
        return;
    try {
        m_state.ask().message(writeFormControls(m_state.mainDb(), c.formId, *path));
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void ControlEditorWindow::loadFile()
{
    ControlLoaderWindow loader(m_state, this);
    // Goes through execNestedDialog so that a handler set in execNested governs the loader as
    // well.
    execNestedDialog(loader);
}

} // namespace kds
