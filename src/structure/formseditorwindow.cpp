/*
 * Runs the window that lists the report forms and lets the user edit, order, delete, export and
 * import them. The list lines are the window's own copy of the forms: the columns show name, title
 * and flag, and the id sits in the user data of column 0. A command that changes a form works
 * inside runGuarded: it writes to the database, rebuilds the shared catalogues through
 * formsChanged, then updates the line concerned. The whole list is read once, by the constructor.
 * Dragging alters the order on screen only, until SaveOrderClick stores it.
 */
#include "structure/formseditorwindow.h"

#include "common/dialogprompt.h"
#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "structure/formdefinitionfile.h"
#include "structure/formdialog.h"
#include "structure/tableseditorwindow.h"
#include "structure/tablestructureimportdialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenuBar>
#include <QVBoxLayout>

namespace kds {

namespace {

// Gives 0 for no item, which the commands take as "no form chosen".
int formIdOf(const QTreeWidgetItem* item) { return item ? item->data(0, Qt::UserRole).toInt() : 0; }

// The cursor shows the program busy while a file is written or read.
class BusyCursor {
public:
    // Override cursors form a stack, so each set needs its restore. The destructor does it also
    // when the work throws, before runGuarded shows the error.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

FormsEditorList::FormsEditorList(FormsEditorWindow* window) : QTreeWidget(window), m_window(window)
{
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setColumnCount(3);
    setHeaderLabels(
        {QStringLiteral("Форма"), QStringLiteral("Содержание"), QStringLiteral("Сеть")});
    // The last column would otherwise take the spare width; it goes to the title column instead.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
}

void FormsEditorList::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The base handler is not called, as moveForm does the move itself. A drop reported as a move
    // would make the view remove the dragged row afterwards, although it has already been placed.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (!currentItem())
        return;
    // A drop below the last line has no target and means the last position.
    const int to = target ? indexOfTopLevelItem(target) : topLevelItemCount() - 1;
    m_window->moveForm(indexOfTopLevelItem(currentItem()), to);
}

FormsEditorWindow::FormsEditorWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_list(new FormsEditorList(this))
{
    execDialog = [](QDialog& dialog) { return dialog.exec(); };
    setWindowTitle(DialogPrompt::applicationTitle() + QStringLiteral(" Отчетные формы"));
    resize(760, 480);
    auto* layout = new QVBoxLayout(this);
    // addEntry finds the bar with findChild, so it must be a child of the window before the first
    // entry is added.
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    layout->addWidget(m_list);

    addEntry(QStringLiteral("Экспорт"), &FormsEditorWindow::ExportClick);
    addEntry(QStringLiteral("Импорт"), &FormsEditorWindow::ImportClick);
    AdminMode::markAdminOnly(addEntry(QStringLiteral("Добавить"), &FormsEditorWindow::AddClick));
    addEntry(QStringLiteral("Корректировать"), &FormsEditorWindow::EditClick);
    addEntry(QStringLiteral("Удалить"), &FormsEditorWindow::DeleteClick);
    addEntry(QStringLiteral("Таблицы"), &FormsEditorWindow::TablesClick);
    // Hidden while the shown order is the stored one. moveForm and SaveOrderClick look this entry
    // up by its caption, so the text must be the same in all three places.
    addEntry(QStringLiteral("Сохранить сортировку"), &FormsEditorWindow::SaveOrderClick)
        ->setVisible(false);
    AdminMode::markAdminOnly(
        addEntry(QStringLiteral("Импортировать из doc"), &FormsEditorWindow::ImportDocClick));
    // Closing is not one of the window's own commands, so the entry is connected directly and put
    // into m_actions by hand for action() to find.
    QAction* exit = bar->addAction(QStringLiteral("Выход"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    m_actions.insert(exit->text(), exit);

    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { TablesClick(); });
    load();
    AdminMode::instance().registerWindow(this);
}

// Captions serve as keys in m_actions, so each must be unique: a second entry with the same
// caption would replace the first in the map.
QAction* FormsEditorWindow::addEntry(const QString& caption, void (FormsEditorWindow::*command)())
{
    auto* bar = findChild<QMenuBar*>();
    QAction* action = bar->addAction(caption);
    connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    m_actions.insert(caption, action);
    return action;
}

// A KdsError ends the command at the failing call and becomes a message; other exceptions pass
// through. Commands therefore call the database first and touch the list afterwards, so after a
// failed call the lines stay as they were.
void FormsEditorWindow::runGuarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void FormsEditorWindow::load()
{
    runGuarded([this] {
        m_list->clear();
        for (const structure::FormEntry& form : structure::listForms(m_state.mainDb()))
            addLine(form);
        // Gives the commands a form to act on from the start; with an empty list currentFormId
        // stays 0.
        if (m_list->topLevelItemCount() > 0)
            m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->resizeColumnToContents(0);
    });
}

QTreeWidgetItem* FormsEditorWindow::addLine(const structure::FormEntry& form)
{
    auto* item = new QTreeWidgetItem(m_list);
    // A line that accepts no drop cannot take another as its child. The list stays flat, which the
    // top-level indexes used throughout rely on.
    item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
    setLine(item, form);
    return item;
}

void FormsEditorWindow::setLine(QTreeWidgetItem* item, const structure::FormEntry& form)
{
    item->setText(0, form.name);
    item->setText(1, form.decipher);
    item->setText(2, structure::yesNo(form.net));
    item->setData(0, Qt::UserRole, form.id);
}

int FormsEditorWindow::currentFormId() const { return formIdOf(m_list->currentItem()); }

structure::FormEntry FormsEditorWindow::currentForm() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return {};
    // The flag is read back from the shown text, so this test and setLine must share the yesNo
    // wording: "Да" gives true, any other text false.
    return {formIdOf(item), item->text(0), item->text(1), item->text(2) == structure::yesNo(true)};
}

bool FormsEditorWindow::selectForm(int formId)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (formIdOf(m_list->topLevelItem(i)) == formId) {
            m_list->setCurrentItem(m_list->topLevelItem(i));
            return true;
        }
    // An unknown id leaves the current line as it was.
    return false;
}

// The other windows look forms and tables up in the catalogues: they see a change at once.
void FormsEditorWindow::formsChanged()
{
    m_state.catalogues.rebuildForms(m_state.mainDb());
    m_state.catalogues.rebuildTables(m_state.mainDb());
}

void FormsEditorWindow::ExportClick()
{
    const structure::FormEntry form = currentForm();
    if (form.id == 0)
        return;
    const std::optional<QString> file =
        m_state.ask().saveFile(QStringLiteral("Экспорт"),
                               QDir(m_state.baseDir).filePath(formdef::proposedFileName(form.name)),
                               QStringLiteral("Файлы структуры форм (*.frs)"));
    if (!file)
        return;
    runGuarded([&] {
        QString message;
        {
            // The inner block ends before the message is shown, so the user answers it with the
            // normal cursor.
            BusyCursor busy;
            message = formdef::exportForm(m_state.mainDb(), form.id, *file);
        }
        m_state.ask().message(message);
    });
}

void FormsEditorWindow::ImportClick()
{
    const std::optional<QString> file = m_state.ask().openFile(
        QStringLiteral("Импорт"), m_state.baseDir, QStringLiteral("Файлы структуры форм (*.frs)"));
    if (!file)
        return;
    runGuarded([&] {
        formdef::ImportResult result;
        {
            BusyCursor busy;
            result = formdef::importForm(m_state.mainDb(), m_state.dataDb(), *file, m_state.ask());
        }
        formsChanged();
        // Read back from the database, so the line shows the form as it is now stored.
        const structure::FormEntry form = structure::formById(m_state.mainDb(), result.formId);
        // A created form gets a new line, which becomes current; an existing one has its line
        // refreshed in place and the selection does not move.
        if (result.created) {
            m_list->setCurrentItem(addLine(form));
        } else {
            for (int i = 0; i < m_list->topLevelItemCount(); ++i)
                if (formIdOf(m_list->topLevelItem(i)) == form.id)
                    setLine(m_list->topLevelItem(i), form);
        }
        m_state.ask().message(result.message);
    });
}

void FormsEditorWindow::AddClick()
{
    FormDialog dialog(this);
    if (execDialog(dialog) != QDialog::Accepted)
        return;
    runGuarded([&] {
        structure::FormEntry form = dialog.form();
        // The dialog was given no form, so its entry has id 0. The line must carry the new key, or
        // later commands would take it for no form.
        form.id = structure::addForm(m_state.mainDb(), form.name, form.decipher, form.net);
        formsChanged();
        m_list->setCurrentItem(addLine(form));
    });
}

void FormsEditorWindow::EditClick()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    FormDialog dialog(this);
    // The dialog hands the id back with the typed values, and updateForm finds the row by it.
    dialog.setForm(currentForm());
    if (execDialog(dialog) != QDialog::Accepted)
        return;
    runGuarded([&] {
        const structure::FormEntry form = dialog.form();
        structure::updateForm(m_state.mainDb(), form);
        formsChanged();
        setLine(item, form);
    });
}

void FormsEditorWindow::DeleteClick()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    if (!m_state.ask().question(
            QStringLiteral("Вы действительно хотите удалить всю информацию по форме ")
            + item->text(0)))
        return;
    runGuarded([&] {
        structure::deleteForm(m_state.mainDb(), m_state.dataDb(), formIdOf(item));
        formsChanged();
        // Deleting the item also takes it out of the tree. This waits until the database call has
        // succeeded, so a failed deletion keeps its line.
        delete item;
        if (m_list->topLevelItemCount() > 0)
            m_list->setCurrentItem(m_list->topLevelItem(0));
    });
}

void FormsEditorWindow::TablesClick()
{
    const structure::FormEntry form = currentForm();
    if (form.id == 0)
        return;
    // The result is not needed: a form's line shows nothing of its tables, so there is nothing to
    // refresh.
    TablesEditorWindow window(m_state, form, this);
    execDialog(window);
}

bool FormsEditorWindow::moveForm(int from, int to)
{
    const int count = m_list->topLevelItemCount();
    // Also stops the -1 that indexOfTopLevelItem gives for an item it does not find, and a drop of
    // a line onto itself.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return false;
    // Taking the line out first makes "to" its final position. With A B C D, moving 0 to 2 leaves
    // B C D and then gives B C A D; moving 3 to 1 gives A D B C.
    QTreeWidgetItem* item = m_list->takeTopLevelItem(from);
    m_list->insertTopLevelItem(to, item);
    // Taking the line out moved the current item elsewhere; the dragged form becomes current
    // again.
    m_list->setCurrentItem(item);
    action(QStringLiteral("Сохранить сортировку"))->setVisible(true);
    return true;
}

void FormsEditorWindow::SaveOrderClick()
{
    runGuarded([this] {
        QList<int> ids;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            ids << formIdOf(m_list->topLevelItem(i));
        structure::saveFormOrder(m_state.mainDb(), ids);
        formsChanged();
        // Reached only when the order was stored; after an error the entry stays visible and the
        // user can try again.
        action(QStringLiteral("Сохранить сортировку"))->setVisible(false);
    });
}

void FormsEditorWindow::ImportDocClick()
{
    // Without a current form the import has no target, so the command does nothing.
    if (currentFormId() == 0)
        return;
    TableStructureImportDialog dialog(m_state, currentFormId(), this);
    if (execDialog(dialog) == QDialog::Accepted)
        m_state.ask().message(QStringLiteral("Форма успешно импортирована!"));
}

} // namespace kds
