/*
 * Builds the main window from the table of entries and runs what the user picks. User actions that
 * can fail go through one guard, which shows a KdsError as a message and then redraws the window
 * from the program state, so the widgets follow the state and not the reverse. Year, configuration
 * and level changes are passed to the year operations object; other entries open through functions
 * registered per id. An entry's mode is in force only while its opener runs. Openers must be
 * registered before their entries are activated, and start() follows construction.
 */
#include "shell/mainwindow.h"

#include "common/dialogprompt.h"
#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/aboutdialog.h"
#include "shell/adminmode.h"
#include "shell/attachconfigurationdialog.h"
#include "shell/mainwidgets.h"
#include "shell/programstate.h"
#include "shell/reportleveldialog.h"
#include "shell/shelltexts.h"
#include "shell/userguide.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kds {

namespace {

// One registry for the whole program, not one per window. As a function-local static it exists
// from the first use, so registration does not depend on the order in which other static objects
// are initialised.
QMap<MainEntryId, MainWindow::EntryOpener>& openers()
{
    static QMap<MainEntryId, MainWindow::EntryOpener> map;
    return map;
}

// Clears what the entry's window set once it is closed, errors included.
class EntryModeScope {
public:
    EntryModeScope(const MainEntry& entry, ProgramState& state) : m_entry(entry), m_state(state)
    {
        applyEntryMode(entry, state);
    }
    // Runs on each way out of the block, the early return for a missing opener included. When an
    // opener throws, the state is already put right by the time runGuarded shows the message.
    ~EntryModeScope() { finishEntryMode(m_entry, m_state); }
    EntryModeScope(const EntryModeScope&) = delete;
    EntryModeScope& operator=(const EntryModeScope&) = delete;

private:
    // Held by reference, so the entry has to outlive the scope; those from mainEntries() do.
    const MainEntry& m_entry;
    ProgramState& m_state;
};

// Scales the point size the label starts with: at 10 points a scale of 2.2 gives 22. No colour is
// set here, so a caller that wants its own changes the palette, as the product name does.
QLabel* whiteLabel(const QString& text, QWidget* parent, qreal scale = 1.0, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

void MainWindow::setOpener(MainEntryId id, EntryOpener opener)
{
    // A second registration for the same id replaces the first.
    openers()[id] = std::move(opener);
}

void MainWindow::clearOpeners() { openers().clear(); }

// The widgets have to exist before the last two calls: syncAdminEntries looks up the labels made
// by buildEntries, and refreshFromState fills the combo boxes and the year label. The year
// operations work on the same state object as the window.
MainWindow::MainWindow(ProgramState& state, QWidget* parent)
    : QMainWindow(parent), m_state(state), m_ops(state)
{
    setObjectName(QStringLiteral("MainWindow"));
    auto* panel = new GradientPanel(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 10, 16, 12);
    layout->addWidget(buildTitleBand());
    layout->addWidget(buildChoices());
    layout->addWidget(buildEntries(), 1);
    setCentralWidget(panel);
    buildMenu();
    buildShortcuts();
    AdminMode::instance().registerWindow(this);
    connect(&AdminMode::instance(), &AdminMode::changed, this, &MainWindow::syncAdminEntries);
    syncAdminEntries();
    refreshFromState();
}

QWidget* MainWindow::buildTitleBand()
{
    auto* band = new QWidget(this);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    auto* product = whiteLabel(QStringLiteral("Велиора (Кордис)"), band, 2.2, true);
    QPalette p = product->palette();
    p.setColor(QPalette::WindowText, QColor(0x0c, 0x1c, 0x48));
    product->setPalette(p);
    row->addWidget(product);
    row->addStretch(1);

    m_prev = new QToolButton(band);
    m_prev->setArrowType(Qt::LeftArrow);
    m_prev->setToolTip(QStringLiteral("Предыдущий год"));
    // Created empty; refreshFromState writes the year into it.
    m_year = whiteLabel(QString(), band, 2.0, true);
    m_year->setMinimumWidth(80);
    m_year->setAlignment(Qt::AlignCenter);
    m_next = new QToolButton(band);
    m_next->setArrowType(Qt::RightArrow);
    m_next->setToolTip(QStringLiteral("Следующий год"));
    row->addWidget(m_prev);
    row->addWidget(m_year);
    row->addWidget(m_next);
    connect(m_prev, &QToolButton::clicked, this,
            [this] { runGuarded([this] { previousYear(); }); });
    connect(m_next, &QToolButton::clicked, this, [this] { runGuarded([this] { nextYear(); }); });
    return band;
}

QWidget* MainWindow::buildChoices()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 6, 0, 6);
    grid->addWidget(whiteLabel(QStringLiteral("База данных"), box, 1.0, true), 0, 0);
    grid->addWidget(whiteLabel(QStringLiteral("Уровень отчета"), box, 1.0, true), 0, 1);
    m_configs = new QComboBox(box);
    m_configs->setObjectName(QStringLiteral("configurationList"));
    m_levels = new QComboBox(box);
    m_levels->setObjectName(QStringLiteral("levelList"));
    grid->addWidget(m_configs, 1, 0);
    grid->addWidget(m_levels, 1, 1);
    // Refilling the list also emits this signal. The m_filling test lets through only changes made
    // outside a refill, otherwise a refresh would start a configuration switch.
    connect(m_configs, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            runGuarded([this, index] { configurationChosen(index); });
    });
    connect(m_levels, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            runGuarded([this, index] { levelChosen(index); });
    });
    return box;
}

// Walks the entries in table order. The first entry with a given heading creates its group and
// fixes its column; later ones with that heading join it, even if they do not follow directly.
QWidget* MainWindow::buildEntries()
{
    auto* box = new QWidget(this);
    auto* columns = new QHBoxLayout(box);
    columns->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* left = new QVBoxLayout;
    QVBoxLayout* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // Headings in the left column, the working entries and the indicators on the right.
    QMap<QString, EntryGroup*> groups;
    EntryGroup* standalone = nullptr;
    for (const MainEntry& entry : mainEntries()) {
        EntryGroup* group = nullptr;
        if (!entry.heading.isEmpty()) {
            standalone = nullptr;
            group = groups.value(entry.heading);
            if (!group) {
                group = new EntryGroup(entry.heading, box);
                groups.insert(entry.heading, group);
                const bool onRight = entry.heading == QStringLiteral("Показатели");
                (onRight ? right : left)->addWidget(group);
            }
        } else {
            // Each entry without a heading lights up on its own.
            group = new EntryGroup(QString(), box);
            // Exit goes below the headings on the left; the other entries without a heading go
            // right.
            const bool onLeft = entry.id == MainEntryId::Exit;
            (onLeft ? left : right)->addWidget(group);
            standalone = group;
        }
        LinkLabel* label = group->addEntry(entry.text);
        label->setObjectName(QStringLiteral("entry%1").arg(static_cast<int>(entry.id)));
        // A first setting only: applyRights later sets it again from the rights and the current
        // level.
        label->setEnabled(!entry.disabled);
        // The click handler keeps a copy of the id and looks the entry up again when it runs.
        const MainEntryId id = entry.id;
        connect(label, &LinkLabel::clicked, this, [this, id] { activateEntry(id); });
        // Each entry gets a label here, which is why syncAdminEntries and applyRights use the
        // looked-up pointer without a null test.
        m_labels.insert(id, label);
    }
    Q_UNUSED(standalone);
    left->addStretch(1);
    right->addStretch(1);
    return box;
}

void MainWindow::buildMenu()
{
    // Linux desktops offer no system menu to extend: the entry lives in the window's menu.
    QMenu* menu = menuBar()->addMenu(QStringLiteral("Справка"));
    QAction* guide = menu->addAction(QStringLiteral("Руководство пользователя"));
    guide->setObjectName(QStringLiteral("actionUserGuide"));
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    connect(guide, &QAction::triggered, this, [this] { openUserGuideFor(this, m_state.ask()); });
    menu->addSeparator();
    QAction* about = menu->addAction(QStringLiteral("О программе..."));
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildShortcuts()
{
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    auto* admin = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), this);
    connect(admin, &QShortcut::activated, this, &MainWindow::toggleAdminMode);
}

// The refresh follows success and failure alike. If switching the configuration fails, the combo
// box already shows the user's choice, and the refresh sets it back to the index the year
// operations report. Exceptions other than KdsError pass through and skip the refresh.
void MainWindow::runGuarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
    refreshFromState();
}

// Repeats the checks behind the labels' look, so the outcome does not depend on a label being up
// to date. A disabled or hidden entry is ignored silently, a missing right is explained to the
// user.
void MainWindow::activateEntry(MainEntryId id)
{
    const MainEntry& entry = mainEntry(id);
    if (entry.disabled || (entry.adminOnly && !AdminMode::instance().isOn()))
        return;
    if (const QString refusal = entryRefusal(entry, m_state.rights); !refusal.isEmpty()) {
        m_state.ask().message(refusal);
        return;
    }
    switch (id) {
    case MainEntryId::Exit:
        close();
        return;
    case MainEntryId::AttachDatabase:
        runGuarded([this] { attachDatabase(); });
        return;
    case MainEntryId::CreateLevel:
        runGuarded([this] { createLevel(); });
        return;
    case MainEntryId::DeleteLevel:
        // The level with id 0 cannot be deleted; applyRights disables the entry under the same
        // condition.
        if (m_state.reportLevel.id != 0)
            runGuarded([this] { deleteLevel(); });
        return;
    default:
        // Capturing the entry by reference is sound because the action runs before this call
        // returns and the entry lives in the static list.
        runGuarded([this, &entry] { openEntryWindow(entry); });
    }
}

// The opener has to return only after its window has closed. The mode is undone as soon as it
// returns, so a window left open would go on working with a cleared table name.
void MainWindow::openEntryWindow(const MainEntry& entry)
{
    {
        // The inner block ends the mode before the catalogues are rebuilt below.
        EntryModeScope scope(entry, m_state);
        // An id without a registered opener gives an empty function, and the user gets a message.
        // The return then skips the rebuilds too, as nothing was edited.
        const EntryOpener opener = openers().value(entry.id);
        if (!opener) {
            m_state.ask().message(kNotAvailable);
            return;
        }
        opener(this, entry.id);
    }
    // The rebuild reads the main database, so it is skipped when none is open after the window
    // closes. An opener that throws skips it as well.
    if (entry.rebuildUnits && m_state.mainDb().isOpen())
        m_state.catalogues.rebuildUnits(m_state.mainDb());
    if (entry.rebuildForms && m_state.mainDb().isOpen()) {
        m_state.catalogues.rebuildForms(m_state.mainDb());
        m_state.catalogues.rebuildTables(m_state.mainDb());
    }
}

// Changes visibility only; whether a visible entry is enabled is decided in applyRights.
void MainWindow::syncAdminEntries()
{
    const bool on = AdminMode::instance().isOn();
    for (const MainEntry& entry : mainEntries())
        if (entry.adminOnly)
            m_labels.value(entry.id)->setVisible(on);
}

void MainWindow::toggleAdminMode()
{
    runGuarded([this] {
        // The password dialog is passed as a callback for toggle to use. The refresh that follows
        // in runGuarded switches the mode off again if the login has no right to it.
        AdminMode::instance().toggle(m_state.ask(),
                                     [this] { return AdminPasswordDialog::ask(this); });
    });
}

void MainWindow::showAbout()
{
    AboutDialog about(this);
    about.exec();
}

void MainWindow::changeEvent(QEvent* event)
{
    // The event comes on losing activation as well as on gaining it; isActiveWindow() keeps the
    // second case. The close is queued with a zero timer so that it happens after this event has
    // been handled.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        syncAdminEntries();
        // Nothing to work on: the window closes, which ends the program.
        if (m_state.workingYear == 0)
            QTimer::singleShot(0, this, &QWidget::close);
    }
    QMainWindow::changeEvent(event);
}

// Returns whether there is something to work with. A failed start still counts as success if a
// working year is set and at least one configuration is listed; with year 0 or an empty list the
// result is false.
bool MainWindow::start()
{
    bool ok = false;
    try {
        // The name returned by the dialog is dropped here: this callback only attaches, while
        // attachDatabase() also switches to the new configuration.
        ok = m_ops.start([this](YearOperations& ops) { runAttachDialog(ops); });
    } catch (const KdsError& e) {
        // The configurations are listed by now: the user may choose another one.
        m_state.ask().message(e.message());
        ok = m_state.workingYear != 0 && !m_ops.configurations().isEmpty();
    }
    refreshFromState();
    return ok;
}

void MainWindow::refreshFromState()
{
    // Clearing, filling and selecting all emit currentIndexChanged. Without the flag levelChosen
    // would switch the level and refresh again from inside this refresh. It must be reset before
    // the user can touch the lists.
    m_filling = true;
    m_configs->clear();
    m_configs->addItems(m_ops.configurations());
    m_configs->setCurrentIndex(m_ops.configurationIndex());
    m_levels->clear();
    for (const ReportLevel& level : m_ops.reportLevels())
        m_levels->addItem(level.name, level.id);
    m_levels->setCurrentIndex(m_ops.reportLevelIndex());
    m_filling = false;

    // Year 0 means no working year and shows as blank.
    m_year->setText(m_state.workingYear ? QString::number(m_state.workingYear) : QString());
    // Caption and dialog title are asked for only while a year is open; otherwise the window shows
    // the plain product name.
    if (m_ops.yearOpen()) {
        setWindowTitle(m_ops.windowCaption());
        DialogPrompt::setApplicationTitle(m_ops.applicationTitle());
    } else {
        setWindowTitle(shelltext::kProduct);
    }
    applyRights();
}

// Works out each label anew from the entry, the login's rights and the current level, so it has to
// run after any of these change; refreshFromState sees to that. With level id 0 and full rights,
// DeleteLevel is disabled but has an empty tooltip, since no right is missing.
void MainWindow::applyRights()
{
    for (const MainEntry& entry : mainEntries()) {
        const QString refusal = entryRefusal(entry, m_state.rights);
        bool enabled = !entry.disabled && refusal.isEmpty();
        if (entry.id == MainEntryId::DeleteLevel)
            enabled = enabled && m_state.reportLevel.id != 0;
        LinkLabel* label = m_labels.value(entry.id);
        label->setEnabled(enabled);
        label->setToolTip(refusal);
    }
    // A mode entered on another configuration does not carry over to a login without it.
    if (AdminMode::instance().isOn() && !m_state.rights.may(LoginRights::Right::AdminMode))
        AdminMode::instance().setOn(false);
}

void MainWindow::configurationChosen(int index)
{
    // An index of -1 means no selection. Choosing the configuration that is already current does
    // nothing, which avoids reopening it.
    if (index >= 0 && index != m_ops.configurationIndex())
        m_ops.chooseConfiguration(index);
}

void MainWindow::levelChosen(int index)
{
    if (index >= 0)
        m_ops.switchReportLevel(index);
}

void MainWindow::previousYear() { m_ops.previousYear(); }

void MainWindow::nextYear() { m_ops.nextYear(); }

void MainWindow::attachDatabase()
{
    // The user attaches a configuration to work in it.
    const std::optional<QString> name = runAttachDialog(m_ops);
    // A cancelled dialog and a name that is not in the list both give -1, and the current
    // configuration then stays.
    if (const int index = name ? int(m_ops.configurations().indexOf(*name)) : -1; index >= 0)
        m_ops.chooseConfiguration(index);
}

std::optional<QString> MainWindow::runAttachDialog(YearOperations& ops)
{
    // While the window is still hidden, as it can be during start(), the dialog gets no parent.
    AttachConfigurationDialog dialog(isVisible() ? this : nullptr, {}, m_state.prompt);
    // Cancelling attaches nothing and is reported as an empty result, not as an error.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ops.attachDatabase(dialog.name(), dialog.location());
    return dialog.name();
}

void MainWindow::createLevel()
{
    // A new sub-report is made to be filled in: it becomes the chosen level.
    if (const auto result = ReportLevelDialog::ask(this)) {
        m_ops.createReportLevel(result->name);
        // Relies on the new level being last in the list: with three levels after creation, index
        // 2 is chosen. If creation throws, the switch is skipped and the old level stays.
        m_ops.switchReportLevel(int(m_ops.reportLevels().size()) - 1);
    }
}

// The check for level id 0 is made in activateEntry, so a new caller has to make it too.
void MainWindow::deleteLevel() { m_ops.deleteCurrentReportLevel(); }

} // namespace kds
