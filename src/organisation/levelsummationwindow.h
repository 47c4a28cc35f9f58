#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kds {

class InstitutionMarkTree;
struct ProgramState;

// "Суммирование": the figures of the ticked report levels are added up into the target level,
// for every institution or for the ones chosen on the tree.
class LevelSummationWindow : public QDialog {
    Q_OBJECT
public:
    explicit LevelSummationWindow(ProgramState& state, QWidget* parent = nullptr);

    QListWidget* sources() const { return m_sources; }
    QListWidget* targets() const { return m_targets; }
    QCheckBox* selective() const { return m_selective; }
    InstitutionMarkTree* tree() const { return m_tree; }
    QPushButton* sumButton() const { return m_sum; }
    bool tickSource(int levelId, bool on = true);
    bool chooseTarget(int levelId);

    void SumClick(); // "Суммировать"

private:
    void rebuildTargets();

    ProgramState& m_state;
    QListWidget* m_sources;
    QListWidget* m_targets;
    QCheckBox* m_selective;
    QLabel* m_treeLabel;
    InstitutionMarkTree* m_tree;
    QLabel* m_current;
    QProgressBar* m_progress;
    QPushButton* m_sum;
};

} // namespace kds
