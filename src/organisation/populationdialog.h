#pragma once

#include "organisation/admstructure.h"

#include <QDialog>
#include <array>

class QLineEdit;

namespace kds {

struct ProgramState;

// The population covered by a summary report in the working year: "Всего", "Взрослые",
// "Подростки", "Дети".
class PopulationDialog : public QDialog {
    Q_OBJECT
public:
    PopulationDialog(ProgramState& state, int reportId, const QString& reportName,
                     QWidget* parent = nullptr);

    QLineEdit* field(int i) const { return m_fields[i]; }
    // Empty fields count as zero.
    Population values() const;

    void CountClick();   // "Подсчитать по учреждениям"
    void RestoreClick(); // "Восстановить"
    void OkClick();

private:
    void show(const Population& p);

    ProgramState& m_state;
    int m_reportId;
    std::array<QLineEdit*, 4> m_fields{};
};

} // namespace kds
