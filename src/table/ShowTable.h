#pragma once

#include "engine/cellarray.h"
#include "table/tablelayout.h"
#include "table/tablemenus.h"
#include "table/tabletree.h"

#include <QDialog>
#include <QMap>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace kds {

class TableCanvas;

// The table editor: one table of one form, its titles as printed and its figures of the
// current unit, stored cell by cell as the user leaves them.
class TVTable : public QDialog {
    Q_OBJECT
public:
    explicit TVTable(QWidget* parent = nullptr);
    ~TVTable() override;

    // Set up by the opener before the window is shown.
    void setTable(const TableChoice& choice);
    void setTableTree(const TableTree& tree);
    void setExpressionBuilder(bool builder);
    // In "Input" the entry "Разрезать" follows the forms list's "Пересчитать форму".
    void setSplitInInput(bool visible);

    // Sets the window up for table `tableId` of form `formId` over the program state: the
    // form's and the table's entries of `tree` (by default the form's tables from the
    // catalogues) become the caption lines and the tables walked by "След. таблица".
    void prepareTable(int formId, int tableId, const TableTree* tree = nullptr);
    // The opener's entry point: prepares the window and shows it modally.
    static int openTable(int formId, int tableId, QWidget* parent = nullptr,
                         const TableTree* tree = nullptr, const QString& caption = {});

    // Builds the whole picture; false when the table could not be shown (the window closes).
    bool TableShow();
    // Paints the titles of layout cell (column, row) with the colour.
    void HighLight(int column, int row, const QColor& colour);
    // Stores the edit buffer into the current cell.
    void PutData();

    // Moves to the data cell (data coordinates), storing the cell being left.
    void selectCell(int column, int row);
    void nextTable();
    void previousTable();
    void exitTable();

    // What tests and the other parts of the editor read.
    const TableLayout& tableLayout() const { return m_layout; }
    const CellArray& figures() const { return m_figures; }
    TableCanvas* canvas() const { return m_canvas; }
    QString editBuffer() const { return m_buffer; }
    QString startingText() const { return m_startingText; }
    QString positionText() const;
    QString captionLine(int index) const;
    // The third caption line: rule marks, error texts, built references.
    void setMessageLine(const QString& text);
    bool inputDecimals() const { return m_inputDecimals; }
    bool displayDecimals() const { return m_displayDecimals; }
    const TableMenuPlan& menuPlan() const { return m_plan; }
    // A menu entry by its caption path, such as "Контрольная сумма/по графе".
    QAction* menuAction(const QString& path) const;
    const TableChoice& tableChoice() const { return m_choice; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void buildMenus();
    void applyMenuPlan();
    QAction* addEntry(QMenu* menu, const QString& caption, const QString& path);
    QMenu* addMenu(QMenuBar* bar, const QString& caption);
    QMenu* addSubMenu(QMenu* parent, const QString& caption, const QString& path);
    void failAndClose(const QString& message);
    void loadTableFigures();
    QString shownText(double value) const;
    QString cellShownText(int column, int row) const;
    void enterCurrentCell();
    void refreshCurrentCell();
    bool handleGridKey(QKeyEvent* event);
    void moveTo(const TableChoice& choice);
    void switchNumberFormats();
    void clearTable();
    void showColumnChecksum();
    void showRowChecksum();
    void showStoredChecksum();
    // False while no table is built and for a table without data cells.
    bool hasFigures() const
    {
        return m_figures.bounds().found() && m_layout.dataColumns() > 0 && m_layout.dataRows() > 0;
    }
    int storageColumn() const;
    int storageRow() const;

    TableChoice m_choice;
    TableTree m_tree;
    bool m_expressionBuilder = false;
    bool m_splitInInput = false;
    bool m_built = false;
    bool m_showing = false;

    TableLayout m_layout;
    CellArray m_figures;
    TableMenuPlan m_plan;
    bool m_inputDecimals = false;
    bool m_displayDecimals = false;
    QString m_buffer;
    QString m_startingText;

    QMenuBar* m_menuBar = nullptr;
    QMap<QString, QAction*> m_actions;
    QLabel* m_position = nullptr;
    QLabel* m_captions[3] = {nullptr, nullptr, nullptr};
    TableCanvas* m_canvas = nullptr;
};

} // namespace kds
