/*
 * Installs the callbacks through which the main window and the table editor open the control
 * editor. Both routes build a fresh editor on the stack, connect its expression builder and run it
 * modally. The cell route first picks the cell's form and table, locks the editor and fills the
 * list with the controls found for that cell.
 */
#include "controls/controlentries.h"

#include "common/userprompt.h"
#include "controls/controleditorwindow.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "table/cellcontrols.h"
#include "table/tableeditorwindow.h"

#include <QListWidget>

namespace kds {

namespace {

// Without this connection buildExpression does nothing. The lambda is stored in the editor it
// refers to, so the editor must not be moved or destroyed while it can still be called. The picker
// texts are read at each call and not when connecting.
void connectBuilder(ControlEditorWindow& editor)
{
    editor.runBuilder = [&editor](int formId, const QString& formName,
                                  const QString& tableCode) -> std::optional<QString> {
        return TableEditorWindow::runExpressionBuilder(formId, formName, tableCode,
                                                       editor.formPickerText(),
                                                       editor.tablePickerText(), &editor);
    };
}

void openCellControls(TableEditorWindow& table, int column, int row)
{
    ProgramState& state = programState();
    const TableChoice& choice = table.tableChoice();
    ControlEditorWindow editor(state, &table);
    connectBuilder(editor);
    // Form and table must be chosen before the editor is locked and filled; when that fails, the
    // editor is never shown.
    if (!editor.choose(choice.formId, table.tableLayout().table.tableNumber)) {
        state.ask().message(QStringLiteral("Ошибка: список форм не загружен"));
        return;
    }
    editor.setLocked(true);
    // Empties the list before the search, so that only the cell's own controls can appear in it.
    editor.fillList({});
    QList<CellControl> found;
    try {
        ControlCountTable t;
        t.formId = choice.formId;
        t.formName = state.catalogues.formNameOfId(choice.formId).toUpper();
        t.tableNumber = table.tableLayout().table.tableNumber;
        t.fixcols = table.tableLayout().table.fixcols;
        // The row goes first here, whereas this function receives the column first.
        found = cellControls(state.mainDb(), t, row, column);
    } catch (const std::exception& e) {
        state.ask().message(QStringLiteral("Ошибка при открытии контролей ячейки: ")
                            + QString::fromUtf8(e.what()));
        return;
    }
    QList<controls::ListedControl> items;
    for (const CellControl& c : found)
        items.append({c.code, c.text});
    editor.fillList(items);
    editor.exec();
    editor.setLocked(false);
}

} // namespace

void registerControlOpeners()
{
    // The entry id is ignored because this opener serves the one entry it is registered for.
    MainWindow::setOpener(MainEntryId::Controls, [](QWidget* parent, MainEntryId) {
        ControlEditorWindow editor(programState(), parent);
        connectBuilder(editor);
        editor.exec();
    });
    TableEditorWindow::setCellControlsOpener(openCellControls);
}

} // namespace kds
