/*
 * Shows the indicator grid of one set in a dialog and passes edits of its titles, formulas and
 * identifiers to the main database. A single edit field serves both the grid and the identifier
 * list, and m_target records which of the two it belongs to. Commands run through run(), write by
 * way of IndicatorGridEdit or replaceInFormulas, then call reload(), which reads the model anew
 * and redraws the widgets from it. While the widgets are being refilled, m_filling keeps their
 * selection signals from changing the target or the edited text.
 */
#include "indicators/indicatorgrideditor.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "engine/referencedecipherpanel.h"
#include "indicators/indicatordiscrepancies.h"
#include "indicators/indicatorgridedit.h"
#include "indicators/indicatorreplace.h"
#include "shell/programstate.h"
#include "shell/shelltexts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace kds {

IndicatorGridEditor::IndicatorGridEditor(ProgramState& state, int term, QWidget* parent)
    : QDialog(parent), m_state(state), m_term(term)
{
    setWindowTitle(
        shelltext::applicationTitle(state.workingYear, state.configName, state.reportLevel.name)
        + u' ' + indicatorSetName(state.mainDb(), term));
    resize(1100, 720);
    auto* layout = new QVBoxLayout(this);
    // The menu bar is attached through layout(), so the dialog's layout has to exist before this
    // call.
    buildMenu();

    m_grid = new QTableWidget;
    // The headers carry the numbers and let widths and heights be dragged.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setWordWrap(true);
    m_grid->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: cyan; "
                                         "color: black; border: 1px solid black; }"));

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* replace = new QWidget;
    auto* replaceLayout = new QHBoxLayout(replace);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Что искать"));
    m_replacement = new QLineEdit;
    m_replacement->setPlaceholderText(QStringLiteral("На что заменить"));
    m_scope = new QComboBox;
    m_scope->addItems(
        {QStringLiteral("т"), QStringLiteral("г"), QStringLiteral("с"), QStringLiteral("все")});
    auto* replaceButton = new QPushButton(QStringLiteral("Заменить"));
    // In a dialog an auto-default button is pressed by Enter, so without this Enter in the search
    // field could start a replacement.
    replaceButton->setAutoDefault(false);
    replaceLayout->addWidget(m_search, 1);
    replaceLayout->addWidget(m_replacement, 1);
    replaceLayout->addWidget(m_scope);
    replaceLayout->addWidget(replaceButton);
    sideLayout->addWidget(replace);
    sideLayout->addWidget(new QLabel(QStringLiteral("Идентификаторы")));
    m_identifiers = new QListWidget;
    sideLayout->addWidget(m_identifiers, 1);

    auto* top = new QSplitter(Qt::Horizontal);
    top->addWidget(m_grid);
    top->addWidget(side);
    top->setStretchFactor(0, 3);
    top->setStretchFactor(1, 2);
    layout->addWidget(top, 3);

    auto* editRow = new QHBoxLayout;
    m_edit = new QPlainTextEdit;
    m_edit->setMaximumHeight(80);
    auto* ok = new QPushButton(QStringLiteral("Ok"));
    ok->setAutoDefault(false);
    editRow->addWidget(m_edit, 1);
    editRow->addWidget(ok);
    layout->addLayout(editRow);
    m_decipher = new QTextEdit;
    m_decipher->setObjectName(QStringLiteral("IndicatorDecipher"));
    m_decipher->setReadOnly(true);
    m_decipher->setMaximumHeight(150);
    layout->addWidget(m_decipher, 1);
    // The panel works on both text widgets, and decipherAtCaret() uses it on each caret move, so
    // it is created before the signals are connected.
    m_panel = std::make_unique<ReferenceDecipherPanel>(m_edit, m_decipher);

    connect(ok, &QPushButton::clicked, this, [this] { run([this] { OkClick(); }); });
    connect(replaceButton, &QPushButton::clicked, this,
            [this] { run([this] { ReplaceClick(); }); });
    connect(m_edit, &QPlainTextEdit::cursorPositionChanged, this, [this] { decipherAtCaret(); });
    // Follows moves of the current cell, by keyboard as well as by mouse. A row of -1 means that
    // no cell is current, and the field then keeps its text.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (m_filling || row < 0)
            return;
        m_target = Target::Grid;
        m_identifiers->clearSelection();
        m_edit->setPlainText(m_model.text(row, column));
    });
    // A click on the cell that is already current does not emit currentCellChanged. This handler
    // brings the edit field back to that cell after an identifier was being edited.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // Fixed titles cannot become the current cell: the field keeps the current one's text.
        if (m_fixedTitles && (row == 0 || column == 0))
            return;
        m_target = Target::Grid;
        m_identifiers->clearSelection();
        m_edit->setPlainText(m_model.text(row, column));
    });
    // itemClicked also covers a click on the row that is already current, while currentRowChanged
    // below covers keyboard moves. When both fire for one click, the second call merely repeats
    // the selection.
    connect(m_identifiers, &QListWidget::itemClicked, this,
            [this] { selectIdentifier(m_identifiers->currentRow()); });
    connect(m_identifiers, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling && row >= 0)
            selectIdentifier(row);
    });

    // The object exists in admin mode only, and showGrid() takes a null pointer to mean that no
    // cell is to be marked. It has to be created before the first reload() for the marks to appear
    // at once.
    if (state.adminMode)
        m_discrepancies = std::make_unique<IndicatorDiscrepancies>(state);
    reload();
    // Row 0 and column 0 hold titles, so the first formula cell is (1, 1), and it exists only when
    // there are at least two rows and two columns.
    if (m_model.rowCount > 1 && m_model.columnCount > 1)
        selectCell(1, 1);
}

// Defined here, where the classes held by the unique_ptr members are complete and can be deleted.
IndicatorGridEditor::~IndicatorGridEditor() = default;

// Looks for a reference in the text before the first semicolon, and leaves the lookup to the panel
// when the caret is past it or no reference is found there. In "A+B;x" the semicolon is at 3, so
// carets 0 to 3 search "A+B" alone, and a caret at 4 goes to the panel.
void IndicatorGridEditor::decipherAtCaret()
{
    // The suffix after ";" is no part of the reference before it.
    const QString text = m_edit->toPlainText();
    const int caret = m_edit->textCursor().position();
    const qsizetype semicolon = text.indexOf(u';');
    if (semicolon >= 0 && caret <= semicolon) {
        if (const auto span = ReferenceDecipher::referenceAt(text.left(semicolon), caret)) {
            m_panel->showReference(span->text);
            return;
        }
    }
    m_panel->decipherAtCaret();
}

void IndicatorGridEditor::buildMenu()
{
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    // Wraps the handler in run(), so a menu command that throws KdsError ends in a message.
    const auto item = [this](QMenu* menu, const QString& text,
                             void (IndicatorGridEditor::*slot)()) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this,
                [this, slot] { run([this, slot] { (this->*slot)(); }); });
        return action;
    };
    QMenu* add = bar->addMenu(QStringLiteral("Добавить"));
    QMenu* addRow = add->addMenu(QStringLiteral("Строку"));
    // Opening the submenu stores the edited text first, as "Ok" would.
    connect(addRow, &QMenu::aboutToShow, this, [this] { run([this] { saveIfChanged(); }); });
    item(addRow, QStringLiteral("Перед текущей"), &IndicatorGridEditor::AddRowBeforeClick);
    item(addRow, QStringLiteral("В конец"), &IndicatorGridEditor::AddRowAtEndClick);
    QMenu* addColumn = add->addMenu(QStringLiteral("Графу"));
    item(addColumn, QStringLiteral("Перед текущей"), &IndicatorGridEditor::AddColumnBeforeClick);
    item(addColumn, QStringLiteral("В конец"), &IndicatorGridEditor::AddColumnAtEndClick);
    item(add, QStringLiteral("Идентификатор"), &IndicatorGridEditor::AddIdentifierClick);
    QMenu* remove = bar->addMenu(QStringLiteral("Удалить"));
    item(remove, QStringLiteral("Строку"), &IndicatorGridEditor::DeleteRowClick);
    item(remove, QStringLiteral("Графу"), &IndicatorGridEditor::DeleteColumnClick);
    item(remove, QStringLiteral("Идентификатор"), &IndicatorGridEditor::DeleteIdentifierClick);
    QMenu* sizes = bar->addMenu(QStringLiteral("Размеры"));
    // The action is kept because ToggleFixedClick() changes its caption.
    m_fixed = item(sizes, QStringLiteral("Выключить"), &IndicatorGridEditor::ToggleFixedClick);
    item(sizes, QStringLiteral("Сохранить"), &IndicatorGridEditor::SaveSizesClick);
    item(sizes, QStringLiteral("Установить стандартные"), &IndicatorGridEditor::StandardSizesClick);
    QAction* exit = bar->addAction(QStringLiteral("Выход"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);
}

// Turns a KdsError into a message to the user; other exceptions pass through. The command ends
// where it threw, so a handler whose write fails never reaches its reload(), and the grid and the
// edit field stay as they were.
void IndicatorGridEditor::run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

// Called after each write so that the indexes and texts in m_model match the database again. The
// edit field is not refilled here, which is why handlers that move to a cell or identifier call
// selectCell() or selectIdentifier() afterwards.
void IndicatorGridEditor::reload()
{
    m_model = readIndicatorGrid(m_state.mainDb(), m_term);
    showGrid();
}

void IndicatorGridEditor::showGrid()
{
    m_filling = true;
    // Taken before clear(), which also drops the current cell. The position is restored at the end
    // of the method.
    const int row = m_grid->currentRow(), column = m_grid->currentColumn();
    m_grid->clear();
    m_grid->setRowCount(m_model.rowCount);
    m_grid->setColumnCount(m_model.columnCount);
    const QColor fixed = palette().color(QPalette::Button);
    for (int r = 0; r < m_model.rowCount; ++r) {
        for (int c = 0; c < m_model.columnCount; ++c) {
            auto* cell = new QTableWidgetItem(m_model.text(r, c));
            cell->setToolTip(cell->text());
            const bool title = r == 0 || c == 0;
            // With ItemIsEnabled as the sole flag, a fixed title loses the selectable flag and
            // cannot be highlighted.
            if (title) {
                cell->setBackground(fixed);
                if (m_fixedTitles)
                    cell->setFlags(Qt::ItemIsEnabled);
            } else if (m_discrepancies && !m_model.cell(r, c).isEmpty()
                       && m_discrepancies->formulaDiffers(m_model.cell(r, c))) {
                // Reached only for a formula cell that is not empty, and only when the discrepancy
                // check exists.
                cell->setBackground(kDiscrepancyBackground);
            }
            m_grid->setItem(r, c, cell);
        }
    }
    QStringList columnNumbers, rowNumbers;
    // Column 0 holds the row titles and gets a blank header, so the number shown above a column
    // equals its index in the model. Rows follow the same rule.
    for (int c = 0; c < m_model.columnCount; ++c)
        columnNumbers << (c ? QString::number(c) : QString());
    for (int r = 0; r < m_model.rowCount; ++r)
        rowNumbers << (r ? QString::number(r) : QString());
    m_grid->setHorizontalHeaderLabels(columnNumbers);
    m_grid->setVerticalHeaderLabels(rowNumbers);
    // A stored width narrower than the column's texts is widened on the screen, up to a
    // limit: a long formula is read in the edit field and its tooltip.
    constexpr int kWidestShown = 400;
    const QFontMetrics metrics(m_grid->font());
    for (int c = 0; c < m_model.columnCount; ++c) {
        int needed = 0;
        // The 16 pixels leave room around the text inside the cell.
        for (int r = 0; r < m_model.rowCount; ++r)
            needed = std::max(needed, metrics.horizontalAdvance(m_model.text(r, c)) + 16);
        // The limit applies to the widening alone, not to the stored width. With 80 stored and 520
        // needed the column is shown at 400; with 500 stored it stays at 500.
        m_grid->setColumnWidth(c, std::max(m_model.widths.value(c, IndicatorGrid::kDefaultWidth),
                                           std::min(needed, kWidestShown)));
    }
    for (int r = 0; r < m_model.rowCount; ++r)
        m_grid->setRowHeight(r, m_model.heights.value(r, IndicatorGrid::kDefaultHeight));
    m_identifiers->clear();
    for (const IndicatorIdentifier& id : m_model.identifiers)
        m_identifiers->addItem(id.text);
    // The grid may have shrunk since the position was taken, so it is clamped: with row 5 current
    // and five rows left, row 4 becomes current.
    if (row >= 0 && column >= 0)
        m_grid->setCurrentCell(std::min(row, m_model.rowCount - 1),
                               std::min(column, m_model.columnCount - 1));
    m_filling = false;
}

// Sets the target and the text itself and does not rely on currentCellChanged, because after a
// reload the wanted cell is often current already and no signal would come.
void IndicatorGridEditor::selectCell(int row, int column)
{
    m_grid->setCurrentCell(row, column);
    m_target = Target::Grid;
    m_identifiers->clearSelection();
    m_edit->setPlainText(m_model.text(row, column));
}

// Makes an identifier the target of the edit field. An index outside the list, such as -1 for no
// selection, changes nothing. The flag keeps setCurrentRow() from calling this method again
// through currentRowChanged.
void IndicatorGridEditor::selectIdentifier(int index)
{
    if (index < 0 || index >= m_model.identifiers.size())
        return;
    m_filling = true;
    m_identifiers->setCurrentRow(index);
    m_filling = false;
    m_target = Target::Identifiers;
    m_edit->setPlainText(m_model.identifiers.at(index).text);
}

int IndicatorGridEditor::currentRow() const { return m_grid->currentRow(); }
int IndicatorGridEditor::currentColumn() const { return m_grid->currentColumn(); }

// The model's text for whatever the edit field now belongs to, empty when nothing is current. List
// rows can index m_model.identifiers directly because showGrid() adds them in that order.
QString IndicatorGridEditor::targetText() const
{
    if (m_target == Target::Identifiers) {
        const int index = m_identifiers->currentRow();
        return index >= 0 ? m_model.identifiers.value(index).text : QString();
    }
    return currentRow() >= 0 ? m_model.text(currentRow(), currentColumn()) : QString();
}

void IndicatorGridEditor::saveIfChanged()
{
    if (m_edit->toPlainText() != targetText())
        OkClick();
}

// Stores the edit field into the identifier or cell it belongs to. The position is read first and
// selected again after the reload, which refills the field with the text as it was read back.
void IndicatorGridEditor::OkClick()
{
    const int row = currentRow(), column = currentColumn();
    // QPlainTextEdit returns line breaks as a bare line feed, and they are passed on as a carriage
    // return and line feed: "a\nb" becomes "a\r\nb".
    const QString text = IndicatorGridEdit::okText(m_edit->toPlainText().replace(u'\n', "\r\n"),
                                                   m_model.isFormulaCell(row, column));
    IndicatorGridEdit edit(m_state.mainDb(), m_term);
    if (m_target == Target::Identifiers) {
        const int index = m_identifiers->currentRow();
        if (index < 0)
            return;
        // The database key is the identifier's number, not its place in the list; the two differ
        // once numbers have gaps.
        edit.storeIdentifier(m_model.identifiers.at(index).number, text);
        reload();
        selectIdentifier(index);
        return;
    }
    if (row < 0 || column < 0)
        return;
    // The column width and row height go along as they are on the screen, including any widening
    // done by showGrid().
    edit.storeCell(row, column, text, m_grid->columnWidth(column), m_grid->rowHeight(row));
    reload();
    selectCell(row, column);
}

void IndicatorGridEditor::ReplaceClick()
{
    IndicatorReplace request;
    // The combo box lists its entries in the order of the Scope enumerators, so the index converts
    // directly: 0 is Set, 1 Column, 2 Row and 3 All. Reordering either one breaks the match.
    request.scope = IndicatorReplace::Scope(m_scope->currentIndex());
    request.term = m_term;
    request.row = currentRow();
    request.column = currentColumn();
    request.search = m_search->text();
    request.replacement = m_replacement->text();
    // A refused request throws before anything is changed, and run() then shows the reason in
    // place of the result.
    const IndicatorReplaceResult result = replaceInFormulas(m_state.mainDb(), request);
    reload();
    m_state.ask().message(result.message());
}

void IndicatorGridEditor::AddRowBeforeClick()
{
    const int row = currentRow();
    // Turns down both -1, no current row, and 0, so that nothing is inserted above the column
    // titles.
    if (row < 1)
        return;
    IndicatorGridEdit(m_state.mainDb(), m_term).insertRowBefore(row);
    reload();
    selectCell(row, std::max(0, currentColumn()));
}

void IndicatorGridEditor::AddRowAtEndClick()
{
    // Indexes start at 0, so rowCount is one past the last row: with rows 0 to 4 it is 5. After
    // the reload it counts the new row too, and rowCount - 1 selects the last one, at its title.
    IndicatorGridEdit(m_state.mainDb(), m_term)
        .appendRow(m_model.rowCount, IndicatorGrid::kDefaultHeight);
    reload();
    selectCell(m_model.rowCount - 1, 0);
}

void IndicatorGridEditor::AddColumnBeforeClick()
{
    const int column = currentColumn();
    // Column 0 holds the row titles, so nothing is inserted before it, nor when no column is
    // current.
    if (column < 1)
        return;
    IndicatorGridEdit(m_state.mainDb(), m_term).insertColumnBefore(column);
    reload();
    selectCell(std::max(0, currentRow()), column);
}

void IndicatorGridEditor::AddColumnAtEndClick()
{
    IndicatorGridEdit(m_state.mainDb(), m_term)
        .appendColumn(m_model.columnCount, IndicatorGrid::kDefaultWidth);
    reload();
    selectCell(0, m_model.columnCount - 1);
}

void IndicatorGridEditor::AddIdentifierClick()
{
    IndicatorGridEdit(m_state.mainDb(), m_term).appendIdentifier();
    reload();
    // Identifiers are read in the order of their numbers, so the last entry is the one with the
    // highest number.
    selectIdentifier(int(m_model.identifiers.size()) - 1);
}

void IndicatorGridEditor::DeleteRowClick()
{
    IndicatorGridEdit(m_state.mainDb(), m_term).deleteRow(currentRow());
    reload();
}

void IndicatorGridEditor::DeleteColumnClick()
{
    IndicatorGridEdit(m_state.mainDb(), m_term).deleteColumn(currentColumn());
    reload();
}

void IndicatorGridEditor::DeleteIdentifierClick()
{
    const int index = m_identifiers->currentRow();
    if (index < 0)
        return;
    IndicatorGridEdit(m_state.mainDb(), m_term)
        .deleteIdentifier(m_model.identifiers.at(index).number);
    reload();
}

void IndicatorGridEditor::ToggleFixedClick()
{
    // The caption names what the next click will do. Only the item flags depend on this switch, so
    // redrawing is enough and the database is not read again.
    m_fixedTitles = !m_fixedTitles;
    m_fixed->setText(m_fixedTitles ? QStringLiteral("Выключить") : QStringLiteral("Включить"));
    showGrid();
}

// Read from the widget, not from the model, so dragged and automatically widened columns count at
// the width on the screen.
QList<int> IndicatorGridEditor::widths() const
{
    QList<int> list;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        list << m_grid->columnWidth(c);
    return list;
}

QList<int> IndicatorGridEditor::heights() const
{
    QList<int> list;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        list << m_grid->rowHeight(r);
    return list;
}

void IndicatorGridEditor::SaveSizesClick()
{
    // Cell (0, 0) belongs to the titles row, so the corner text passed here is the title of column
    // 0.
    IndicatorGridEdit(m_state.mainDb(), m_term).saveSizes(widths(), heights(), m_model.text(0, 0));
    reload();
}

void IndicatorGridEditor::StandardSizesClick()
{
    IndicatorGridEdit(m_state.mainDb(), m_term).standardSizes();
    reload();
}

} // namespace kds
