/*
 * Lists the tables of one form and edits the selected one in a panel below the list. EditClick
 * copies a line into the panel, OkClick writes the fields to the database, rebuilds the tables
 * catalogue and refreshes the line. The OK button doubles as the mark of unsaved changes: it is
 * hidden when the panel opens and appears with the first edit. Moving the focus from the panel to
 * another part of the window ends the editing through leavePanel, which asks about saving only if
 * OK is visible.
 */
#include "structure/tableseditorwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "structure/formdefinitionfile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kds {

namespace {
// The values are column indexes, so their order must match the header labels set in the
// constructor.
enum Column { NumberColumn, NameColumn, FloatColumn, IdColumn };
// The scan value has no column of its own; it travels with the line under this role, next to the
// ident under Qt::UserRole.
constexpr int kScanRole = Qt::UserRole + 1;
} // namespace

TablesEditorWindow::TablesEditorWindow(ProgramState& state, const structure::FormEntry& form,
                                       QWidget* parent)
    : QDialog(parent), m_state(state), m_form(form), m_list(new QTreeWidget)
{
    setWindowTitle(QStringLiteral("Таблицы: ") + form.name + QStringLiteral(" - ") + form.decipher);
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    const QList<std::pair<QString, void (TablesEditorWindow::*)()>> entries = {
        {QStringLiteral("Корректировать"), &TablesEditorWindow::EditClick},
        {QStringLiteral("Удалить"), &TablesEditorWindow::DeleteClick},
    };
    for (const auto& [caption, command] : entries) {
        QAction* a = bar->addAction(caption);
        const auto run = command; // a lambda cannot capture a structured binding everywhere
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        m_actions.insert(caption, a);
    }
    QAction* exit = bar->addAction(QStringLiteral("Выход"));
    // "Выход" closes the window even from the panel, where Esc only closes the panel.
    connect(exit, &QAction::triggered, this, [this] { QDialog::reject(); });
    m_actions.insert(exit->text(), exit);

    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Содержание"),
                             QStringLiteral("Нецелые"), QStringLiteral("ID")});
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // The idents matter only to the administrator (the structure import asks for one).
    m_list->setColumnHidden(IdColumn, !AdminMode::instance().isOn());
    layout->addWidget(m_list, 1);
    buildPanel();
    layout->addWidget(m_panel);
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { EditClick(); });
    // Reacts only when the focus lands on a widget of this same window outside the panel. A null
    // widget (the program lost the focus) or one in another window, such as a message box, leaves
    // the panel open. The buttons belong to the panel, so clicking "Отказ" raises no question.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_panel->isVisible() && now && now->window() == this && !m_panel->isAncestorOf(now))
            leavePanel();
    });
    load();
}

void TablesEditorWindow::buildPanel()
{
    m_panel = new QGroupBox;
    auto* layout = new QHBoxLayout(m_panel);
    auto* fields = new QFormLayout;
    m_number = new QLineEdit;
    m_name = new QLineEdit;
    m_float = new QCheckBox(QStringLiteral("Нецелые значения"));
    fields->addRow(QStringLiteral("Номер"), m_number);
    fields->addRow(QStringLiteral("Содержание"), m_name);
    fields->addRow(QString(), m_float);
    layout->addLayout(fields, 1);
    m_scan = new QGroupBox(QStringLiteral("Формирование по..."));
    auto* scanLayout = new QVBoxLayout(m_scan);
    m_byRows = new QRadioButton(QStringLiteral("Строкам"));
    m_byColumns = new QRadioButton(QStringLiteral("Графам"));
    scanLayout->addWidget(m_byRows);
    scanLayout->addWidget(m_byColumns);
    layout->addWidget(m_scan);
    // The choice between rows and graphs is offered for network forms only; OkClick follows the
    // same condition.
    m_scan->setVisible(m_form.net);
    auto* buttons = new QVBoxLayout;
    m_ok = new QPushButton(QStringLiteral("OK"));
    m_cancel = new QPushButton(QStringLiteral("Отказ"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_panel->hide();

    // textEdited fires for typing but not for setText, whereas toggled also fires when code sets
    // the state. That is why markChanged has to check m_filling.
    connect(m_number, &QLineEdit::textEdited, this, &TablesEditorWindow::markChanged);
    connect(m_name, &QLineEdit::textEdited, this, &TablesEditorWindow::markChanged);
    connect(m_float, &QCheckBox::toggled, this, &TablesEditorWindow::markChanged);
    // One of the two radio buttons is enough: they exclude each other within the group box, so
    // every change of choice toggles this one.
    connect(m_byRows, &QRadioButton::toggled, this, &TablesEditorWindow::markChanged);
    connect(m_ok, &QPushButton::clicked, this, &TablesEditorWindow::OkClick);
    connect(m_cancel, &QPushButton::clicked, this, &TablesEditorWindow::CancelClick);
}

// A KdsError skips the rest of the command and is shown as a message; other exceptions pass
// through.
void TablesEditorWindow::runGuarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void TablesEditorWindow::load()
{
    runGuarded([this] {
        m_list->clear();
        for (const structure::TableEntry& table :
             structure::listTables(m_state.mainDb(), m_form.id))
            setLine(new QTreeWidgetItem(m_list), table);
        if (m_list->topLevelItemCount() > 0)
            m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->resizeColumnToContents(NumberColumn);
    });
}

// The ident is stored twice: as text for the column that administrators see, and as data, which
// the code reads.
void TablesEditorWindow::setLine(QTreeWidgetItem* item, const structure::TableEntry& table)
{
    item->setText(NumberColumn, table.number);
    item->setText(NameColumn, table.name);
    item->setText(FloatColumn, structure::yesNo(table.floatType));
    item->setText(IdColumn, QString::number(table.ident));
    item->setData(0, Qt::UserRole, table.ident);
    item->setData(0, kScanRole, table.scan);
}

// The reverse of setLine: every field comes from the line, the flag by comparison with
// yesNo(true). A change to how one of them stores a field must be made in the other.
structure::TableEntry TablesEditorWindow::entryOf(const QTreeWidgetItem* item) const
{
    return {item->data(0, Qt::UserRole).toInt(), item->text(NumberColumn), item->text(NameColumn),
            item->text(FloatColumn) == structure::yesNo(true), item->data(0, kScanRole).toInt()};
}

bool TablesEditorWindow::selectTable(int ident)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == ident) {
            m_list->setCurrentItem(m_list->topLevelItem(i));
            return true;
        }
    return false;
}

// Values that EditClick puts in are not edits, so OK stays hidden while m_filling is set.
void TablesEditorWindow::markChanged()
{
    if (!m_filling)
        m_ok->show();
}

void TablesEditorWindow::EditClick()
{
    // Another line can be activated while the panel holds unsaved changes. They are settled before
    // the current line is read, since saving may rewrite that very line and the panel is about to
    // be refilled.
    if (m_panel->isVisible() && m_ok->isVisible())
        leavePanel();
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const structure::TableEntry table = entryOf(item);
    m_filling = true;
    m_editing = table.ident;
    // Kept apart because the radio buttons can show only two states: 1 selects graphs, any other
    // value rows. For a form without the network flag OkClick writes this number back unchanged.
    m_storedScan = table.scan;
    m_number->setText(table.number);
    m_name->setText(table.name);
    m_float->setChecked(table.floatType);
    (table.scan == 1 ? m_byColumns : m_byRows)->setChecked(true);
    m_filling = false;
    m_ok->hide();
    // Shown before the focus is set, as a hidden field cannot take it. The focus then lies inside
    // the panel, so the focusChanged handler does not close it.
    m_panel->show();
    m_number->setFocus();
}

void TablesEditorWindow::OkClick()
{
    runGuarded([this] {
        structure::TableEntry table{m_editing, m_number->text(), m_name->text(),
                                    m_float->isChecked(), m_storedScan};
        // Only a network form's tables are built by graphs; the others keep what is stored.
        if (m_form.net)
            table.scan = m_byColumns->isChecked() ? 1 : 0;
        structure::updateTable(m_state.mainDb(), table);
        tablesChanged();
        // Searched by ident rather than taken from the current line: when the save comes from
        // leavePanel, the user may already have selected another table.
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == m_editing)
                setLine(m_list->topLevelItem(i), table);
    });
    hidePanel();
}

void TablesEditorWindow::CancelClick() { hidePanel(); }

// Hiding OK first clears the mark of unsaved changes, so focus moves caused by closing the panel
// cannot bring up the question.
void TablesEditorWindow::hidePanel()
{
    m_ok->hide();
    m_panel->hide();
    m_list->setFocus();
}

// The question box moves the focus itself, and its return to this window can call this method
// again; m_asking stops that second call.
void TablesEditorWindow::leavePanel()
{
    if (m_asking || !m_panel->isVisible())
        return;
    m_asking = true;
    // Without visible OK nothing was changed, so the question is skipped and the panel just
    // closes.
    const bool save =
        m_ok->isVisible() && m_state.ask().question(QStringLiteral("Сохранить изменения?"));
    m_asking = false;
    if (save)
        OkClick();
    else
        hidePanel();
}

void TablesEditorWindow::DeleteClick()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    // A copy of the line's values, which serves both the question and the deletion.
    const structure::TableEntry table = entryOf(item);
    if (!m_state.ask().question(QStringLiteral("Удалить таблицу %1?").arg(table.number)))
        return;
    runGuarded([&] {
        formdef::deleteTable(m_state.mainDb(), m_state.dataDb(), table.ident);
        tablesChanged();
        // Only after the database call succeeded; on an error the line stays in the list.
        delete item;
    });
}

// Only the tables catalogue: nothing in this window changes the forms themselves.
void TablesEditorWindow::tablesChanged() { m_state.catalogues.rebuildTables(m_state.mainDb()); }

void TablesEditorWindow::reject()
{
    // Esc in the panel closes the panel, elsewhere the window.
    if (m_panel->isVisible() && m_panel->isAncestorOf(focusWidget())) {
        // Closes without asking, so what was typed in the panel is dropped, as with "Отказ".
        hidePanel();
        return;
    }
    QDialog::reject();
}

} // namespace kds
