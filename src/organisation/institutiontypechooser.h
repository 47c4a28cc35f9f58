#pragma once

#include "organisation/treemarkingwidget.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace kds {

struct ProgramState;

// The type chooser of "В разрезе типов учреждений": the types tree with the marking rule; its
// result is the institutions of the marked leaf types.
class InstitutionTypeChooser : public QDialog {
    Q_OBJECT
public:
    static inline const QString kNothingChosen =
        QStringLiteral("Необходимо выбрать тип или группу типов учреждений!");

    explicit InstitutionTypeChooser(ProgramState& state, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return m_tree; }
    TreeWidgetMarking& marking() { return m_marking; }

    // Both set the current selection first; false (after the message) when no leaf type is
    // marked.
    bool computeSelection();
    void IndicatorsClick();
    void SectionsClick();

private:
    QString chosenCaption() const;
    void runGuarded(const std::function<void()>& command);

    ProgramState& m_state;
    QTreeWidget* m_tree;
    TreeWidgetMarking m_marking;
};

} // namespace kds
