#pragma once

#include <QDialog>

class QListWidget;

namespace kds {

struct ProgramState;

// "Состав разрезов": the incoming reports of a summary report, ticked among all the others.
class IncomingReportsDialog : public QDialog {
    Q_OBJECT
public:
    IncomingReportsDialog(ProgramState& state, int reportId, const QString& reportName,
                          QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    void OkClick();

private:
    ProgramState& m_state;
    int m_reportId;
    QListWidget* m_list;
};

} // namespace kds
