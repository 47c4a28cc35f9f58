/*
 * Builds the editor window, loads a table into it and moves the current cell about. TableShow does
 * the loading and runs again for each table the user walks to. Three countings of cells meet here:
 * data cells start at 0, their titles lie fixcols + 1 and fixrows + 1 further on, and their stored
 * figures fixcols + 2 and fixrows + 2. The current cell's text is kept in m_buffer beside
 * m_startingText, and PutData stores it only when the two differ. Code that leaves a cell or a
 * table therefore calls PutData before it changes the position or the layout.
 */
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"
#include "table/cellinput.h"
#include "table/cellstore.h"
#include "table/figureloader.h"
#include "table/tablecanvas.h"
#include "table/tablechecksums.h"
#include "table/windowsfonts.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace kds {

namespace {

// The titles of the current cell are painted kAqua and go back to kWhite when the cell is left.
const QColor kAqua(0, 255, 255);
const QColor kWhite(255, 255, 255);

UserPrompt& prompt() { return programState().ask(); }

} // namespace

// Creates the widgets, menus and connections only. No table is read here; that waits for the first
// show event, after the opener has set the choice.
TableEditorWindow::TableEditorWindow(QWidget* parent) : QDialog(parent)
{
    installWindowsFontSubstitutes();
    setFont(QFont(QStringLiteral("Arial Cyr"), 9));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);

    auto* captions = new QGridLayout;
    captions->setContentsMargins(4, 2, 4, 2);
    captions->setVerticalSpacing(0);
    m_position = new QLabel(this);
    captions->addWidget(m_position, 0, 0, Qt::AlignLeft);
    for (int i = 0; i < 3; ++i) {
        m_captions[i] = new QLabel(this);
        m_captions[i]->setAlignment(Qt::AlignCenter);
        captions->addWidget(m_captions[i], i, 1);
    }
    QFont bold = font();
    bold.setBold(true);
    m_captions[0]->setFont(bold);
    m_captions[1]->setFont(bold);
    captions->setColumnStretch(1, 1);
    // The same width on both sides keeps the caption lines centred over the window.
    captions->setColumnMinimumWidth(0, 160);
    captions->setColumnMinimumWidth(2, 160);
    layout->addLayout(captions);

    m_canvas = new TableCanvas(this);
    // The canvas asks for each text by data coordinates, so the figures stay in m_figures and a
    // repaint picks up their changes.
    m_canvas->cellText = [this](int c, int r) { return cellShownText(c, r); };
    m_canvas->installEventFilter(this);
    layout->addWidget(m_canvas, 1);
    connect(m_canvas, &TableCanvas::cellClicked, this, &TableEditorWindow::selectCell);
    connect(m_canvas, &TableCanvas::cellDragged, this, &TableEditorWindow::extendSelection);
    connect(m_canvas, &TableCanvas::titleClicked, this, &TableEditorWindow::titleClicked);
    // The wheel moves the current cell, not just the view, so a pending figure is stored on the
    // way. With 10 rows, 5 steps down from row 8 stop at row 9. The inner qMax keeps the upper
    // bound from falling to -1 in a table without rows.
    connect(m_canvas, &TableCanvas::wheelRows, this, [this](int steps) {
        selectCell(m_canvas->currentColumn(),
                   qBound(0, m_canvas->currentRow() + steps, qMax(0, m_layout.dataRows() - 1)));
    });

    m_progress = new QProgressBar(this);
    m_progress->hide();
    layout->addWidget(m_progress);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    m_summary = new QLabel(this);
    m_summary->setContentsMargins(0, 0, 6, 0);
    m_statusBar->addPermanentWidget(m_summary);
    layout->addWidget(m_statusBar);

    buildEditMenu();
    buildMenus();
    buildRuleAndControlMenus();
    buildStructureMenus();
    buildOutputMenus();
    buildBreakdownMenus();
    connectDoubleClick();
    AdminMode::instance().registerWindow(this);
    // Every window opened later applies the mode to this one again; the entries the working
    // mode decides keep the editor's own setting.
    connect(&AdminMode::instance(), &AdminMode::applied, this, [this](QWidget* window) {
        // The signal reports whichever window the mode was applied to, so others are ignored, and
        // so is this one until it has a plan.
        if (window == this && m_planApplied) {
            showPlannedEntries();
            fitMenuBar();
        }
    });
    resize(1000, 700);
}

TableEditorWindow::~TableEditorWindow() = default;

// Changes the choice and the captions only; the table itself is loaded by TableShow.
void TableEditorWindow::setTable(const TableChoice& choice)
{
    m_choice = choice;
    m_captions[0]->setText(choice.formCaption);
    m_captions[1]->setText(choice.tableCaption);
}

void TableEditorWindow::setTableTree(const TableTree& tree) { m_tree = tree; }

void TableEditorWindow::setExpressionBuilder(bool builder)
{
    m_expressionBuilder = builder;
    setUpBuilder();
}

void TableEditorWindow::setSplitInInput(bool visible) { m_splitInInput = visible; }

void TableEditorWindow::prepareTable(int formId, int tableId, const TableTree* tree)
{
    m_tree = tree ? *tree : formTableTree(programState().catalogues, formId, tableId);
    TableChoice choice = m_tree.choice();
    // The tree's current entry is compared with the table asked for, and a mismatch means the tree
    // cannot supply the captions.
    if (choice.tableId != tableId) {
        // A table the tree does not hold: found by its id alone.
        choice = TableChoice();
        choice.formId = formId;
        choice.tableId = tableId;
        choice.formName = programState().catalogues.formNameOfId(formId);
        choice.tableNumber = tableNumberOfId(programState().mainDb(), tableId);
        // With no catalogue entry to take a caption from, the number stands in for it.
        choice.tableCaption = choice.tableNumber;
    }
    setTable(choice);
}

// A failure while preparing is reported without showing the window and returns the same code as a
// rejected dialog. The window lives on the stack, so its undo history ends with this call.
int TableEditorWindow::openTable(int formId, int tableId, QWidget* parent, const TableTree* tree,
                                 const QString& caption)
{
    TableEditorWindow window(parent);
    try {
        window.prepareTable(formId, tableId, tree);
    } catch (const KdsError& e) {
        prompt().message(e.message());
        return QDialog::Rejected;
    }
    if (!caption.isEmpty())
        window.setWindowTitle(caption);
    return window.exec();
}

void TableEditorWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_built) {
        // Set before the load, so that a further show event, during it or after the window was
        // hidden, does not build the table again and lose the current cell.
        m_built = true;
        TableShow();
    }
}

// Empties the picture and the array before the message opens, since the window may be repainted
// behind it.
void TableEditorWindow::failAndClose(const QString& message)
{
    m_canvas->clearTable();
    m_figures = CellArray();
    prompt().message(message);
    // Calls done directly, because the overridden reject would go through exitTable and PutData.
    done(QDialog::Rejected);
}

// Only a layout that cannot be loaded makes this return false. Trouble with the settings, the rule
// marks or the figures is reported, and the build goes on without them.
bool TableEditorWindow::TableShow()
{
    // While this is set PutData returns at once. It would otherwise pair the previous table's
    // buffer with the new layout.
    m_showing = true;
    m_canvas->setShowing(true);
    m_canvas->clearTable();
    m_figures = CellArray();
    try {
        m_layout = loadTableLayout(programState().mainDb(), m_choice.formId, m_choice.tableNumber);
    } catch (const KdsError& e) {
        m_showing = false;
        failAndClose(e.message());
        return false;
    }
    const TableRecord& t = m_layout.table;
    // The layout was found by form and table number, so the id is taken from the record that was
    // loaded.
    m_choice.tableId = t.ident;
    m_inputDecimals = m_displayDecimals = t.floattype;
    // The first two entries swap captions with the scan order, so the first one names the graph
    // when scan is 1 and the row otherwise.
    const bool columnsFirst = t.scan == 1;
    m_actions.value(QStringLiteral("Настройка/1"))
        ->setText(columnsFirst ? QStringLiteral("Графа") : QStringLiteral("Строка"));
    m_actions.value(QStringLiteral("Настройка/2"))
        ->setText(columnsFirst ? QStringLiteral("Строка") : QStringLiteral("Графа"));
    // Has to come before the highlighting is set up, which reads formulasOn from the plan.
    applyMenuPlan();
    // The mode decides where highlighting starts; later tables keep the user's choice.
    if (!m_highlightingSet) {
        m_highlightingSet = true;
        m_ruleHighlighting = m_plan.formulasOn;
        try {
            if (SettingsFile::exists(programState().home.settingsFile()))
                m_liveControls =
                    SettingsFile::load(programState().home.settingsFile()).liveControls();
        } catch (const KdsError& e) {
            prompt().message(e.message());
        }
    }
    m_actions.value(QStringLiteral("Правка/Контроль при вводе"))->setChecked(m_liveControls);
    // Emptied whatever the mode, so that no cells of the previous table remain.
    m_networkRuleCells.clear();
    if (programState().networkFlag) {
        try {
            // The kds:: prefix is needed: the member function of the same name would otherwise
            // hide the free one.
            const RuleMarks marks =
                kds::collectRuleMarks(programState().mainDb(), t.ident, t.colcount, t.rowcount);
            // Keys begin with the row and then the column, while the points hold the column first:
            // a key starting "3,5" becomes QPoint(5, 3).
            for (auto it = marks.cbegin(); it != marks.cend(); ++it)
                m_networkRuleCells.insert(QPoint(it.key().section(u',', 1, 1).toInt(),
                                                 it.key().section(u',', 0, 0).toInt()));
        } catch (const KdsError& e) {
            prompt().message(e.message());
        }
    }
    m_actions.value(QStringLiteral("Подсветка/Формулы"))->setChecked(m_ruleHighlighting);
    m_actions.value(QStringLiteral("Подсветка/Контроли"))->setChecked(m_controlHighlighting);
    collectRuleMarks();
    if (m_controlHighlighting)
        countCellControls();
    loadLiveControls();

    m_canvas->setTableLayout(&m_layout);
    // A new array for each table, sized from its record. It has to exist before loadTableFigures,
    // which only fills it.
    m_figures =
        CellArray(TableBounds{t.colcount + 1, t.rowcount + 1, t.fixcols, t.fixrows}, t.tableNumber);
    loadTableFigures();

    // Set directly, not through selectCell, which paints no titles when the canvas already stands
    // on the cell asked for.
    m_canvas->setCurrentCell(0, 0);
    m_canvas->setTopLeft(0, 0);
    HighLight(t.fixcols + 1, t.fixrows + 1, kAqua);
    m_anchor = QPoint(0, 0);
    // Replaces the buffer left over from the previous table, and so must run before m_showing is
    // lowered and PutData can write again.
    enterCurrentCell();
    m_showing = false;
    m_canvas->setShowing(false);
    m_canvas->setFocus();
    return true;
}

void TableEditorWindow::loadTableFigures()
{
    const ProgramState& state = programState();
    try {
        loadFigures(state, m_layout.table.ident, m_figures);
    } catch (const KdsError& e) {
        // A load that broke off halfway must not leave some of the figures on show as if they were
        // the whole table.
        m_figures.clear();
        prompt().message(QStringLiteral("Ошибка при обращении к данным таблицы: %1. Таблица: %2, "
                                        "ID: %3")
                             .arg(e.message(), m_layout.table.tableNumber)
                             .arg(m_layout.table.ident));
    }
}

void TableEditorWindow::HighLight(int column, int row, const QColor& colour)
{
    m_canvas->highlight(column, row, colour);
}

QString TableEditorWindow::shownText(double value) const
{
    return shownFigureText(value, m_displayDecimals);
}

// Takes data coordinates, which are also the keys of both sets of marks; only the look-up of the
// figure needs the storage offset.
QString TableEditorWindow::cellShownText(int column, int row) const
{
    const TableRecord& t = m_layout.table;
    const double value = m_figures.value(column + t.fixcols + 2, row + t.fixrows + 2);
    // A zero that a control marks is shown, so the user sees which figure is missing.
    if (value == 0.0
        && (m_errorMarks.contains(QPoint(column, row))
            || m_liveMarks.contains(QPoint(column, row))))
        return m_displayDecimals ? QStringLiteral("0.00") : QStringLiteral("0");
    return shownText(value);
}

// With two fixed columns, data column 0 is storage column 4, while its title is layout column 3.
int TableEditorWindow::storageColumn() const
{
    return m_canvas->currentColumn() + m_layout.table.fixcols + 2;
}

int TableEditorWindow::storageRow() const
{
    return m_canvas->currentRow() + m_layout.table.fixrows + 2;
}

// Rows are numbered from the first data row, but graphs count the fixed columns too: with one
// fixed column the first cell reads "Строка 1, Графа 2".
QString TableEditorWindow::positionText() const
{
    return QStringLiteral("Строка %1, Графа %2")
        .arg(m_canvas->currentRow() + 1)
        .arg(m_canvas->currentColumn() + m_layout.table.fixcols + 1);
}

QString TableEditorWindow::captionLine(int index) const
{
    return index >= 0 && index < 3 ? m_captions[index]->text() : QString();
}

void TableEditorWindow::setMessageLine(const QString& text) { m_captions[2]->setText(text); }

// Makes the buffer and the starting text equal, which is what marks a cell as having nothing to
// store. Text still in the buffer is lost here, so PutData must already have run.
void TableEditorWindow::enterCurrentCell()
{
    m_buffer = m_startingText =
        !hasFigures() ? QString() : shownText(m_figures.value(storageColumn(), storageRow()));
    m_editing = false;
    m_canvas->setEditing(false);
    m_canvas->setEditText(m_buffer);
    m_position->setText(positionText());
    showSelection();
}

void TableEditorWindow::refreshCurrentCell() { m_canvas->setEditText(m_buffer); }

// Writes the buffer to the cell the canvas calls current, so it has to run before that position
// changes. The test for a change compares texts, not numbers. Errors from reading and storing the
// figure are shown here and not passed on to the caller.
void TableEditorWindow::PutData()
{
    if (!hasFigures() || m_showing)
        return;
    const int column = storageColumn();
    const int row = storageRow();
    if (!m_figures.contains(column, row)) {
        prompt().message(QStringLiteral("Ошибка: выход за границы массива данных при сохранении. "
                                        "Колонка: %1, Строка: %2")
                             .arg(column)
                             .arg(row));
        return;
    }
    // Editing ends even when nothing is going to be written, so the caret does not stay behind in
    // an unchanged cell.
    if (m_editing) {
        m_editing = false;
        m_canvas->setEditing(false);
    }
    if (!m_plan.editable || m_buffer == m_startingText)
        return;
    const CellAddress cell{m_layout.table.ident, column, row};
    double value = 0.0;
    // Text that cannot be read as a figure is reported, and both the store and the array keep the
    // old figure.
    try {
        value = bufferValue(m_buffer, m_inputDecimals);
    } catch (const KdsError& e) {
        prompt().message(QStringLiteral("Ошибка при сохранении данных: ") + e.message());
        return;
    }
    // The figure the window showed goes along with the new one, so a change made meanwhile by
    // another program is noticed.
    const double before = m_figures.value(column, row);
    try {
        const ShownWriteOutcome outcome =
            storeOverShown(cell.tableId, {{column, row, value, before}}, QString());
        // An empty list means the typed figure went in. Otherwise the user kept the other
        // program's figure, and there is no change of ours to record.
        if (outcome.kept.isEmpty()) {
            // What the cell held when the figure went in: another program's, when the user
            // chose to write over it.
            const double stored =
                outcome.overwritten.isEmpty() ? before : outcome.overwritten.last().stored;
            m_figures.set(column, row, value);
            // The step starts from what was really replaced. If the window showed 5, another
            // program stored 7 and the user wrote 9 over it, the step is 7 to 9, and undo brings
            // back 7. Equal figures make no step.
            if (stored != value)
                m_history.push({QStringLiteral("Ввод"),
                                cell.tableId,
                                m_layout.table.fixrows,
                                {{column, row, stored, value}}});
            updateUndoEntries();
        }
        // Read back from the array, so the cell shows the figure in the display format and not as
        // it was typed.
        m_buffer = shownText(m_figures.value(column, row));
        checkLive({QPoint(m_canvas->currentColumn(), m_canvas->currentRow())});
    } catch (const KdsError& e) {
        prompt().message(QStringLiteral("Ошибка при сохранении данных: ") + e.message());
        // Show what the database holds, so the cell never looks saved when it is not.
        try {
            m_figures.set(column, row, storedFigure(programState(), cell));
        } catch (const KdsError&) {
            // When the database cannot be read either, the figure shown before the edit is the
            // best one known.
            m_figures.set(column, row, before);
        }
        m_buffer = shownText(m_figures.value(column, row));
    }
    // Equal texts again, so another PutData on this cell writes nothing.
    m_startingText = m_buffer;
    refreshCurrentCell();
}

void TableEditorWindow::selectCell(int column, int row) { moveCurrent(column, row, false); }

// Shared by plain moves and by moves that stretch the selection. Positions outside the table are
// pulled to its edge, so callers may pass a cell beyond the last one.
void TableEditorWindow::moveCurrent(int column, int row, bool extend)
{
    if (m_layout.dataColumns() <= 0 || m_layout.dataRows() <= 0)
        return;
    column = qBound(0, column, qMax(0, m_layout.dataColumns() - 1));
    row = qBound(0, row, qMax(0, m_layout.dataRows() - 1));
    const TableRecord& t = m_layout.table;
    if (column != m_canvas->currentColumn() || row != m_canvas->currentRow()) {
        // Must come before setCurrentCell, since PutData takes its address from the canvas and
        // would otherwise store the text in the new cell.
        PutData();
        HighLight(m_canvas->currentColumn() + t.fixcols + 1, m_canvas->currentRow() + t.fixrows + 1,
                  kWhite);
        m_canvas->setCurrentCell(column, row);
        m_canvas->ensureVisible(column, row);
        HighLight(column + t.fixcols + 1, row + t.fixrows + 1, kAqua);
    }
    // A plain move brings the anchor along and selects one cell; when extending, the anchor stays
    // and the selection stretches from it.
    if (!extend)
        m_anchor = QPoint(column, row);
    enterCurrentCell();
}

void TableEditorWindow::switchNumberFormats()
{
    // Noted before the formats change. Text the user is typing stays as it is, and only an
    // untouched cell is shown anew.
    const bool pendingEdit = m_buffer != m_startingText;
    m_inputDecimals = !m_inputDecimals;
    m_displayDecimals = !m_displayDecimals;
    // Both strings take the new format. If only the buffer did, the switch would look like an edit
    // and be stored.
    if (!pendingEdit && hasFigures())
        m_buffer = m_startingText = shownText(m_figures.value(storageColumn(), storageRow()));
    m_canvas->setEditText(m_buffer);
    m_canvas->update();
}

// Stores nothing itself, so callers run PutData first: TableShow replaces the figures and the
// buffer.
void TableEditorWindow::moveTo(const TableChoice& choice)
{
    setTable(choice);
    TableShow();
}

void TableEditorWindow::nextTable()
{
    // In correction mode the same command walks through the errors found and not through the
    // tables.
    if (m_correction) {
        nextError();
        return;
    }
    // Runs before the tree is asked, so the figure is stored even when there is no further table.
    PutData();
    if (!m_tree.next())
        return;
    moveTo(m_tree.choice());
}

void TableEditorWindow::previousTable()
{
    if (m_correction) {
        previousError();
        return;
    }
    PutData();
    if (!m_tree.previous())
        return;
    moveTo(m_tree.choice());
}

// The window closes even if storing fails with an exception.
void TableEditorWindow::exitTable()
{
    try {
        PutData();
    } catch (const std::exception& e) {
        prompt().message(QStringLiteral("Ошибка при выходе из таблицы: ")
                         + QString::fromUtf8(e.what()));
    }
    // Names the base class on purpose: the reject of this class calls exitTable, and the two would
    // call each other without end.
    QDialog::reject();
}

// Qt's dialog close event arrives here as well, so closing the window from its title bar also
// stores the current cell.
void TableEditorWindow::reject() { exitTable(); }

void TableEditorWindow::clearTable()
{
    if (!m_plan.clear || !hasFigures())
        return;
    // Stored before the question, so a figure just typed becomes an undo step of its own and
    // survives if the user answers no.
    PutData();
    if (!prompt().question(QStringLiteral("Удалить содержимое таблицы?")))
        return;
    try {
        // Recorded as one step, so a single undo brings the whole table back.
        recordTableChange(QStringLiteral("Очистка таблицы"),
                          [this] { clearStoredFigures(programState(), m_layout.table.ident); });
    } catch (const KdsError& e) {
        prompt().message(e.message());
        return;
    }
    m_figures.clear();
    // Both strings are emptied together, which leaves nothing pending for the current cell.
    m_buffer.clear();
    m_startingText.clear();
    refreshCurrentCell();
    m_canvas->update();
}

// Adds up the array in memory, for the graph of the current cell. PutData goes first so that a
// figure just typed is counted.
void TableEditorWindow::showColumnChecksum()
{
    PutData();
    if (!hasFigures())
        return;
    prompt().message(QString::number(columnChecksum(m_figures, storageColumn())));
}

void TableEditorWindow::showRowChecksum()
{
    PutData();
    if (!hasFigures())
        return;
    prompt().message(QString::number(rowChecksum(m_figures, storageRow())));
}

// Unlike the sums by graph and by row, this one is taken from the stored figures, so it can fail
// and can include what other programs wrote.
void TableEditorWindow::showStoredChecksum()
{
    PutData();
    if (!hasFigures())
        return;
    try {
        prompt().message(
            QString::number(storedTableChecksum(programState(), m_layout.table.ident)));
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

} // namespace kds
