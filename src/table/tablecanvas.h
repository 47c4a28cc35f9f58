#pragma once

#include "table/cellselection.h"
#include "table/tablelayout.h"
#include "table/titlepainter.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

namespace kds {

// How the other parts of the editor colour a data cell: the rule, control or builder colour
// as background, and an error mark drawn as bold text in its colour. Invalid = none.
struct CellDecoration {
    QColor background;
    QColor mark;
};

// Paints the picture of one table: the corner, the header and the row-title blocks of title
// boxes and the data grid, with their pixel positions derived from the layout. The grid
// scrolls by whole columns and rows; the title blocks follow it.
class TableCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TableCanvas(QWidget* parent = nullptr);

    // Takes the layout of a new build; all boxes white, the grid at its first cell.
    void setTableLayout(const TableLayout* layout);
    void clearTable();

    // Text of a data cell (data coordinates) as it is painted when it is not current.
    std::function<QString(int column, int row)> cellText;
    // Background and error mark of a data cell; the current cell is aqua whatever it says.
    std::function<CellDecoration(int column, int row)> cellDecoration;

    // Geometry in the canvas' coordinates.
    QRect cornerRect() const;
    QRect headerRect() const;
    QRect rowTitlesRect() const;
    QRect gridRect() const;
    // A title box where it is drawn now (scrolling included).
    QRect boxRect(int index) const;
    // A data cell where it is drawn now.
    QRect cellRect(int column, int row) const;

    int leftColumn() const { return m_leftColumn; }
    int topRow() const { return m_topRow; }
    // Scrolls so that the grid's top-left cell is (column, row).
    void setTopLeft(int column, int row);
    // Scrolls as little as needed to show the whole cell.
    void ensureVisible(int column, int row);

    void setCurrentCell(int column, int row);
    int currentColumn() const { return m_currentColumn; }
    int currentRow() const { return m_currentRow; }
    // The text typed into the current cell, painted instead of its value.
    void setEditText(const QString& text);
    void setCaretShown(bool shown);
    // The caret shows while the current cell is being edited.
    void setEditing(bool editing);
    // The selected rectangle, shaded and framed when it holds more than the current cell.
    void setSelection(const CellRange& range);
    const CellRange& selection() const { return m_selection; }
    void setShowing(bool showing);
    void setFiguresShown(bool shown);

    // HighLight: every row-title box whose span holds layout row `row` and every header box
    // whose span holds layout column `column` gets the colour.
    void highlight(int column, int row, const QColor& colour);
    QColor boxColour(int index) const { return m_boxColours.value(index); }

    // The data cell under a point, or false.
    bool cellAt(const QPoint& point, int* column, int* row) const;
    // The title box drawn under a point, or -1.
    int boxAt(const QPoint& point) const;
    // Takes a box changed in the layout (its text, code or font) and draws it again.
    void refreshBox(int index);

signals:
    void cellClicked(int column, int row);
    // A cell reached with the button held down, or clicked with Shift.
    void cellDragged(int column, int row);
    void titleClicked(int boxIndex);
    void doubleClicked(const QPoint& point);
    void wheelRows(int steps);
    void topLeftChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QPoint blockOrigin(TitleBlock block) const;
    QRect blockRect(TitleBlock block) const;
    int scrollX() const;
    int scrollY() const;
    QRect gridInterior() const;
    // Width and height that the scrolled header and row titles (and the grid's cells) still
    // cover with their boxes and lines.
    int linesWidth() const;
    int linesHeight() const;
    void paintBlock(QPainter& painter, TitleBlock block, const QRect& clip);
    void paintGrid(QPainter& painter, const QRect& clip);
    void paintSelectionFrame(QPainter& painter);

    const TableLayout* m_layout = nullptr;
    QList<RenderedTitle> m_rendered;
    QList<QColor> m_boxColours;
    int m_leftColumn = 0;
    int m_topRow = 0;
    int m_currentColumn = 0;
    int m_currentRow = 0;
    QString m_editText;
    bool m_caretShown = false;
    bool m_editing = false;
    CellRange m_selection;
    QPoint m_lastDragged{-1, -1};
    bool m_showing = false;
    bool m_figuresShown = true;
};

} // namespace kds
