// The forms list's "Печать формы": the form of the selected node printed through its template
// for the unit of the list; each document is shown through the document viewer.
#include "forms/formslistwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "forms/formprinting.h"
#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"
#include "shell/programstate.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace kds {

namespace {

// Builds a printer for the unit of the list, with its progress tied to the window's label and
// gauge. The callbacks hold the window by reference, so the printer must not outlive it; the
// callers here use it within one statement.
FormPrinter printerFor(FormsListWindow& window, const ListedForm& form)
{
    ProgramState& state = programState();
    FormPrinter printer(state, form.id, form.name, currentUnitName(state));
    PrintProgress progress;
    progress.status = [&window](const QString& text) {
        window.statusLabel()->setText(text);
        // Printing runs in the window's own thread, so events are processed here to repaint the
        // label. User input is left out, so a click cannot start another command midway.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    progress.gauge = [&window](int position, int maximum) {
        QProgressBar* gauge = window.gauge();
        // The gauge hides itself at the end: 3 of 10 shows it, 10 of 10 or a maximum of 0 hides
        // it.
        gauge->setVisible(maximum > 0 && position < maximum);
        // At least 1, because Qt draws a range of 0 to 0 as a busy indicator.
        gauge->setRange(0, qMax(1, maximum));
        gauge->setValue(position);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    printer.setProgress(progress);
    return printer;
}

// Runs a print command, showing the error that stopped it.
template <typename F> void runPrint(FormsListWindow& window, F&& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        window.statusLabel()->clear();
        window.gauge()->setVisible(false);
        programState().ask().message(e.message());
    }
}

QString outputFor(const QString& what, const ListedForm& form)
{
    // The prefix brings its own trailing space, and a draft passes none, so its name starts with
    // the form's.
    return newOutputFile(what + form.name + u' ' + currentUnitName(programState()),
                         QStringLiteral("docx"));
}

// The printed document as it is, or a PDF made from it beside it.
void showPrinted(const QString& path, bool pdf)
{
    documentViewer().show(pdf ? writePdfBeside(path) : path);
}

void printDraft(FormsListWindow& window, const ListedForm& form, bool pdf)
{
    runPrint(window, [&] {
        showPrinted(printerFor(window, form).roughPrint(outputFor({}, form)).path, pdf);
    });
}

void printReportCopy(FormsListWindow& window, const ListedForm& form, bool pdf)
{
    runPrint(window, [&] {
        const PrintResult result = printerFor(window, form).printForReport();
        // Only a cancelled print shows nothing. A report copy that already existed is shown like a
        // new one.
        if (!result.cancelled)
            showPrinted(result.path, pdf);
    });
}

} // namespace

void FormsListWindow::PrintDraftClick()
{
    if (const ListedForm* form = currentForm())
        printDraft(*this, *form, false);
}

void FormsListWindow::PrintDraftPdfClick()
{
    if (const ListedForm* form = currentForm())
        printDraft(*this, *form, true);
}

void FormsListWindow::PrintDebugClick()
{
    const ListedForm* form = currentForm();
    // A missing selection is reported here, while the other print commands return silently.
    if (!form) {
        programState().ask().message(QStringLiteral("Ошибка: не выбрана форма"));
        return;
    }
    runPrint(*this, [&] {
        const PrintResult result =
            printerFor(*this, *form)
                .debugPrint(outputFor(QStringLiteral("Отладочная печать "), *form));
        // The user may stop a debug print at a problem, and an empty path then means there is no
        // document to show.
        if (!result.path.isEmpty())
            documentViewer().show(result.path);
    });
}

void FormsListWindow::PrintReportClick()
{
    if (const ListedForm* form = currentForm())
        printReportCopy(*this, *form, false);
}

void FormsListWindow::PrintReportPdfClick()
{
    if (const ListedForm* form = currentForm())
        printReportCopy(*this, *form, true);
}

void FormsListWindow::PrintProtocolClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    runPrint(*this, [&] {
        const PrintResult result =
            printerFor(*this, *form).protocol(outputFor(QStringLiteral("Протокол печати "), *form));
        documentViewer().show(result.path);
    });
}

} // namespace kds
