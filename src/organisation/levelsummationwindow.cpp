/*
 * Lets the user tick the report levels to add up and pick the level that receives the sums, then
 * runs the summation and shows its progress. The target list is derived from the source list: each
 * change of a tick rebuilds it, so a ticked level cannot also be the target. Pressing the button
 * turns the state of the widgets into a request, asks which source supplies the non-summable
 * positions, and hands everything to sumLevels on the GUI thread. The dialog closes only after a
 * summation that succeeded.
 */
#include "organisation/levelsummationwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "organisation/institutionmarktree.h"
#include "organisation/levelsummation.h"
#include "organisation/nonsummablesourcedialog.h"
#include "shell/programstate.h"
#include "shell/reportlevels.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

namespace {
// Finds a row by the level id kept in Qt::UserRole, since row numbers in the target list shift
// whenever a source is ticked.
QListWidgetItem* itemOf(QListWidget* list, int id)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == id)
            return list->item(i);
    return nullptr;
}
} // namespace

LevelSummationWindow::LevelSummationWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_sources(new QListWidget), m_targets(new QListWidget),
      m_selective(new QCheckBox(QStringLiteral("Выборочное суммирование"))),
      m_treeLabel(new QLabel(QStringLiteral("Укажите учреждения для суммирования"))),
      m_tree(new InstitutionMarkTree(state.mainDb())), m_current(new QLabel),
      m_progress(new QProgressBar), m_sum(new QPushButton(QStringLiteral("Суммировать")))
{
    setWindowTitle(QStringLiteral("Суммирование"));
    resize(640, 600);
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Что суммировать")), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Куда суммировать")), 0, 1);
    lists->addWidget(m_sources, 1, 0);
    lists->addWidget(m_targets, 1, 1);
    layout->addLayout(lists);
    for (const ReportLevel& level : loadReportLevels(state.mainDb())) {
        // Id 0 can only receive sums; rebuildTargets adds it to the target list itself.
        if (level.id == 0)
            continue;
        auto* item = new QListWidgetItem(level.name, m_sources);
        item->setData(Qt::UserRole, level.id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    rebuildTargets();
    // Connected after the list is filled, because setting an item's data or check state emits
    // itemChanged too and would rebuild the targets for every level being added.
    connect(m_sources, &QListWidget::itemChanged, this, [this] { rebuildTargets(); });
    layout->addWidget(m_selective);
    layout->addWidget(m_treeLabel);
    layout->addWidget(m_tree, 1);
    m_treeLabel->hide();
    m_tree->hide();
    connect(m_selective, &QCheckBox::toggled, this, [this](bool on) {
        m_treeLabel->setVisible(on);
        m_tree->setVisible(on);
    });
    layout->addWidget(m_current);
    layout->addWidget(m_progress);
    m_current->hide();
    m_progress->hide();
    // Keeps Enter pressed elsewhere in the dialog from starting a summation.
    m_sum->setAutoDefault(false);
    layout->addWidget(m_sum, 0, Qt::AlignLeft);
    connect(m_sum, &QPushButton::clicked, this, &LevelSummationWindow::SumClick);
}

void LevelSummationWindow::rebuildTargets()
{
    // The selection is remembered by id because clear() deletes the items.
    const int chosen =
        m_targets->currentItem() ? m_targets->currentItem()->data(Qt::UserRole).toInt() : -1;
    m_targets->clear();
    auto add = [this](const QString& name, int id) {
        auto* item = new QListWidgetItem(name, m_targets);
        item->setData(Qt::UserRole, id);
    };
    add(ReportLevel::kAnnual, 0);
    for (int i = 0; i < m_sources->count(); ++i)
        if (m_sources->item(i)->checkState() != Qt::Checked)
            add(m_sources->item(i)->text(), m_sources->item(i)->data(Qt::UserRole).toInt());
    // The choice survives unless its own level was just ticked. With levels 3 and 5 and target 5
    // chosen, ticking 5 leaves 0 and 3, so nothing is selected again.
    if (QListWidgetItem* again = itemOf(m_targets, chosen))
        m_targets->setCurrentItem(again);
}

// Ticking rebuilds the targets through itemChanged, so tick the sources before relying on
// chooseTarget. Returns false for an id that is not listed, such as 0.
bool LevelSummationWindow::tickSource(int levelId, bool on)
{
    QListWidgetItem* item = itemOf(m_sources, levelId);
    if (item)
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item != nullptr;
}

bool LevelSummationWindow::chooseTarget(int levelId)
{
    QListWidgetItem* item = itemOf(m_targets, levelId);
    if (item)
        m_targets->setCurrentItem(item);
    return item != nullptr;
}

void LevelSummationWindow::SumClick()
{
    SummationRequest request;
    QList<NonSummableSourceDialog::Level> ticked;
    for (int i = 0; i < m_sources->count(); ++i)
        if (m_sources->item(i)->checkState() == Qt::Checked) {
            const int id = m_sources->item(i)->data(Qt::UserRole).toInt();
            request.sources.append(id);
            ticked.append({id, m_sources->item(i)->text()});
        }
    if (request.sources.isEmpty()) {
        m_state.ask().message(kNoSources);
        return;
    }
    if (!m_targets->currentItem()) {
        m_state.ask().message(kNoTarget);
        return;
    }
    request.target = m_targets->currentItem()->data(Qt::UserRole).toInt();
    if (m_selective->isChecked()) {
        // Units stay unset without the selective mode, which means every institution; a set but
        // empty list means nothing was marked and is refused.
        request.units = m_tree->markedLeafIds();
        if (request.units->isEmpty()) {
            m_state.ask().message(kNoUnits);
            return;
        }
    }
    // Empty both when the dialog is cancelled and when OK is pressed with no level chosen, so both
    // end with the same message.
    const std::optional<int> keepFrom = NonSummableSourceDialog::ask(this, ticked);
    if (!keepFrom) {
        m_state.ask().message(kNoKeepFrom);
        return;
    }
    request.keepFrom = *keepFrom;

    SummationContext ctx{
        m_state.catalogues, m_state.mainDb(), m_state.baseDir, m_state.workingYear, {},
        m_state.store()};
    ctx.institutionDone = [this](const QString& name, int done, int total) {
        m_current->setText(name);
        // The range goes first because QProgressBar ignores a value outside it: with 250
        // institutions, 150 would be dropped under the default range of 0 to 100.
        m_progress->setRange(0, total);
        m_progress->setValue(done);
        // Repaints the name and the bar while sumLevels occupies this thread. Mouse and key events
        // wait, so the lists cannot be changed in the middle of a run.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    m_sum->setEnabled(false);
    m_current->show();
    m_progress->show();
    try {
        // Read before sumLevels starts, so a bad line in the file throws while no figure has been
        // touched.
        const NonSummablePositions positions = NonSummablePositions::fromFile(
            m_state.home.path(NonSummablePositions::kFileName), m_state.catalogues);
        const SummationResult result = sumLevels(ctx, request, positions);
        m_current->hide();
        m_progress->hide();
        m_sum->setEnabled(true);
        m_state.ask().message(result.message);
        accept();
    } catch (const KdsError& e) {
        // The dialog stays open with its ticks and target intact, so the user can correct the
        // cause and try again.
        m_current->hide();
        m_progress->hide();
        m_sum->setEnabled(true);
        m_state.ask().message(e.message());
    }
}

} // namespace kds
