/*
 * Shows the summary reports as a flat list and runs the menu commands on the selected line. A line
 * carries the report's id as user data in column 0 and its mark in column 1, so the commands take
 * their target from the list and not from a separate copy of the rows. The commands that change a
 * report write to the database first and touch the line afterwards. A reordering stays in the list
 * alone until it is saved. Commands started from the menu, by double click or by F7 run through
 * one wrapper that turns a KdsError into a message. Opening the forms list or the indicators first
 * sets the shared program state for the time of the call.
 */
#include "organisation/reportswindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "engine/idset.h"
#include "forms/formslistwindow.h"
#include "organisation/incomingreportsdialog.h"
#include "organisation/populationdialog.h"
#include "organisation/reportdialog.h"
#include "organisation/reportgrouprecalcwindow.h"
#include "organisation/reportindicators.h"
#include "organisation/reportinstitutionsdialog.h"
#include "organisation/summaryreports.h"
#include "shell/programstate.h"
#include "shell/shelltexts.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QVBoxLayout>

namespace kds {

namespace {
// Text of column 1 for a marked report. EditClick takes a non-empty column 1 as the flag, so an
// unmarked line must keep that column empty.
const QString kNetMark = QStringLiteral("Ф47");
} // namespace

ReportListWidget::ReportListWidget(ReportsWindow* window) : QTreeWidget(window), m_window(window)
{
    setColumnCount(2);
    header()->hide();
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    // Stretching the last section has to be off, or the mark column would grow despite its fixed
    // mode; the name column takes the width that is left beside the 48 pixels.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    header()->resizeSection(1, 48);
}

void ReportListWidget::dropEvent(QDropEvent* event)
{
    // The window moves the line itself: a flat list never takes a line as a child.
    QTreeWidgetItem* moved = currentItem();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // With a move action reported back, the view would remove the dragged line itself once the
    // drag ends, on top of the window's own move. Ignoring the action while accepting the event
    // leaves the line to moveReport().
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!moved)
        return;
    // A drop below the last line counts as a drop on the last place: in a list of five lines it
    // gives index 4. The dragged line is still in the list here, so both indexes refer to the
    // order before the move.
    const int to = target ? indexOfTopLevelItem(target) : topLevelItemCount() - 1;
    m_window->moveReport(indexOfTopLevelItem(moved), to);
}

ReportsWindow::ReportsWindow(ProgramState& state, Mode mode, QWidget* parent)
    : QDialog(parent), m_state(state), m_mode(mode)
{
    // The caption gets its ending from the mode; "Terrain" and "Single" keep the common text
    // without an addition.
    QString caption =
        shelltext::applicationTitle(state.workingYear, state.configName, state.reportLevel.name)
        + QStringLiteral(" Формирование и просмотр");
    if (mode == Mode::Svod)
        caption += QStringLiteral(" сводных отчетов");
    else if (mode == Mode::Net)
        caption += QStringLiteral(" Ф47");
    setWindowTitle(caption);
    resize(860, 560); // wide enough for every menu of the forming modes
    auto* layout = new QVBoxLayout(this);
    m_menu = new QMenuBar(this);
    layout->setMenuBar(m_menu);
    m_list = new ReportListWidget(this);
    layout->addWidget(m_list, 1);
    buildMenus();
    // Filling can fail on the database. Run through guarded(), a KdsError ends in a message and an
    // empty list instead of leaving the constructor as an exception.
    guarded([this] { fill(); });
    // Double click edits only in the two modes whose menu also offers editing; in the others it
    // does nothing.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_mode == Mode::Svod || m_mode == Mode::Net)
            guarded([this] { EditClick(); });
    });
}

// Creates a menu entry and files it under its full path, the key menuAction() looks up. A path
// without a slash becomes an entry of the menu bar itself. With a slash, the part before it names
// a submenu, which is reused when it already exists: "Отчет/Добавить" creates "Отчет", and
// "Отчет/Удалить" then lands in the same one. A null slot leaves the action unconnected for the
// caller to wire up.
QAction* ReportsWindow::addEntry(const QString& path, const QString& caption,
                                 void (ReportsWindow::*slot)())
{
    QAction* action = nullptr;
    const qsizetype slash = path.indexOf(u'/');
    if (slash < 0) {
        action = m_menu->addAction(caption);
    } else {
        const QString menuName = path.left(slash);
        QMenu* menu = nullptr;
        for (QAction* top : m_menu->actions())
            if (top->menu() && top->text() == menuName)
                menu = top->menu();
        if (!menu)
            menu = m_menu->addMenu(menuName);
        action = menu->addAction(caption);
    }
    m_actions.insert(path, action);
    if (slot)
        connect(action, &QAction::triggered, this,
                [this, slot] { guarded([this, slot] { (this->*slot)(); }); });
    return action;
}

// Builds the menu bar once, in display order. The forming modes "Svod" and "Net" can change
// reports, while "Terrain" and "Single" get the evaluating entries. An entry left out here is
// absent from m_actions, so menuAction() returns nullptr for it. "Просмотр" and "Разрезы" both run
// ViewClick(), which tells them apart by the mode alone.
void ReportsWindow::buildMenus()
{
    const bool forming = m_mode == Mode::Svod || m_mode == Mode::Net;
    if (forming) {
        addEntry(QStringLiteral("Входящие учреждения"), QStringLiteral("Входящие учреждения"),
                 &ReportsWindow::IncludeClick);
        addEntry(QStringLiteral("Просмотр"), QStringLiteral("Просмотр"), &ReportsWindow::ViewClick);
    } else {
        if (m_mode == Mode::Terrain)
            addEntry(QStringLiteral("Входящие отчеты"), QStringLiteral("Входящие отчеты"),
                     &ReportsWindow::IncomingClick);
        addEntry(QStringLiteral("Показатели"), QStringLiteral("Показатели"),
                 &ReportsWindow::IndicatorsClick);
        addEntry(QStringLiteral("Разрезы"), QStringLiteral("Разрезы"), &ReportsWindow::ViewClick);
        addEntry(QStringLiteral("Население"), QStringLiteral("Население"),
                 &ReportsWindow::PopulationClick);
    }
    addEntry(QStringLiteral("Групповой пересчет"), QStringLiteral("Групповой пересчет"),
             &ReportsWindow::GroupRecalcClick);
    if (forming) {
        addEntry(QStringLiteral("Подгрузить"), QStringLiteral("Подгрузить"),
                 &ReportsWindow::LoadClick);
        addEntry(QStringLiteral("Выгрузить"), QStringLiteral("Выгрузить"),
                 &ReportsWindow::UnloadClick);
        addEntry(QStringLiteral("Отчет/Добавить"), QStringLiteral("Добавить"),
                 &ReportsWindow::AddClick);
        addEntry(QStringLiteral("Отчет/Корректировать"), QStringLiteral("Корректировать"),
                 &ReportsWindow::EditClick);
        addEntry(QStringLiteral("Отчет/Удалить"), QStringLiteral("Удалить"),
                 &ReportsWindow::DeleteClick);
    }
    // Created in all modes but hidden, because there is nothing to save until moveReport() changes
    // the order. Both moveReport() and SaveOrderClick() look it up by this path without a null
    // check, so the key must stay the same in all three places.
    addEntry(QStringLiteral("Сохранить сортировку"), QStringLiteral("Сохранить сортировку"),
             &ReportsWindow::SaveOrderClick)
        ->setVisible(false);
    QAction* exit = addEntry(QStringLiteral("Выход"), QStringLiteral("Выход"), nullptr);
    connect(exit, &QAction::triggered, this, &QDialog::reject);
}

QAction* ReportsWindow::menuAction(const QString& path) const { return m_actions.value(path); }

void ReportsWindow::fill()
{
    m_list->clear();
    for (const ReportRow& r : readReports(m_state.mainDb(), m_mode == Mode::Net))
        addLine(r.id, r.name, r.net);
    // Selecting the first line gives the commands a report to work on right away; with an empty
    // list nothing is selected and currentReportId() returns 0.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

QTreeWidgetItem* ReportsWindow::addLine(int id, const QString& name, bool net)
{
    // Constructing the item with the list as parent appends it at the end and hands its ownership
    // to the list.
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, name);
    item->setData(0, Qt::UserRole, id);
    // Lines can be dragged but take no drop as a parent, which keeps the list flat.
    item->setFlags((item->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
    setNetMark(item, net);
    return item;
}

void ReportsWindow::setNetMark(QTreeWidgetItem* item, bool net)
{
    item->setText(1, net ? kNetMark : QString());
}

// The callers use 0 as "nothing selected", so a real report must not have the id 0.
int ReportsWindow::currentReportId() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

QString ReportsWindow::currentReportName() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    return item ? item->text(0) : QString();
}

bool ReportsWindow::selectReport(int id)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id) {
            m_list->setCurrentItem(m_list->topLevelItem(i));
            return true;
        }
    return false;
}

void ReportsWindow::AddClick()
{
    const auto result =
        ReportDialog::ask(this, QString(), m_mode == Mode::Net, m_mode == Mode::Net);
    if (!result)
        return;
    const int id = addReport(m_state.mainDb(), result->name, result->net);
    // The new line goes to the end, matching addReport(), which gives the row the highest ind.
    m_list->setCurrentItem(addLine(id, result->name, result->net));
}

void ReportsWindow::EditClick()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const auto result =
        ReportDialog::ask(this, item->text(0), !item->text(1).isEmpty(), m_mode == Mode::Net);
    if (!result)
        return;
    // If this throws, the two updates below are skipped and the line still shows the old name and
    // mark.
    editReport(m_state.mainDb(), currentReportId(), result->name, result->net);
    item->setText(0, result->name);
    setNetMark(item, result->net);
}

void ReportsWindow::DeleteClick()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    if (!m_state.ask().question(deleteReportQuestion(item->text(0))))
        return;
    deleteReport(m_state, currentReportId());
    // Deleting the item also takes it out of the list. It must come after deleteReport(), which
    // still needs the id of the current line, and a failed deletion thus leaves the line in place.
    delete item;
}

void ReportsWindow::ToggleNetClick()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    setNetMark(item, toggleReportNet(m_state.mainDb(), currentReportId()));
}

// Moves a line so that it ends up at index `to` of the resulting list. From A B C D, moving 0 to 2
// first takes A out, leaving B C D, and then inserts it at 2: B C A D. Indexes outside the list,
// such as -1 for an item not found, and a move onto itself change nothing and do not bring up the
// save entry.
void ReportsWindow::moveReport(int from, int to)
{
    const int count = m_list->topLevelItemCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    // Taking the item out passes its ownership to this function until it is inserted again, so no
    // early return may come between the two calls.
    QTreeWidgetItem* item = m_list->takeTopLevelItem(from);
    m_list->insertTopLevelItem(to, item);
    m_list->setCurrentItem(item);
    m_actions.value(QStringLiteral("Сохранить сортировку"))->setVisible(true);
}

void ReportsWindow::SaveOrderClick()
{
    QList<int> ids;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        ids.append(m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    saveReportOrder(m_state.mainDb(), ids);
    // Reached only when saving succeeded; after an error the entry stays visible and the order can
    // be saved again.
    m_actions.value(QStringLiteral("Сохранить сортировку"))->setVisible(false);
}

void ReportsWindow::IncludeClick()
{
    if (const int id = currentReportId()) {
        ReportInstitutionsDialog dialog(m_state, id, currentReportName(), this);
        dialog.exec();
    }
}

void ReportsWindow::IncomingClick()
{
    if (const int id = currentReportId()) {
        IncomingReportsDialog dialog(m_state, id, currentReportName(), this);
        dialog.exec();
    }
}

void ReportsWindow::ViewClick()
{
    const int id = currentReportId();
    if (!id)
        return;
    // The forms list reads the mode for its selection and its recalculation entries.
    WorkingModeGuard guard(m_state);
    m_state.mode = modeName();
    // Assigned in every mode, not just set in "Net", so that a value left from elsewhere does not
    // carry over.
    m_state.networkFlag = m_mode == Mode::Net;
    FormsListWindow::openForReport(id, this);
}

QString ReportsWindow::modeName() const
{
    switch (m_mode) {
    case Mode::Svod:
        return QStringLiteral("Svod");
    case Mode::Net:
        return QStringLiteral("Net");
    case Mode::Terrain:
        return QStringLiteral("Terrain");
    case Mode::Single:
        return QStringLiteral("Single");
    }
    // Reached only for a value outside the enumeration; the switch covers each of its names.
    return {};
}

QString ReportsWindow::selectionOf(int reportId) const
{
    const QList<int> ids = m_mode == Mode::Terrain ? reportIncoming(m_state.mainDb(), reportId)
                                                   : reportInclude(m_state.mainDb(), reportId);
    return idset::toText(idset::Ids(ids.begin(), ids.end()));
}

void ReportsWindow::IndicatorsClick()
{
    const int id = currentReportId();
    if (!id)
        return;
    // The guard must exist before the first assignment, since it puts the program state back when
    // the function ends, also when an exception leaves it.
    WorkingModeGuard guard(m_state);
    m_state.mode = modeName();
    m_state.currentUnit = id;
    m_state.dataTable = QStringLiteral("RepData");
    m_state.selection = selectionOf(id);
    openReportIndicators(this,
                         {id, currentReportName() + QStringLiteral(" - \"дерево\" показателей")});
}

void ReportsWindow::PopulationClick()
{
    if (const int id = currentReportId()) {
        PopulationDialog dialog(m_state, id, currentReportName(), this);
        dialog.exec();
    }
}

void ReportsWindow::GroupRecalcClick()
{
    ReportGroupRecalcWindow window(m_state, this);
    window.exec();
}

// F7 has no menu entry, so it is caught here in all modes and needs its own guarded() call. Other
// keys go on to QDialog, which among other things closes the window on Escape.
void ReportsWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F7) {
        guarded([this] { ToggleNetClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

// Only KdsError is turned into a message; other exceptions pass through. The command stops at the
// point of the error, so steps after a failed database call do not run.
template <typename F> void ReportsWindow::guarded(F&& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

} // namespace kds
