/*
 * Lets the user tick which other reports are stored as incoming for one report. The list is filled
 * from the main database, and each item carries its report's id as user data, so the ids are read
 * back from the items and not from names, which may repeat. The complete ticked list is handed
 * over for saving on OK; cancelling writes nothing.
 */
#include "organisation/incomingreportsdialog.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "organisation/summaryreports.h"
#include "shell/programstate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

IncomingReportsDialog::IncomingReportsDialog(ProgramState& state, int reportId,
                                             const QString& reportName, QWidget* parent)
    : QDialog(parent), m_state(state), m_reportId(reportId), m_list(new QListWidget)
{
    setWindowTitle(QStringLiteral("Состав разрезов"));
    resize(520, 560);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(reportName);
    label->setWordWrap(true);
    layout->addWidget(label);
    const QList<int> incoming = reportIncoming(state.mainDb(), reportId);
    for (const ReportRow& r : readReports(state.mainDb())) {
        // The report itself is not offered, so it cannot be ticked as its own incoming report.
        if (r.id == reportId)
            continue;
        auto* item = new QListWidgetItem(r.name, m_list);
        item->setData(Qt::UserRole, r.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(incoming.contains(r.id) ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Отказ"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &IncomingReportsDialog::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void IncomingReportsDialog::OkClick()
{
    QList<int> ticked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            ticked.append(m_list->item(i)->data(Qt::UserRole).toInt());
    // The dialog closes only once saving has succeeded. On a KdsError the message is shown and the
    // dialog stays open with its ticks, so the user can try again or cancel.
    try {
        setReportIncoming(m_state.mainDb(), m_reportId, ticked);
        accept();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

} // namespace kds
