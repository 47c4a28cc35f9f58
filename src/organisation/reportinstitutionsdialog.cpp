/*
 * Shows the administrative tree with the report's current institutions marked and writes the
 * marked leaves back on OK. The constructor reads the stored composition, OkClick replaces it, and
 * cancelling leaves the database as it was.
 */
#include "organisation/reportinstitutionsdialog.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "organisation/institutionmarktree.h"
#include "organisation/summaryreports.h"
#include "shell/programstate.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

ReportInstitutionsDialog::ReportInstitutionsDialog(ProgramState& state, int reportId,
                                                   const QString& reportName, QWidget* parent)
    : QDialog(parent), m_state(state), m_reportId(reportId),
      m_tree(new InstitutionMarkTree(state.mainDb()))
{
    setWindowTitle(reportName);
    resize(520, 620);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    // A KdsError thrown while reading here leaves the constructor and has to be handled by whoever
    // opens the dialog.
    m_tree->markIds(reportInclude(state.mainDb(), reportId));
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Отказ"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &ReportInstitutionsDialog::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ReportInstitutionsDialog::OkClick()
{
    try {
        // The dialog closes only once storing has succeeded; after a KdsError it stays open with
        // the marks intact, so the user can try again or cancel.
        setReportInclude(m_state.mainDb(), m_reportId, m_tree->markedLeafIds());
        accept();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

} // namespace kds
