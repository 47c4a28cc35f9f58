#pragma once

#include "engine/cellarray.h"
#include "table/cellrules.h"
#include "table/cellselection.h"
#include "table/controlcellcolors.h"
#include "table/figureundo.h"
#include "table/formulacellcolors.h"
#include "table/livecontrols.h"
#include "table/tablecanvas.h"
#include "table/tablelayout.h"
#include "table/tablemenus.h"
#include "table/tablestructureedit.h"
#include "table/tabletree.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QMap>
#include <QPoint>
#include <QSet>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QProgressBar;
class QStatusBar;

namespace kds {

class TableCanvas;
class CellRuleDialog;
class ResultListWindow;
class TitleEditorDialog;

// The table editor: one table of one form, its titles as printed and its figures of the
// current unit, stored cell by cell as the user leaves them.
class TableEditorWindow : public QDialog {
    Q_OBJECT
public:
    explicit TableEditorWindow(QWidget* parent = nullptr);
    ~TableEditorWindow() override;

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

    // Cell rules: "Настройка" entries (the first is the primary line), "Подсветка" ->
    // "Формулы", "Пересчитать таблицу".
    void openRuleDialog(RuleLine line);
    // The line the first "Настройка" entry edits.
    RuleLine primaryLine() const;
    void setRuleHighlighting(bool on);
    bool ruleHighlighting() const { return m_ruleHighlighting; }
    const RuleMarks& ruleMarks() const { return m_ruleMarks; }
    CellRgb ruleColourOf(int column, int row) const;
    void recalculateTable();

    // Controls: "Контроль", "Ошибки" -> "Список" and "Корректировка", "Подсветка" ->
    // "Контроли".
    void runControls();
    void showErrorList();
    void showCellHistory(); // tableeditorhistory.cpp
    void setOutlierHighlighting(bool on);
    bool isOutlier(int column, int row) const; // data coordinates
    static QColor outlierColour();
    void switchCorrection();
    bool correctionMode() const { return m_correction; }
    int errorIndex() const { return m_errorIndex; }
    void nextError();
    void previousError();
    // Error marks by data cell (x = column, y = row).
    const QHash<QPoint, QColor>& errorMarks() const { return m_errorMarks; }
    void setControlHighlighting(bool on);
    bool controlHighlighting() const { return m_controlHighlighting; }
    const ControlCounts& controlCounts() const { return m_controlCounts; }
    CellRgb controlColourOf(int column, int row) const;
    // The look of a data cell: rule or control colour, error mark.
    CellDecoration cellDecorationOf(int column, int row) const;

    // Structure ("Добавить", "Удалить"; administrative mode): every edit runs in one
    // transaction and the picture is rebuilt on the first data cell.
    void insertLine(TableLine line, bool after);
    void deleteLine(TableLine line);
    // Stores the figures shown and checks the administrative mode before a structure edit.
    bool readyForStructureEdit();
    void clearTable();

    // "В Excel" and "Подгрузить таблицу".
    void exportToNewWorkbook();
    void exportToExistingFile();
    void exportToOpenWorkbook();
    void loadFromExchangeFile();
    void loadFromWorkbook();
    // The sheet this table is written to and read from: the form name and the table number.
    QString sheetName() const;

    // "Разрезать" -> "Ячейку", "Строку", "Графу".
    void breakDownCell();
    void breakDownRow();
    void breakDownGraph();

    // A double click on the canvas: a title box opens the title editor.
    void dispatchDoubleClick(const QPoint& point);
    void openTitleEditor(int boxIndex);
    // The controls of a cell and the expression builder (tableeditorcontrolbuilder.cpp). A
    // double click on a data cell: with control highlighting on, the control editor opens
    // locked on the cell's controls through the opener that the controls subsystem sets; in
    // the builder it marks or unmarks the cell, and the message line gets the reference.
    using CellControlsOpener =
        std::function<void(TableEditorWindow& editor, int dataColumn, int dataRow)>;
    static void setCellControlsOpener(CellControlsOpener opener);
    bool dataCellDoubleClicked(int column, int row);
    const QSet<QPoint>& builderMarks() const { return m_builderMarks; }
    QString builderReferenceText() const;
    // Opens the table editor modally as the expression builder on a table of the form; the
    // reference text of its message line when it closes.
    static QString runExpressionBuilder(int formId, const QString& formName,
                                        const QString& tableCode, const QString& formCaption,
                                        const QString& tableCaption, QWidget* parent);

    // Spreadsheet habits. A cell is either shown (typing replaces its figure) or edited (F2, a
    // double click or the first key typed: keys add to the figure, the caret at its end).
    bool editing() const { return m_editing; }
    void editCurrentCell();
    // The selected rectangle: from the anchor to the current cell (tableeditorselection.cpp).
    CellRange selection() const;
    // Moves the current cell and stretches the selection from its anchor to it.
    void extendSelection(int column, int row);
    void selectRows(int first, int last);
    void selectColumns(int first, int last);
    void selectAll();
    // The status bar's sum, count and average of the selected figures.
    QString selectionSummary() const;
    // Delete: clears the selected data cells, asking first when there are several.
    void clearSelectedCells();
    // Ctrl+Z, Ctrl+Y over every change of figures since the window opened
    // (tableeditorundo.cpp).
    void undo();
    void redo();
    const FigureUndoHistory& undoHistory() const { return m_history; }
    // "Обновить" (F5; in the "Net" mode F5 stays the rule key): the shown table's figures
    // read again from the store, so that what other programs stored appears; the current cell
    // and the selection stay (tableeditorrefresh.cpp).
    void refreshFigures();
    // Ctrl+C, Ctrl+V (tableeditorclipboard.cpp).
    void copySelection();
    void paste();
    // "Контроль при вводе" (tableeditorlivecontrols.cpp): each stored figure checks the
    // table's controls that use it; the failing ones mark their cells.
    void setLiveControls(bool on);
    bool liveControls() const { return m_liveControls; }
    const LiveControlMarks& liveMarks() const { return m_liveMarks; }
    // The tooltip of a data cell: the texts of the failing controls that mark it.
    QString cellToolTip(int column, int row) const;
    // Ctrl+F: moves to the next row or graph whose titles hold a text (tableeditorfind.cpp).
    void findTitle();

    // How the rule dialog and the list window are shown; tests replace them.
    std::function<int(CellRuleDialog&)> execRuleDialog;
    std::function<int(ResultListWindow&)> execListWindow;
    std::function<int(TitleEditorDialog&)> execTitleEditor;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void buildMenus();
    void addCellHistoryEntry(QMenuBar* bar);
    void addOutlierEntry(QMenu* highlight); // tableeditoroutliers.cpp
    void applyMenuPlan();
    void showPlannedEntries();
    void fitMenuBar();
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
    void buildStructureMenus();
    void buildOutputMenus();
    void buildBreakdownMenus();
    void connectDoubleClick();
    void showNotYet();
    void reloadFigures();
    void showList(ResultListWindow& list);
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
    void buildRuleAndControlMenus();
    void collectRuleMarks();
    void countCellControls();
    void showError(int index);
    void clearErrorMarks();
    void markSide(const QString& side, const QString& cycleElement, const QColor& colour);
    void setCorrectionCaptions(bool on);
    QString ruleHeading(RuleLine line) const;
    QString catalogueFormName() const;
    // What the controls of this table see of it.
    ControlCountTable controlCountTable() const;

    void buildEditMenu();
    void applyEditPlan();
    void moveCurrent(int column, int row, bool extend);
    void showSelection();
    void titleClicked(int boxIndex);
    // Runs a write of figures of the shown table, takes the figures it changed into the
    // array and the undo history as one step, and checks them while typing is checked.
    void recordTableChange(const QString& what, const std::function<void()>& write);
    void takeStoredChanges(const FigureStep& step, bool after);
    // Writes of the editor expect each cell to hold what the window showed; a cell another
    // program changed meanwhile is written only when the user says so, else the window takes
    // the stored figure (tableeditorconflicts.cpp).
    struct ShownWriteOutcome {
        QList<FigureConflict> overwritten; // the user chose the new figure
        QList<FigureConflict> kept;        // the user kept the stored one
    };
    QList<FigureWrite> expectingShown(QList<FigureWrite> writes) const;
    ShownWriteOutcome storeOverShown(int tableId, QList<FigureWrite> writes, const QString& detail);
    void stepFigures(bool undo);
    bool dropPendingEdit();
    void updateUndoEntries();
    void checkLive(const QList<QPoint>& cells);
    void loadLiveControls();
    bool closedForPaste(int column, int row) const;

    TableChoice m_choice;
    TableTree m_tree;
    bool m_expressionBuilder = false;
    bool m_splitInInput = false;
    bool m_built = false;
    bool m_showing = false;

    TableLayout m_layout;
    CellArray m_figures;
    TableMenuPlan m_plan;
    bool m_planApplied = false;
    TableMenuContext m_menuContext;
    bool m_inputDecimals = false;
    bool m_displayDecimals = false;
    QString m_buffer;
    QString m_startingText;
    bool m_editing = false;
    QPoint m_anchor; // the selection's fixed corner (data coordinates)
    FigureUndoHistory m_history;
    bool m_liveControls = false;
    LiveControlMarks m_liveMarks;
    QSet<QPoint> m_networkRuleCells; // computed by rules in the "Net" mode
    QString m_findText;
    int m_foundBox = -1;

    QMenuBar* m_menuBar = nullptr;
    QMap<QString, QAction*> m_actions;
    QLabel* m_position = nullptr;
    QLabel* m_captions[3] = {nullptr, nullptr, nullptr};
    TableCanvas* m_canvas = nullptr;
    QProgressBar* m_progress = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_summary = nullptr;

    bool m_highlightingSet = false;
    bool m_ruleHighlighting = false;
    RuleMarks m_ruleMarks;
    bool m_controlHighlighting = false;
    ControlCounts m_controlCounts;
    bool m_correction = false;
    int m_errorIndex = 0;
    QHash<QPoint, QColor> m_errorMarks;
    QSet<QPoint> m_builderMarks; // data cells (x = column, y = row)
    bool m_cellControlsOpen = false;
    bool canvasDoubleClicked(QMouseEvent* event);
    void setUpBuilder();
    QSet<QPoint> m_outlierMarks; // of the table m_outlierTable
    int m_outlierTable = -1;
};

} // namespace kds
