#pragma once

#include <QDialog>
#include <QList>

namespace kds {

class InstitutionMarkTree;
struct ProgramState;

// The institutions of a summary report, chosen on the whole administrative tree; OK stores
// the marked institutions in tree order as the report's `include`.
class ReportInstitutionsDialog : public QDialog {
    Q_OBJECT
public:
    ReportInstitutionsDialog(ProgramState& state, int reportId, const QString& reportName,
                             QWidget* parent = nullptr);

    InstitutionMarkTree* tree() const { return m_tree; }
    // OK: stores the composition and closes.
    void OkClick();

private:
    ProgramState& m_state;
    int m_reportId;
    InstitutionMarkTree* m_tree;
};

} // namespace kds
