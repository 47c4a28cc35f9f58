/*
 * Shows the administrative structure as a tree in a dialog and offers commands on its current
 * node, with different menu entries visible in structure mode and input mode. BuildTree fills the
 * tree from the database, and each item carries its row id, by which items and rows are matched.
 * The actions are kept in a table keyed by caption, where updateEnabled looks them up, so the menu
 * has to exist before the tree is first filled. Menu commands other than exit run through
 * runGuarded, which shows a KdsError as a message and then refreshes the actions. Drops and Enter
 * are handled by the window instead of by Qt's defaults.
 */
#include "organisation/administrativestructurewindow.h"

#include "common/kdserror.h"
#include "common/menubarfit.h"
#include "common/userprompt.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "shell/rightswidgets.h"
#include "shell/shelltexts.h"

#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace kds {

StructureTreeWidget::StructureTreeWidget(AdministrativeStructureWindow* form)
    : QTreeWidget(form), m_form(form)
{
    header()->hide();
    // The window itself toggles a group when its item is activated. If the view expanded on double
    // click as well, one double click could open the group and close it again at once.
    setExpandsOnDoubleClick(false);
    // With a single selection the dragged node is also the current one, which dropEvent relies on
    // to find what was moved.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    // setDragDropMode(InternalMove) turns dragging and dropping on, so both are switched off after
    // it and not before. The tree therefore starts out fixed.
    setDragEnabled(false);
    setAcceptDrops(false);
}

// Translates Qt's drop indicator into a DropPlace and leaves the change itself to the window's
// moveNode. The base class implementation is deliberately not called.
void StructureTreeWidget::dropEvent(QDropEvent* event)
{
    // The window moves the node itself, so that the refused drops and the new parent's id are
    // handled in one place; the view's own move is never run.
    QTreeWidgetItem* moved = currentItem();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    AdministrativeStructureWindow::DropPlace place =
        AdministrativeStructureWindow::DropPlace::TopLevel;
    switch (dropIndicatorPosition()) {
    case QAbstractItemView::OnItem:
        place = AdministrativeStructureWindow::DropPlace::AsLastChild;
        break;
    case QAbstractItemView::AboveItem:
        place = AdministrativeStructureWindow::DropPlace::Before;
        break;
    case QAbstractItemView::BelowItem:
        place = AdministrativeStructureWindow::DropPlace::After;
        break;
    case QAbstractItemView::OnViewport:
        // A drop on the empty area has no target node, and place keeps its initial value TopLevel.
        target = nullptr;
        break;
    }
    // The view that began the drag removes the dragged rows itself when the drop ends as a move.
    // Reporting IgnoreAction prevents that, so an item moveNode has already placed, or refused to
    // move, is not deleted afterwards.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (moved)
        m_form->moveNode(moved, target, place);
}

AdministrativeStructureWindow::AdministrativeStructureWindow(ProgramState& state, Mode mode,
                                                             QWidget* parent)
    : QDialog(parent), m_state(state), m_mode(mode)
{
    setWindowTitle(
        shelltext::applicationTitle(state.workingYear, state.configName, state.reportLevel.name)
        + QStringLiteral(" Административная структура")
        + (mode == Mode::Input ? QStringLiteral(" - ввод информации")
                               : QStringLiteral(" - формирование")));
    resize(560, 640);
    auto* layout = new QVBoxLayout(this);
    m_menu = new QMenuBar(this);
    layout->setMenuBar(m_menu);
    m_panel = new QWidget;
    buildPanel(m_panel);
    layout->addWidget(m_panel);
    m_tree = new StructureTreeWidget(this);
    layout->addWidget(m_tree, 1);
    m_progressLabel = new QLabel;
    m_progress = new QProgressBar;
    m_progress->hide();
    layout->addWidget(m_progressLabel);
    layout->addWidget(m_progress);
    // Must come before the currentItemChanged connection and BuildTree: both lead to
    // updateEnabled, which dereferences the actions created here.
    buildMenu();

    m_tree->installEventFilter(this);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { updateEnabled(); });
    // Activation means two things: a node with children opens or closes, while a childless one
    // opens its forms, and that only in input mode. Enter reaches this same handler through
    // activateCurrentItem.
    connect(m_tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item->childCount() > 0)
            item->setExpanded(!item->isExpanded());
        else if (m_mode == Mode::Input)
            runGuarded([this] { FormsClick(); });
    });
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(f11, &QShortcut::activated, this, [this] {
        QAction* structure = action(QStringLiteral("Структура"));
        // Hiding the entry while it is checked would leave the user in the ordering mode with no
        // visible way out. Triggering it first unchecks it, which runs StructureClick(false)
        // before the entry disappears.
        if (structure->isVisible() && structure->isChecked())
            structure->trigger();
        structure->setVisible(!structure->isVisible());
        widenForMenuBar(this, m_menu);
    });
    auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connect(f9, &QShortcut::activated, this, [this] {
        QAction* names = action(QStringLiteral("Короткие названия"));
        names->setVisible(!names->isVisible());
        widenForMenuBar(this, m_menu);
    });

    BuildTree();
    AdminMode::instance().registerWindow(this);
    widenForMenuBar(this, m_menu);
}

void AdministrativeStructureWindow::buildPanel(QWidget* panel)
{
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Выбранные формы")));
    m_selectionLabel = new QLabel(QStringLiteral("Все"));
    row->addWidget(m_selectionLabel, 1);
    row->addWidget(new QLabel(QStringLiteral("Очищать")));
    m_clear = new QComboBox;
    m_clear->addItems({QStringLiteral("ЛПУ"), QStringLiteral("Выбранные формы")});
    m_clear->setEnabled(false);
    row->addWidget(m_clear);
    // Index 1 is "Выбранные формы", so the combo box writes straight into the current selection
    // whenever its index changes.
    connect(m_clear, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_selection.clearSelectedOnly = index == 1; });
    panel->setVisible(m_mode == Mode::Input);
}

void AdministrativeStructureWindow::buildMenu()
{
    // Creates an action in the given submenu, or directly on the menu bar when menu is null, and
    // files it under its caption. The slot is captured by value because the connection outlives
    // this call, and it runs inside runGuarded so that a KdsError ends as a message.
    auto add = [this](QMenu* menu, const QString& caption,
                      void (AdministrativeStructureWindow::*slot)()) {
        QAction* a = menu ? menu->addAction(caption) : m_menu->addAction(caption);
        connect(a, &QAction::triggered, this,
                [this, slot] { runGuarded([this, slot] { (this->*slot)(); }); });
        m_actions.insert(caption, a);
        return a;
    };
    const bool structure = m_mode == Mode::Structure;
    add(nullptr, QStringLiteral("Добавить"), &AdministrativeStructureWindow::AddClick)
        ->setVisible(structure);
    add(nullptr, QStringLiteral("Вставить"), &AdministrativeStructureWindow::InsertClick)
        ->setVisible(structure);
    add(nullptr, QStringLiteral("Удалить"), &AdministrativeStructureWindow::DeleteClick)
        ->setVisible(structure);
    add(nullptr, QStringLiteral("Корректировать"), &AdministrativeStructureWindow::CorrectClick)
        ->setVisible(structure);

    QMenu* unload = m_menu->addMenu(QStringLiteral("Выгрузить"));
    m_actions.insert(QStringLiteral("Выгрузить"), unload->menuAction());
    add(unload, QStringLiteral("Группу"), &AdministrativeStructureWindow::UnloadGroupClick);
    // Both submenus have an entry with this caption, and the table holds one action per key. The
    // entry is moved to a key with its submenu's name before the second submenu is built;
    // otherwise the later insert would replace this one and updateEnabled could not reach it.
    m_actions.insert(QStringLiteral("Выгрузить/Группу"), m_actions.take(QStringLiteral("Группу")));
    add(unload, QStringLiteral("Одно учреждение"), &AdministrativeStructureWindow::UnloadOneClick);
    m_actions.insert(QStringLiteral("Выгрузить/Одно учреждение"),
                     m_actions.take(QStringLiteral("Одно учреждение")));
    unload->menuAction()->setVisible(!structure);

    QMenu* load = m_menu->addMenu(QStringLiteral("Подгрузить"));
    m_actions.insert(QStringLiteral("Подгрузить"), load->menuAction());
    add(load, QStringLiteral("Группу"), &AdministrativeStructureWindow::LoadGroupClick);
    m_actions.insert(QStringLiteral("Подгрузить/Группу"), m_actions.take(QStringLiteral("Группу")));
    add(load, QStringLiteral("Одно учреждение"), &AdministrativeStructureWindow::LoadOneClick);
    m_actions.insert(QStringLiteral("Подгрузить/Одно учреждение"),
                     m_actions.take(QStringLiteral("Одно учреждение")));
    add(load, QStringLiteral("Выбор форм"), &AdministrativeStructureWindow::ChooseFormsClick);
    load->menuAction()->setVisible(!structure);

    QMenu* help = m_menu->addMenu(QStringLiteral("Справка"));
    m_actions.insert(QStringLiteral("Справка"), help->menuAction());
    add(help, QStringLiteral("По базе"), &AdministrativeStructureWindow::PresenceByBaseClick);
    add(help, QStringLiteral("По входным файлам"),
        &AdministrativeStructureWindow::PresenceByFilesClick);
    add(help, QStringLiteral("Полнота сведений"),
        &AdministrativeStructureWindow::CompletenessClick);
    help->menuAction()->setVisible(!structure);

    // Built without the helper because StructureClick takes the new state as an argument.
    // Listening to toggled means that a click and the F11 shortcut both deliver that state. The
    // entry stays hidden until F11 shows it.
    QAction* order = m_menu->addAction(QStringLiteral("Структура"));
    order->setCheckable(true);
    order->setVisible(false);
    m_actions.insert(QStringLiteral("Структура"), order);
    connect(order, &QAction::toggled, this,
            [this](bool on) { runGuarded([this, on] { StructureClick(on); }); });

    add(nullptr, QStringLiteral("Формы"), &AdministrativeStructureWindow::FormsClick)
        ->setVisible(!structure);
    // This entry and the next are visible in both modes; updateEnabled decides whether they can be
    // used.
    add(nullptr, QStringLiteral("Свод"), &AdministrativeStructureWindow::SvodClick);
    add(nullptr, QStringLiteral("Ф47"), &AdministrativeStructureWindow::F47Click);
    add(nullptr, QStringLiteral("Короткие названия"),
        &AdministrativeStructureWindow::ShortNamesClick)
        ->setVisible(false);
    // reject ends in done, so leaving by this entry also closes the ordering mode properly.
    QAction* exit = m_menu->addAction(QStringLiteral("Выход"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    m_actions.insert(QStringLiteral("Выход"), exit);
}

QAction* AdministrativeStructureWindow::action(const QString& caption) const
{
    // An unknown caption gives a null pointer, and the callers here use the result unchecked. A
    // caption changed in buildMenu must therefore be changed at each lookup too.
    return m_actions.value(caption);
}

// A null item gives 0, the id that stands for the top level in `dependence`. The parent of a
// top-level item can thus be passed in without a check.
int AdministrativeStructureWindow::idOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

QTreeWidgetItem* AdministrativeStructureWindow::itemOfId(int id) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (idOf(*it) == id)
            return *it;
    return nullptr;
}

// Appends the node after its existing siblings, so the order of calls is the order on screen. The
// id goes into the user role of column 0, where idOf reads it.
QTreeWidgetItem* AdministrativeStructureWindow::addItem(const AdmRow& row, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, row.unit);
    item->setData(0, Qt::UserRole, row.id);
    return item;
}

void AdministrativeStructureWindow::addSubtree(const AdmTreeNode& node, QTreeWidgetItem* parent)
{
    QTreeWidgetItem* item = addItem(node.row, parent);
    for (const AdmTreeNode& child : node.children)
        addSubtree(child, item);
}

// Rebuilds everything from the database, so expansion and the current node are lost and the first
// top-level node becomes current. In input mode the choice of forms is dropped as well.
void AdministrativeStructureWindow::BuildTree()
{
    m_tree->clear();
    for (const AdmTreeNode& node : ownSubtrees(readAdmTree(m_state.mainDb()), m_state.rights))
        addSubtree(node, nullptr);
    if (QTreeWidgetItem* first = m_tree->topLevelItem(0)) {
        m_tree->setCurrentItem(first);
        first->setExpanded(true);
    }
    if (m_mode == Mode::Input)
        setFormSelection({});
    // Called explicitly because an empty tree sets no current item above, and the actions still
    // have to reflect that nothing is selected.
    updateEnabled();
}

// Takes over the chosen forms, but lets the combo box decide what is cleared. With the box at
// index 1, a new non-empty selection ends with clearSelectedOnly true whatever value it arrived
// with; an empty one puts the box back to 0, disables it and ends with false.
void AdministrativeStructureWindow::setFormSelection(const exchange::FormSelection& selection)
{
    m_selection = selection;
    m_selectionLabel->setText(selection.label());
    if (!selection.isSet())
        m_clear->setCurrentIndex(0);
    m_clear->setEnabled(selection.isSet());
    m_selection.clearSelectedOnly = selection.isSet() && m_clear->currentIndex() == 1;
}

// Derives the state of the actions from the current node, the ordering mode and the login's
// rights. A node counts as a leaf or a group by its children in the widget, and with no current
// node both are false.
void AdministrativeStructureWindow::updateEnabled()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    const bool leaf = item && item->childCount() == 0;
    const bool group = item && item->childCount() > 0;
    const bool free = !m_ordering;
    const LoginRights& rights = m_state.rights;
    const LoginRights::Right tree = LoginRights::Right::ChangeStructure;
    enableForLogin(action(QStringLiteral("Добавить")), free, rights, tree);
    enableForLogin(action(QStringLiteral("Вставить")), free && item, rights, tree);
    enableForLogin(action(QStringLiteral("Корректировать")), free && item, rights, tree);
    enableForLogin(action(QStringLiteral("Удалить")), leaf, rights, tree);
    action(QStringLiteral("Выгрузить"))->setEnabled(free);
    action(QStringLiteral("Выгрузить/Группу"))->setEnabled(group);
    action(QStringLiteral("Выгрузить/Одно учреждение"))->setEnabled(leaf);
    // Loading a group does not depend on the selected node, unlike unloading one, which needs a
    // node with children.
    action(QStringLiteral("Подгрузить/Группу"))->setEnabled(free);
    action(QStringLiteral("Подгрузить/Одно учреждение"))->setEnabled(leaf);
    action(QStringLiteral("Формы"))->setEnabled(item != nullptr);
    const LoginRights::Right reports = LoginRights::Right::WorkOnReports;
    enableForLogin(action(QStringLiteral("Свод")), group, rights, reports);
    enableForLogin(action(QStringLiteral("Ф47")), group, rights, reports);
}

// Runs a command and turns a KdsError into a message; other exceptions pass through and skip the
// cleanup. The progress display is reset and the actions refreshed after success and failure
// alike, since a command may have changed the tree before it stopped. The window must still exist
// when the command returns.
void AdministrativeStructureWindow::runGuarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
    m_progressLabel->clear();
    m_progress->hide();
    updateEnabled();
}

void AdministrativeStructureWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the tree (forms of an institution, expansion of a group), not to a
    // default button of the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activateCurrentItem();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool AdministrativeStructureWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The tree would activate its item and then pass the key on to the dialog: after a modal
    // forms list, the focus is not back yet and the dialog would open the list a second time.
    // Enter is taken here, once, before the tree sees it.
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            activateCurrentItem();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Emits the tree's own signal so that the keyboard shares the handler connected in the
// constructor. Without a current item nothing happens.
void AdministrativeStructureWindow::activateCurrentItem()
{
    if (QTreeWidgetItem* item = m_tree->currentItem())
        emit m_tree->itemActivated(item, 0);
}

void AdministrativeStructureWindow::done(int result)
{
    // Closing in the ordering mode keeps the order the user made, as leaving the mode does.
    if (m_ordering)
        runGuarded([this] { StructureClick(false); });
    // A KdsError from leaving the ordering mode has already been shown by runGuarded, so the
    // dialog closes in that case too.
    QDialog::done(result);
}

// Rebuilds a subtree from the items as they stand on screen, not from the database. Only id, unit
// and dependence are filled in: the type stays -1, the rural flag false and ind 0, so these must
// not be read from the result. A top-level item gets dependence 0 even if ownSubtrees lifted it
// from a deeper level. The item must not be null.
AdmTreeNode AdministrativeStructureWindow::nodeOf(const QTreeWidgetItem* item) const
{
    AdmTreeNode node;
    node.row.id = idOf(item);
    node.row.unit = item->text(0);
    node.row.dependence = idOf(item->parent());
    for (int i = 0; i < item->childCount(); ++i)
        node.children.append(nodeOf(item->child(i)));
    return node;
}

} // namespace kds
