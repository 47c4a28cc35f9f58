#pragma once

#include "engine/formulaengine.h"
#include "table/cellrules.h"

#include <QDialog>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace kds {

class ReferenceDecipherPanel;
class TreeWidgetMarking;

// The rule dialog: the formula, condition, counting mode and institution types of the rule of
// one cell, data row or data column. Made for one use; "Ok" stores, "Удалить" deletes.
class CellRuleDialog : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        RuleAddress address;
        RuleLine line = RuleLine::Cell;
        QString title;
        QString heading;
        // The primary line's rule carries no counting mode, average or coefficient.
        bool primaryLine = false;
        // For F8 in the cell dialog: the cell's primary and crossing line rules.
        std::optional<CellRule> primaryRule;
        std::optional<CellRule> crossingRule;
    };

    explicit CellRuleDialog(const Setup& setup, QWidget* parent = nullptr);
    ~CellRuleDialog() override;

    // What the fields say now, as it would be stored.
    CellRule ruleFromFields() const;
    // Fills the fields from a rule (types marked, coefficient "1" when missing).
    void showRule(const CellRule& rule);
    // F8: the cell's rule composed from its lines.
    void composeFromLines();

    void OkClick();
    void DeleteClick();

    QTreeWidget* typeTree() const { return m_types; }
    QCheckBox* allTypes() const { return m_all; }
    QLineEdit* formulaField() const { return m_formula; }
    QPlainTextEdit* conditionField() const { return m_condition; }
    QRadioButton* countingButton() const { return m_counter; }
    QRadioButton* summingButton() const { return m_sum; }
    QLineEdit* koeffField() const { return m_koeff; }
    QCheckBox* ruralField() const { return m_rural; }
    QCheckBox* averageField() const { return m_average; }
    QPushButton* deleteButton() const { return m_delete; }
    QTextEdit* hintPanel() const { return m_hint; }
    QLabel* headingLabel() const { return m_heading; }
    // The names of the types drawn in bold.
    QStringList markedTypeNames() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadTypes();
    void markTypes(const QString& types);
    void updateAverage();

    Setup m_setup;
    QLabel* m_heading = nullptr;
    QTreeWidget* m_types = nullptr;
    QCheckBox* m_all = nullptr;
    QLineEdit* m_formula = nullptr;
    QPlainTextEdit* m_condition = nullptr;
    QRadioButton* m_counter = nullptr;
    QRadioButton* m_sum = nullptr;
    QLabel* m_koeffLabel = nullptr;
    QLineEdit* m_koeff = nullptr;
    QCheckBox* m_rural = nullptr;
    QCheckBox* m_average = nullptr;
    QPushButton* m_delete = nullptr;
    QTextEdit* m_hint = nullptr;
    std::unique_ptr<TreeWidgetMarking> m_marking;
    std::unique_ptr<ReferenceDecipherPanel> m_highlighter;
    bool m_exists = false;
};

} // namespace kds
