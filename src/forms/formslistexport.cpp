// The forms list's "Вывод в Excel": the selected form or table laid out like the printed form,
// for the unit of the list or for every unit it includes.
#include "forms/formslistwindow.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "common/userprompt.h"
#include "forms/formprinting.h"
#include "forms/formworkbook.h"
#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "office/xlsxworkbookwriter.h"
#include "organisation/shortnames.h"
#include "organisation/shortnameswindow.h"
#include "shell/programstate.h"
#include "storage/programhome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

namespace kds {

namespace {

// Returns a callback that shows progress text and lets the window repaint while the export holds
// the thread. User input is left out, so a click cannot start a second command in the middle. The
// callback refers to the window and must not outlive it.
ExportStatus statusOf(FormsListWindow& window)
{
    return [&window](const QString& text) {
        window.statusLabel()->setText(text);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

// Wraps an export with its closing message. A command that returns without throwing counts as
// finished, so anything that should suppress the success message must raise a KdsError. The label
// is cleared after either message.
template <typename F> void runExport(FormsListWindow& window, F&& command)
{
    try {
        command();
        programState().ask().message(kExcelFinished);
    } catch (const KdsError& e) {
        programState().ask().message(e.message());
    }
    window.statusLabel()->clear();
}

} // namespace

void FormsListWindow::ExcelFormClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    runExport(*this, [&] {
        ProgramState& state = programState();
        // The order matters: the workbook is filled, then saved, then handed to the viewer by
        // path. An error while filling therefore leaves before an output name is requested.
        const WorkbookForm book = workbookFormOf(state.catalogues, *form);
        const QString prefix = currentUnitName(state);
        XlsxWorkbookWriter workbook;
        fillFormWorkbook(state, workbook, book, state.currentUnit, prefix, state.dataTable,
                         statusOf(*this));
        // Unit "A" and form "B" give a file name built from "A - B" with the xlsx extension.
        const QString path =
            newOutputFile(prefix + QStringLiteral(" - ") + form->name, QStringLiteral("xlsx"));
        workbook.save(path);
        documentViewer().show(path);
    });
}

void FormsListWindow::ExcelFormOfIncludedClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    ProgramState& state = programState();
    // Built before the dialog because its text forms the suggested file name.
    const WorkbookForm book = workbookFormOf(state.catalogues, *form);
    const std::optional<QString> chosen =
        state.ask().saveFile(QStringLiteral("Укажите папку для сохранения файлов"),
                             dataFolder() + book.text, QStringLiteral("Книги Excel (*.xlsx)"));
    if (!chosen)
        return;
    // The user picks through a save dialog, but just the folder counts: "D:/out/x.xlsx" gives
    // "D:/out" and the typed file name is dropped.
    const QString folder = QFileInfo(*chosen).absolutePath();
    runExport(*this, [&] { exportFormOfIncluded(state, book, folder, statusOf(*this)); });
}

void FormsListWindow::ExcelTableOfIncludedClick()
{
    const ListedForm* form = currentForm();
    // A negative ident means a form node, no selection or a table outside the catalogue, and ends
    // the command.
    const int ident = selectedTableIdent();
    if (!form || ident < 0)
        return;
    ProgramState& state = programState();
    // Declining to create the file cancels the export. After the editor closes its result is not
    // checked, since the user may leave without a file.
    if (!shortnames::exists(state.home)) {
        if (!state.ask().question(QStringLiteral("Отсутствует файл ShortNames.txt. Создать?")))
            return;
        ShortNamesWindow names(state.home, state.mainDb(), this);
        names.exec();
    }
    runExport(*this, [&] {
        const QString file = shortnames::filePath(state.home);
        // A file that is still absent gives an empty list, so the export goes ahead without short
        // names.
        const QStringList lines =
            QFileInfo::exists(file) ? textfile::readLines(file) : QStringList();
        const WorkbookForm book = workbookFormOf(state.catalogues, *form);
        WorkbookTable table;
        // Finds the table chosen in the tree by its ident. The loop runs to the end, so if two
        // tables shared an ident the later one would be taken.
        for (const WorkbookTable& t : book.tables)
            if (t.ident == ident)
                table = t;
        XlsxWorkbookWriter workbook;
        fillTableOfIncluded(state, workbook, book, table, lines, statusOf(*this));
        // Named after the form and the table's code, without a unit, because the sheet covers
        // several units.
        const QString path =
            newOutputFile(book.name() + u' ' + table.code(), QStringLiteral("xlsx"));
        workbook.save(path);
        documentViewer().show(path);
    });
}

} // namespace kds
