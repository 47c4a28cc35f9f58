/*
 * Declares a dialog that works on one set, picked by the term given to the constructor, with an
 * IndicatorGrid as its model. One edit field serves both the grid and the identifier list, and the
 * target tells which of the two its text belongs to. The click methods are public beside the
 * widget getters, so code outside the class can select a cell or an identifier, fill the fields
 * and run a command.
 */
#pragma once

#include "indicators/indicatorset.h"

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace kds {

struct ProgramState;
class IndicatorDiscrepancies;
class ReferenceDecipherPanel;

// The grid editor of one indicator set: titles, cell formulas and identifiers, with the replace
// panel and the decipher of the reference under the caret of the editing field.
class IndicatorGridEditor : public QDialog {
    Q_OBJECT
public:
    enum class Target { Grid, Identifiers };
    static inline const QColor kDiscrepancyBackground{255, 240, 240};

    IndicatorGridEditor(ProgramState& state, int term, QWidget* parent = nullptr);
    // Must be defined where ReferenceDecipherPanel and IndicatorDiscrepancies are complete types:
    // both are only forward-declared here, and the unique_ptr members need the full type to delete
    // them.
    ~IndicatorGridEditor() override;

    QTableWidget* grid() const { return m_grid; }
    QListWidget* identifiers() const { return m_identifiers; }
    QPlainTextEdit* editField() const { return m_edit; }
    QTextEdit* decipherField() const { return m_decipher; }
    QLineEdit* searchField() const { return m_search; }
    QLineEdit* replacementField() const { return m_replacement; }
    QComboBox* scopeBox() const { return m_scope; }
    QAction* fixedAction() const { return m_fixed; }
    Target target() const { return m_target; }
    // A reference into the dialog, not a copy, so it must not be kept longer than the dialog
    // lives.
    const IndicatorGrid& model() const { return m_model; }

    void selectCell(int row, int column);
    void selectIdentifier(int index);

    void OkClick();
    void ReplaceClick();
    void AddRowBeforeClick();
    void AddRowAtEndClick();
    void AddColumnBeforeClick();
    void AddColumnAtEndClick();
    void AddIdentifierClick();
    void DeleteRowClick();
    void DeleteColumnClick();
    void DeleteIdentifierClick();
    void ToggleFixedClick();
    void SaveSizesClick();
    void StandardSizesClick();

private:
    void buildMenu();
    void decipherAtCaret();
    void reload();
    void showGrid();
    void run(const std::function<void()>& command);
    // Saves the edited text first when it differs from what its target shows.
    void saveIfChanged();
    QString targetText() const;
    int currentRow() const;
    int currentColumn() const;
    QList<int> widths() const;
    QList<int> heights() const;

    // Held by reference: the state must outlive the dialog.
    ProgramState& m_state;
    // The set's ident in the tree, which is also the term column of the title and formula tables.
    int m_term;
    IndicatorGrid m_model;
    Target m_target = Target::Grid;
    bool m_fixedTitles = true;
    bool m_filling = false;
    QTableWidget* m_grid = nullptr;
    QListWidget* m_identifiers = nullptr;
    QPlainTextEdit* m_edit = nullptr;
    QTextEdit* m_decipher = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_replacement = nullptr;
    QComboBox* m_scope = nullptr;
    QAction* m_fixed = nullptr;
    std::unique_ptr<ReferenceDecipherPanel> m_panel;
    std::unique_ptr<IndicatorDiscrepancies> m_discrepancies;
};

} // namespace kds
