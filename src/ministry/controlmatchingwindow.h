#pragma once

#include "ministry/controlmatching.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kds {

struct ProgramState;

// "Сопоставление контролей": our controls against the imported ministry ones for one kind of
// control and one scope, with the import, the descriptions and the export of a form's
// ministry controls.
class ControlMatchingWindow : public QDialog {
    Q_OBJECT
public:
    explicit ControlMatchingWindow(ProgramState& state, QWidget* parent = nullptr);

    QComboBox* formPicker() const { return m_form; }
    QComboBox* tablePicker() const { return m_table; }
    QRadioButton* kindButton(int kind) const { return m_kinds[kind]; }
    QRadioButton* scopeButton(ministry::MatchScope scope) const { return m_scopes[int(scope)]; }
    QCheckBox* differingBox() const { return m_differing; }
    QLabel* summary() const { return m_summary; }
    QListWidget* oursList() const { return m_ours; }
    QListWidget* ministryList() const { return m_ministry; }

    void ImportClick();
    void MatchClick();
    void DescribeClick();
    void ExportClick();
    void showLists();

private:
    void fillTables();
    ministry::MatchRequest request() const;
    void runGuarded(const std::function<void()>& command);

    ProgramState& m_state;
    QComboBox* m_form;
    QComboBox* m_table;
    QRadioButton* m_kinds[3];
    QRadioButton* m_scopes[3];
    QCheckBox* m_differing;
    QLabel* m_summary;
    QListWidget* m_ours;
    QListWidget* m_ministry;
    std::optional<ministry::MatchResult> m_result;
};

} // namespace kds
