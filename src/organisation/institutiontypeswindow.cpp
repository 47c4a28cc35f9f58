/*
 * Edits the tree of institution types and the forms ticked for each. Selecting a type first offers
 * to save the ticks of the one being left, then loads its own. F11 switches to ordering, where
 * types are dragged among their siblings and the tree is read back for saving. Two pieces of state
 * tie the handlers together: m_filling marks changes made by the code and not by the user, and a
 * shown m_save button means there are unsaved ticks.
 */
#include "organisation/institutiontypeswindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"

#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace kds {

namespace {
// A null item gives 0, the parent id of top-level types; typesOfItems relies on this for the
// roots.
int typeIdOf(const QTreeWidgetItem* item) { return item ? item->data(0, Qt::UserRole).toInt() : 0; }
} // namespace

InstitutionTypeTree::InstitutionTypeTree(InstitutionTypesWindow* form)
    : QTreeWidget(form), m_form(form)
{
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    // Dragging stays off until ToggleOrdering enables it, so outside ordering a slip of the mouse
    // cannot move a type.
    setDragEnabled(false);
    setAcceptDrops(false);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void InstitutionTypeTree::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The base handler is not called, as moveType does the whole move. The action is set to ignore
    // because after a finished move action the view deletes the dragged rows itself, which would
    // remove the type just placed.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (currentItem() && target)
        m_form->moveType(currentItem(), target);
}

InstitutionTypesWindow::InstitutionTypesWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state)
{
    setWindowTitle(QStringLiteral("Типы учреждений"));
    resize(820, 560);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Типы медицинских учреждений")));
    m_tree = new InstitutionTypeTree(this);
    left->addWidget(m_tree, 1);
    m_saveOrder = new QPushButton(QStringLiteral("Сохранить порядок"));
    m_saveOrder->hide();
    left->addWidget(m_saveOrder);
    layout->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Отчетные формы")));
    m_forms = new QListWidget;
    right->addWidget(m_forms, 1);
    m_save = new QPushButton(QStringLiteral("Сохранить"));
    m_save->hide();
    right->addWidget(m_save);
    layout->addLayout(right, 2);

    m_formChoices = nonNetForms(state.mainDb());
    for (const TypeFormChoice& form : m_formChoices) {
        auto* item = new QListWidgetItem(form.text, m_forms);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, form.id);
    }
    fitFormNames();
    buildTree();

    // The signals are connected only after both lists are filled, so the initial filling neither
    // shows the save button nor writes names to the database.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) {
                runGuarded([this, item, previous] {
                    // The order matters: TypeSelected overwrites the ticks and hides the save
                    // button, after which nothing would be left to save for the previous type.
                    offerToSave(previous);
                    TypeSelected(item);
                });
            });
    // An edited name is stored at once; the save button concerns only the forms.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_filling)
            runGuarded([this, item] {
                renameMedicalType(m_state.mainDb(), typeIdOf(item), item->text(0));
            });
    });
    connect(m_forms, &QListWidget::itemChanged, this, [this] {
        if (!m_filling)
            m_save->show();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { runGuarded([this] { SaveClick(); }); });
    connect(m_saveOrder, &QPushButton::clicked, this,
            [this] { runGuarded([this] { SaveOrderClick(); }); });
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(f11, &QShortcut::activated, this, &InstitutionTypesWindow::ToggleOrdering);
    AdminMode::instance().registerWindow(this);
}

void InstitutionTypesWindow::fitFormNames()
{
    // A form's name with its long decipher is read whole: the list is as wide as its longest
    // line (the check box and the frame besides), within the screen.
    const QFontMetrics metrics(m_forms->font());
    int widest = 0;
    for (int i = 0; i < m_forms->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(m_forms->item(i)->text()));
    int listWidth = widest + 48;
    // The 320 is the width left for the rest of the window. On a screen 1920 wide the list gets at
    // most 1600; a longest line of 700 gives a list of 748 and widens the window from 820 to 1068.
    if (const QScreen* s = screen())
        listWidth = std::min(listWidth, s->availableGeometry().width() - 320);
    m_forms->setMinimumWidth(std::max(listWidth, 0));
    resize(std::max(width(), m_forms->minimumWidth() + 320), height());
}

void InstitutionTypesWindow::buildTree()
{
    m_filling = true;
    m_tree->clear();
    addTypes(readMedicalTypes(m_state.mainDb()), nullptr);
    m_filling = false;
}

// Each item is appended to its parent on construction, so the order of the list becomes the order
// of the tree. The id kept in UserRole is the only link back to the database row.
void InstitutionTypesWindow::addTypes(const QList<MedicalType>& types, QTreeWidgetItem* parent)
{
    for (const MedicalType& t : types) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, t.type);
        item->setData(0, Qt::UserRole, t.id);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        addTypes(t.children, item);
    }
}

QTreeWidgetItem* InstitutionTypesWindow::itemOfType(int id) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (typeIdOf(*it) == id)
            return *it;
    return nullptr;
}

void InstitutionTypesWindow::TypeSelected(QTreeWidgetItem* item)
{
    QList<int> ticked;
    // Only leaf types show their forms; for a type with children every box is cleared.
    if (item && item->childCount() == 0)
        ticked = formsOfType(m_state.mainDb(), typeIdOf(item));
    // Setting the check states emits itemChanged, which must not pass for the user's own ticking.
    m_filling = true;
    for (int i = 0; i < m_forms->count(); ++i) {
        QListWidgetItem* form = m_forms->item(i);
        form->setCheckState(ticked.contains(form->data(Qt::UserRole).toInt()) ? Qt::Checked
                                                                              : Qt::Unchecked);
    }
    m_filling = false;
    m_save->hide();
}

void InstitutionTypesWindow::offerToSave(QTreeWidgetItem* previous)
{
    // isHidden() tells whether the button itself was hidden, whereas isVisible() would also be
    // false whenever the whole window is not shown.
    if (m_filling || !previous || m_save->isHidden())
        return;
    // By now the tree's current item is already the new one, so the ticks are saved for the item
    // passed in. After a No they are lost when TypeSelected refills the list.
    if (m_state.ask().question(QStringLiteral("Сохранить изменения?")))
        saveFormsOf(previous);
}

void InstitutionTypesWindow::SaveClick() { saveFormsOf(m_tree->currentItem()); }

void InstitutionTypesWindow::saveFormsOf(QTreeWidgetItem* item)
{
    if (!item)
        return;
    QList<int> ticked;
    for (int i = 0; i < m_forms->count(); ++i)
        if (m_forms->item(i)->checkState() == Qt::Checked)
            ticked.append(m_forms->item(i)->data(Qt::UserRole).toInt());
    saveFormsOfType(m_state.mainDb(), typeIdOf(item), ticked);
    // Reached only when the save succeeded: after an error the button stays and the ticks still
    // count as unsaved.
    m_save->hide();
}

// The reverse of addTypes: reads the tree as it now stands, with null meaning the top level. Each
// parent id is taken from the item above, so it agrees with the nesting that saveMedicalTypeOrder
// walks.
QList<MedicalType> InstitutionTypesWindow::typesOfItems(QTreeWidgetItem* parent) const
{
    QList<MedicalType> types;
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* item = parent ? parent->child(i) : m_tree->topLevelItem(i);
        types.append({typeIdOf(item), item->text(0), typeIdOf(parent), typesOfItems(item)});
    }
    return types;
}

void InstitutionTypesWindow::SaveOrderClick()
{
    // Saving must come first, because leaving the ordering rebuilds the tree from the database and
    // would discard the dragged order.
    saveMedicalTypeOrder(m_state.mainDb(), typesOfItems(nullptr));
    ToggleOrdering();
}

void InstitutionTypesWindow::ToggleOrdering()
{
    m_ordering = !m_ordering;
    m_forms->setEnabled(!m_ordering);
    m_saveOrder->setVisible(m_ordering);
    m_tree->setDragEnabled(m_ordering);
    m_tree->setAcceptDrops(m_ordering);
    // Drag events of a scroll area arrive at its viewport, which has an accept flag of its own.
    m_tree->viewport()->setAcceptDrops(m_ordering);
    if (!m_ordering) {
        // Leaving without saving shows the stored order again.
        const int current = typeIdOf(m_tree->currentItem());
        buildTree();
        // The selection is restored by id, since the rebuild deletes the old items and a kept
        // pointer would dangle.
        if (QTreeWidgetItem* item = itemOfType(current))
            m_tree->setCurrentItem(item);
    }
}

bool InstitutionTypesWindow::moveType(QTreeWidgetItem* moved, QTreeWidgetItem* target)
{
    // Only siblings change places, so a drag never alters a type's parent.
    if (!m_ordering || !moved || !target || moved == target || moved->parent() != target->parent())
        return false;
    QTreeWidgetItem* parent = moved->parent();
    const bool expanded = moved->isExpanded();
    if (parent)
        parent->removeChild(moved);
    else
        m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(moved));
    // The index is taken after the removal, so the type always lands directly before the target.
    // In A, B, C, D, dropping A on C finds C at 1 and gives B, A, C, D; dropping D on B gives A,
    // D, B, C.
    const int index = parent ? parent->indexOfChild(target) : m_tree->indexOfTopLevelItem(target);
    if (parent)
        parent->insertChild(index, moved);
    else
        m_tree->insertTopLevelItem(index, moved);
    // Taking an item out of the tree loses its expanded state and its place as current item, so
    // both are set again.
    moved->setExpanded(expanded);
    m_tree->setCurrentItem(moved);
    return true;
}

// Shows a KdsError as a message, because Qt does not support exceptions leaving a slot. Other
// exception types are not caught here.
void InstitutionTypesWindow::runGuarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

} // namespace kds
