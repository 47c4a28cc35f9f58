/*
 * Lets the user tick reports and rebuilds them one after another while showing progress.
 * RecalcClick collects the ticked ids, fills a context with callbacks that drive the labels, the
 * bar and the ticks, and hands both to recalculateReports, which runs within the click handler.
 * Each list item carries its report id in the user role, which links the callbacks back to the
 * lines.
 */
#include "organisation/reportgrouprecalcwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "organisation/groupreportrecalc.h"
#include "organisation/summaryreports.h"
#include "shell/programstate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

namespace {
// Linear search by stored id; the result is null when the list has no such report.
QListWidgetItem* itemOf(QListWidget* list, int reportId)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == reportId)
            return list->item(i);
    return nullptr;
}
} // namespace

ReportGroupRecalcWindow::ReportGroupRecalcWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_list(new QListWidget), m_report(new QLabel),
      m_table(new QLabel), m_progress(new QProgressBar),
      m_run(new QPushButton(QStringLiteral("Пересчитать отчеты")))
{
    setWindowTitle(QStringLiteral("Пересчет группы отчетов"));
    resize(560, 560);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Выберите отчеты")));
    for (const ReportRow& r : readReports(state.mainDb())) {
        auto* item = new QListWidgetItem(r.name, m_list);
        item->setData(Qt::UserRole, r.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(m_list, 1);
    layout->addWidget(m_report);
    layout->addWidget(m_table);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    auto* exit = new QPushButton(QStringLiteral("Выход"));
    m_run->setAutoDefault(false);
    exit->setAutoDefault(false);
    buttons->addWidget(m_run);
    buttons->addStretch();
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(m_run, &QPushButton::clicked, this, &ReportGroupRecalcWindow::RecalcClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

bool ReportGroupRecalcWindow::tick(int reportId, bool on)
{
    QListWidgetItem* item = itemOf(m_list, reportId);
    if (item)
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item != nullptr;
}

void ReportGroupRecalcWindow::RecalcClick()
{
    // The ids are copied out before the run because the ticks are cleared while it is going on.
    QList<int> ticked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            ticked.append(m_list->item(i)->data(Qt::UserRole).toInt());
    if (ticked.isEmpty()) {
        m_state.ask().message(QStringLiteral("Выберите отчеты"));
        return;
    }
    // The last three members are the callbacks, left empty here and set below.
    GroupRecalcContext ctx{
        m_state.catalogues, m_state.mainDb(), m_state.dataDb(), m_state.workingYear, {}, {}, {}};
    ctx.reportStarted = [this](int, const QString& name) {
        m_report->setText(name);
        m_progress->setValue(0);
    };
    ctx.tableDone = [this](const QString& label, int done, int total) {
        m_table->setText(label);
        // The range goes first, since QProgressBar ignores a value outside its current range.
        m_progress->setRange(0, total);
        m_progress->setValue(done);
        // The recalculation blocks the event loop, so the window repaints only through this call.
        // User input is held back, or a click could close the window in the middle of the run.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // Finished reports lose their tick, so after an error the ticks still set show what was not
    // completed and a second click takes up just those.
    ctx.reportFinished = [this](int id) { tick(id, false); };
    m_run->setEnabled(false);
    try {
        recalculateReports(ctx, ticked);
        m_run->setEnabled(true);
        m_state.ask().message(kGroupRecalcDone);
    } catch (const KdsError& e) {
        // Both outcomes enable the button before the message appears, so a failed run can be
        // repeated.
        m_run->setEnabled(true);
        m_state.ask().message(e.message());
    }
}

} // namespace kds
