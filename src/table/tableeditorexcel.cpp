/*
 * Writes the shown table into a new, an existing or the open workbook, and replaces its figures
 * from an exchange file or a workbook. The exports share one path: PutData, then the sheet content
 * built with the window's figures, then the writer, then the viewer. The loads change the stored
 * figures inside recordTableChange, and reloadFigures then brings them into the window and returns
 * to the first cell. sheetName ties the two directions together, since a load looks for the sheet
 * under the name an export gives it. A KdsError raised while writing or loading is shown as a
 * message and ends that action.
 */
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "office/xlsxreader.h"
#include "organisation/exchangecontext.h"
#include "organisation/exchangereader.h"
#include "organisation/institutionfinder.h"
#include "shell/programstate.h"
#include "storage/programhome.h"
#include "table/figureloader.h"
#include "table/tablecanvas.h"
#include "table/tableworkbook.h"

#include <QAction>
#include <QFileInfo>

namespace kds {

namespace {

UserPrompt& prompt() { return programState().ask(); }

// Writing offers .xlsx alone; loading also takes .xlsm and .xls.
const QString kWorkbookFilter = QStringLiteral("Книги Excel (*.xlsx)");
const QString kReadableWorkbooks = QStringLiteral("Книги Excel (*.xlsx *.xlsm *.xls)");

// Where the dialogs for workbooks start: the folder of the last workbook written, else the
// folder output goes to.
QString workbookFolder()
{
    const QString open = openWorkbookPath();
    return open.isEmpty() ? officeSettings().outputDir : QFileInfo(open).absolutePath();
}

void showWorkbook(const QString& path)
{
    prompt().message(QStringLiteral("Вывод таблицы завершен. Ждите открытия Excel..."));
    documentViewer().show(path);
}

} // namespace

// Needs the menu entries to exist already and should run once per window: a second call would
// connect each entry again and run its action twice.
void TableEditorWindow::buildOutputMenus()
{
    connect(menuAction(QStringLiteral("В Excel/В открытую книгу")), &QAction::triggered, this,
            &TableEditorWindow::exportToOpenWorkbook);
    connect(menuAction(QStringLiteral("В Excel/В новую книгу")), &QAction::triggered, this,
            &TableEditorWindow::exportToNewWorkbook);
    connect(menuAction(QStringLiteral("В Excel/В существующий файл")), &QAction::triggered, this,
            &TableEditorWindow::exportToExistingFile);
    connect(menuAction(QStringLiteral("Подгрузить таблицу/Подгрузить из файла передачи")),
            &QAction::triggered, this, &TableEditorWindow::loadFromExchangeFile);
    connect(menuAction(QStringLiteral("Подгрузить таблицу/Подгрузить из Excel")),
            &QAction::triggered, this, &TableEditorWindow::loadFromWorkbook);
}

// Form name and table number are joined without a separator: "F1" and "1000" give "F11000".
QString TableEditorWindow::sheetName() const
{
    return m_choice.formName + m_layout.table.tableNumber;
}

void TableEditorWindow::exportToNewWorkbook()
{
    if (!hasFigures())
        return;
    PutData();
    try {
        const TableSheetContent content =
            readTableSheetContent(programState(), m_layout.table.ident, windowTitle(), &m_figures);
        showWorkbook(writeNewTableWorkbook(sheetName(), content));
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

void TableEditorWindow::exportToExistingFile()
{
    if (!hasFigures())
        return;
    // Comes before the content is read, so that a figure still being typed is dealt with first;
    // the other exports and loads keep this order too.
    PutData();
    const std::optional<QString> path = prompt().openFile(QStringLiteral("Выберите книгу Excel"),
                                                          workbookFolder(), kWorkbookFilter);
    if (!path)
        return;
    try {
        // A file dialog may return a name outside its filter, so the ending is checked again, in
        // any letter case. The exception is caught below and shown like any other failure.
        if (!path->endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            throw KdsError(
                QStringLiteral("Таблицу можно добавить только в книгу .xlsx: %1").arg(*path));
        // Looked up before anything is written, so the question can say whether a sheet of this
        // name would be replaced. Answering no leaves the file as it was.
        const bool replaces = workbookHasSheet(*path, sheetName());
        if (!prompt().question(existingWorkbookQuestion(*path, sheetName(), replaces)))
            return;
        const TableSheetContent content =
            readTableSheetContent(programState(), m_layout.table.ident, windowTitle(), &m_figures);
        addTableToWorkbookFile(*path, sheetName(), content);
        showWorkbook(*path);
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

void TableEditorWindow::exportToOpenWorkbook()
{
    if (!hasFigures())
        return;
    PutData();
    try {
        const QString open = openWorkbookPath();
        // The question, and the look for the sheet that it needs, come up only when the open
        // workbook has changed; otherwise the table is added without asking.
        if (openWorkbookChanged()
            && !prompt().question(
                existingWorkbookQuestion(open, sheetName(), workbookHasSheet(open, sheetName()))))
            return;
        const TableSheetContent content =
            readTableSheetContent(programState(), m_layout.table.ident, windowTitle(), &m_figures);
        showWorkbook(addTableToOpenWorkbook(sheetName(), content));
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

// Shows the stored figures again after a load. The figures are read first, so that
// enterCurrentCell at the end works with the new ones.
void TableEditorWindow::reloadFigures()
{
    const TableRecord& t = m_layout.table;
    loadTableFigures();
    // Whitens the titles of the old cell while the canvas still knows which one it was; after
    // setCurrentCell they would stay coloured. HighLight counts the fixed part: with fixcols = 1
    // and fixrows = 2, data cell (0, 0) is column 2, row 3.
    HighLight(m_canvas->currentColumn() + t.fixcols + 1, m_canvas->currentRow() + t.fixrows + 1,
              QColor(Qt::white));
    m_canvas->setCurrentCell(0, 0);
    m_canvas->setTopLeft(0, 0);
    HighLight(t.fixcols + 1, t.fixrows + 1, QColor(0, 255, 255));
    enterCurrentCell();
    m_canvas->update();
    m_canvas->setFocus();
}

// Loads this table alone from an exchange file, chosen with a filter that depends on the working
// mode. In Input mode a file that belongs to another institution is loaded only after the user
// agrees.
void TableEditorWindow::loadFromExchangeFile()
{
    if (!hasFigures() || !m_plan.loadTable)
        return;
    PutData();
    ProgramState& state = programState();
    const QString filter = state.mode == QLatin1String("Input")
                               ? QStringLiteral("Информация по ЛПУ (*.kds *.kdd)")
                               : QStringLiteral("Сводные отчеты (*.rps *.rpd)");
    const QString title = windowTitle();
    const qsizetype colon = title.indexOf(QLatin1String(": "));
    // Takes what follows the first ": " of the window title as the suggested file name: "Table:
    // 0123" gives "0123", and a title without it gives none.
    const QString preset = colon < 0 ? QString() : title.mid(colon + 2);
    const std::optional<QString> path =
        prompt().openFile(QStringLiteral("Подгрузить ") + m_choice.formName + QStringLiteral("Т")
                              + m_layout.table.tableNumber + QStringLiteral(" из..."),
                          layout::dataDir(state.baseDir, state.workingYear) + preset, filter);
    // Stays empty when no file was chosen or outside Input mode, and then no question is asked.
    const auto foreign =
        path && state.mode == QLatin1String("Input")
            ? exchange::foreignInstitutionFile(state.mainDb(), *path, state.currentUnit)
            : std::nullopt;
    if (path && (!foreign || prompt().questionDefaultNo(foreign->question()))) {
        try {
            // Declared outside the callback so that its message can be shown after the recorded
            // change has ended.
            exchange::LoadResult result;
            recordTableChange(QStringLiteral("Подгрузка из файла передачи"), [&] {
                result = exchange::loadTable(exchange::ExchangeContext::fromState(state), *path,
                                             state.figuresTable(), state.currentUnit,
                                             m_choice.formId, m_layout.table.tableNumber);
            });
            prompt().message(result.message);
        } catch (const KdsError& e) {
            prompt().message(e.message());
        }
    }
    // Runs after a cancelled or failed load as well, so the cursor returns to the first cell in
    // those cases too; loadFromWorkbook returns early instead.
    reloadFigures();
}

void TableEditorWindow::loadFromWorkbook()
{
    if (!hasFigures() || !m_plan.loadTable)
        return;
    PutData();
    const std::optional<QString> path = prompt().openFile(QStringLiteral("Подгрузить из Excel"),
                                                          workbookFolder(), kReadableWorkbooks);
    if (!path)
        return;
    try {
        const XlsxReader book = XlsxReader::open(*path);
        const XlsxSheetValues* sheet = book.findSheet(sheetName());
        if (!sheet) {
            prompt().message(QStringLiteral("В книге %1 нет листа \"%2\". Таблица не загружена")
                                 .arg(*path, sheetName()));
            return;
        }
        // The whole sheet is read before the change begins, so a sheet that cannot be read throws
        // while the stored figures are still untouched.
        const QList<TableFigure> figures = readTableSheetFigures(*sheet, m_layout.table);
        recordTableChange(QStringLiteral("Подгрузка из Excel"), [&] {
            replaceTableFigures(programState(), m_layout.table.ident, figures, *path);
        });
    } catch (const KdsError& e) {
        prompt().message(e.message());
        return;
    }
    reloadFigures();
}

} // namespace kds
