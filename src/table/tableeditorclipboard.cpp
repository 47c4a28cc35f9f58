// Copy and paste of the table editor in the clipboard formats of spreadsheets: tab-separated
// text and an HTML table, as LibreOffice Calc and Excel write and read them.
#include "table/tableeditorwindow.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "table/cellblock.h"
#include "table/cellpaste.h"
#include "table/cellstore.h"
#include "table/tablecanvas.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMimeData>
#include <QStatusBar>

namespace kds {

// Builds two blocks of the same shape from the selected rectangle: texts for the plain-text format
// and values for the HTML, so a reader can take either the shown text or the exact number. PutData
// runs before the selection and the figures are read, as in paste().
void TableEditorWindow::copySelection()
{
    if (!hasFigures() || !m_plan.showFigures)
        return;
    PutData();
    const CellRange range = selection();
    const TableRecord& t = m_layout.table;
    // The text is read by the spreadsheet in the desktop's language: its decimal separator.
    const QString point = QLocale::system().decimalPoint();
    cellblock::Block texts, values;
    for (int r = range.top; r <= range.bottom; ++r) {
        QStringList textRow, valueRow;
        for (int c = range.left; c <= range.right; ++c) {
            // Storage has fixed columns and rows ahead of the data: with fixcols = 1 and fixrows =
            // 2, data cell (0, 0) is read from storage column 3, row 4.
            const double v = m_figures.value(c + t.fixcols + 2, r + t.fixrows + 2);
            // A zero is copied as an empty cell, so the receiver cannot tell it from a cell never
            // filled.
            const QString exact = v == 0.0 ? QString() : formatNumber(v);
            valueRow << exact;
            // replace() changes the string in place, hence the copy: with a comma as the
            // separator, 12.5 goes into the text as 12,5 while the value keeps its point.
            textRow << QString(exact).replace(u'.', point);
        }
        texts << textRow;
        values << valueRow;
    }
    // Created without a parent because the clipboard takes ownership in setMimeData.
    auto* data = new QMimeData;
    data->setText(cellblock::toTabbedText(texts));
    data->setHtml(cellblock::toHtml(texts, values));
    QApplication::clipboard()->setMimeData(data);
    m_statusBar->showMessage(QStringLiteral("Скопировано ячеек: %1").arg(range.cellCount()), 5000);
}

bool TableEditorWindow::closedForPaste(int column, int row) const
{
    return m_networkRuleCells.contains(QPoint(column, row));
}

// Reads the clipboard, has the whole block checked against the table, stores it and then selects
// what was pasted. A refusal or a failed store returns before the selection is touched.
void TableEditorWindow::paste()
{
    if (!m_plan.editable || !hasFigures())
        return;
    PutData();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    cellblock::Block block;
    // A spreadsheet's HTML carries the exact values beside the shown texts.
    if (data && data->hasHtml())
        block = cellblock::fromHtml(data->html());
    // Also reached when the clipboard has HTML but no block could be read from it.
    if (block.isEmpty() && data && data->hasText())
        block = cellblock::fromTabbedText(data->text());

    const TableRecord& t = m_layout.table;
    const CellRange range = selection();
    PasteArea area;
    area.column = range.left;
    area.row = range.top;
    area.dataColumns = m_layout.dataColumns();
    area.dataRows = m_layout.dataRows();
    area.fixcols = t.fixcols;
    area.fixrows = t.fixrows;
    area.fractions = m_inputDecimals;
    area.closed = [this](int c, int r) { return closedForPaste(c, r); };
    const PasteCheck check = checkPaste(block, area);
    if (!check.refusal.isEmpty()) {
        programState().ask().message(check.refusal);
        return;
    }
    try {
        // The expected values are filled in from m_figures inside the recorded change, so
        // storeOverShown can tell which cells were changed elsewhere since they were shown.
        recordTableChange(QStringLiteral("Вставка"), [&] {
            storeOverShown(t.ident, expectingShown(check.writes), QStringLiteral("Вставка"));
        });
    } catch (const KdsError& e) {
        programState().ask().message(QStringLiteral("Ошибка при сохранении данных: ")
                                     + e.message());
        return;
    }
    // Rows of the block may differ in length; the widest one sets the width of the new selection.
    int columns = 0;
    for (const QStringList& row : block)
        columns = qMax(columns, int(row.size()));
    selectCell(range.left, range.top);
    // The far corner is cut off at the table's edge: three columns pasted at column 4 of a table
    // with six give min(7, 6) - 1 = 5, the last column.
    m_anchor = QPoint(qMin(range.left + columns, area.dataColumns) - 1,
                      qMin(range.top + int(block.size()), area.dataRows) - 1);
    showSelection();
}

} // namespace kds
