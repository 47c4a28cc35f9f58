/*
 * Builds a modal dialog around a two-level tree of forms and their tables and opens the table
 * editor on the chosen table. The static openers create a WorkingModeGuard, write unit, figures
 * table and, for summaries, the selection into the shared program state, then call setUp() and
 * exec(). setUp() reads that state to decide which entries show and fills the tree, so it must
 * come after those writes. Menu entries live in a map keyed by caption path, and each change of
 * the current node decides which of them are enabled.
 */
#include "forms/formslistwindow.h"

#include "common/kdserror.h"
#include "common/menubarfit.h"
#include "common/userprompt.h"
#include "engine/idset.h"
#include "forms/formslistreport.h"
#include "organisation/admstructure.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "shell/shelltexts.h"
#include "table/resultlistwindow.h"
#include "table/tableeditorwindow.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kds {

namespace {

// The form's id on a form node, the table's ident on a table node, or -1 for a table without a
// catalogue entry.
constexpr int kIdRole = Qt::UserRole;
// Position in m_forms, stored on form nodes and table nodes alike, so currentForm() needs no step
// up to the parent.
constexpr int kFormIndexRole = Qt::UserRole + 1;
constexpr int kIsFormRole = Qt::UserRole + 2;

// False for a null item as well, so callers that want a table node test for null separately.
bool isFormItem(const QTreeWidgetItem* item) { return item && item->data(0, kIsFormRole).toBool(); }

} // namespace

FormsListWindow::FormsListWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    // Lets eventFilter() see Return and Enter before the tree does.
    m_tree->installEventFilter(this);
    layout->addWidget(m_tree, 1);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { activateItem(item); });
    // updateEntries() needs the actions that buildMenus() creates further down. Connecting here
    // works because the tree is still empty and has no current item to change.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { updateEntries(); });

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 2, 4, 2);
    m_status = new QLabel(this);
    m_gauge = new QProgressBar(this);
    m_gauge->setVisible(false);
    m_gauge->setMaximumWidth(240);
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_gauge);
    layout->addLayout(bottom);

    // Must follow the creation of the tree and the menu bar: buildMenus() fills the bar and ends
    // in updateEntries(), which asks the tree for its current item.
    buildMenus();
    AdminMode::instance().registerWindow(this);
    resize(900, 600);
}

FormsListWindow::~FormsListWindow() = default;

// Stores the menu's own action under the bare caption, so a whole menu can be hidden through the
// map like a single entry.
QMenu* FormsListWindow::addMenu(const QString& caption)
{
    QMenu* menu = m_menuBar->addMenu(caption);
    m_actions.insert(caption, menu->menuAction());
    return menu;
}

// The key is path, a slash and the caption, so "Черновая" can stand both under "Печать формы" and
// under "Печать формы/В PDF". A repeated key would replace the earlier action in the map.
QAction* FormsListWindow::addEntry(QMenu* menu, const QString& path, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    m_actions.insert(path + u'/' + caption, action);
    return action;
}

QAction* FormsListWindow::addTopEntry(const QString& caption)
{
    QAction* action = m_menuBar->addAction(caption);
    m_actions.insert(caption, action);
    return action;
}

void FormsListWindow::buildMenus()
{
    auto on = [this](QAction* action, void (FormsListWindow::*command)()) {
        connect(action, &QAction::triggered, this, command);
    };
    on(addTopEntry(QStringLiteral("Таблица")), &FormsListWindow::TableClick);

    const QString control = QStringLiteral("Контроль");
    QMenu* controlMenu = addMenu(control);
    on(addEntry(controlMenu, control, QStringLiteral("Межтабличный")),
       &FormsListWindow::InterTableClick);
    on(addEntry(controlMenu, control, QStringLiteral("Межформенный")),
       &FormsListWindow::InterFormClick);
    on(addEntry(controlMenu, control, QStringLiteral("Сплошной")),
       &FormsListWindow::AllControlsClick);
    on(addEntry(controlMenu, control, QStringLiteral("Сравнение с прошлым годом")),
       &FormsListWindow::YearComparisonClick);
    on(addTopEntry(QStringLiteral("Ошибки")), &FormsListWindow::ErrorsClick);

    const QString print = QStringLiteral("Печать формы");
    QMenu* printMenu = addMenu(print);
    on(addEntry(printMenu, print, QStringLiteral("Черновая")), &FormsListWindow::PrintDraftClick);
    on(addEntry(printMenu, print, QStringLiteral("Отладочная")), &FormsListWindow::PrintDebugClick);
    on(addEntry(printMenu, print, QStringLiteral("Для отчета")),
       &FormsListWindow::PrintReportClick);
    on(addEntry(printMenu, print, QStringLiteral("Протокол")),
       &FormsListWindow::PrintProtocolClick);
    const QString pdf = print + QStringLiteral("/В PDF");
    // Built by hand because addMenu() attaches to the menu bar and keys by caption alone. The
    // submenu's key has to carry its parent's path, which its entries then extend.
    QMenu* pdfMenu = printMenu->addMenu(QStringLiteral("В PDF"));
    m_actions.insert(pdf, pdfMenu->menuAction());
    on(addEntry(pdfMenu, pdf, QStringLiteral("Черновая")), &FormsListWindow::PrintDraftPdfClick);
    on(addEntry(pdfMenu, pdf, QStringLiteral("Для отчета")), &FormsListWindow::PrintReportPdfClick);
    AdminMode::markAdminOnly(m_actions.value(print + QStringLiteral("/Отладочная")));

    const QString excel = QStringLiteral("Вывод в Excel");
    QMenu* excelMenu = addMenu(excel);
    on(addEntry(excelMenu, excel, QStringLiteral("Вся форма по тек. ЛПУ/своду")),
       &FormsListWindow::ExcelFormClick);
    on(addEntry(excelMenu, excel, QStringLiteral("Вся форма по входящим ЛПУ/сводам")),
       &FormsListWindow::ExcelFormOfIncludedClick);
    on(addEntry(excelMenu, excel, QStringLiteral("Таблица по входящим ЛПУ/сводам")),
       &FormsListWindow::ExcelTableOfIncludedClick);

    on(addTopEntry(QStringLiteral("Подгрузить форму")), &FormsListWindow::LoadFormClick);
    on(addTopEntry(QStringLiteral("Пересчитать отчет")), &FormsListWindow::RecalcReportClick);
    on(addTopEntry(QStringLiteral("Пересчитать форму")), &FormsListWindow::RecalcFormClick);

    const QString clear = QStringLiteral("Очистить");
    QMenu* clearMenu = addMenu(clear);
    on(addEntry(clearMenu, clear, QStringLiteral("ЛПУ")), &FormsListWindow::ClearUnitClick);
    on(addEntry(clearMenu, clear, QStringLiteral("Форму")), &FormsListWindow::ClearFormClick);
    on(addEntry(clearMenu, clear, QStringLiteral("Таблицу")), &FormsListWindow::ClearTableClick);

    on(addTopEntry(QStringLiteral("Групповая подгрузка таблицы")),
       &FormsListWindow::GroupLoadClick);
    connect(addTopEntry(QStringLiteral("Выход")), &QAction::triggered, this, &QDialog::reject);

    // Hidden until an opener decides: setUp() sets the visibility of the two recalculation entries
    // but does not touch "Ошибки".
    m_actions.value(QStringLiteral("Ошибки"))->setVisible(false);
    m_actions.value(QStringLiteral("Пересчитать отчет"))->setVisible(false);
    m_actions.value(QStringLiteral("Пересчитать форму"))->setVisible(false);
    updateEntries();
}

// Gives nullptr for an unknown path. The calls in this class use the looked-up action without a
// test, so a caption changed in buildMenus() must be changed in each lookup too.
QAction* FormsListWindow::menuAction(const QString& path) const { return m_actions.value(path); }

void FormsListWindow::setUp(const FormListOptions& options)
{
    const ProgramState& state = programState();
    m_unitCaption = options.caption;
    // Makes showEvent() put the application title before the new caption at the next showing.
    m_captionPrefixed = false;
    setWindowTitle(options.caption);
    m_actions.value(QStringLiteral("Пересчитать форму"))->setVisible(options.recalculateForm);
    m_actions.value(QStringLiteral("Пересчитать отчет"))
        ->setVisible(options.recalculateReport && !state.networkFlag);
    // The mode "Types" adds up the institutions of the chosen types: there is no one unit
    // whose figures could be cleared or loaded.
    const bool oneUnit = state.mode != QLatin1String("Types");
    m_actions.value(QStringLiteral("Очистить"))->setVisible(options.clear && oneUnit);
    m_actions.value(QStringLiteral("Подгрузить форму"))->setVisible(oneUnit);
    m_actions.value(QStringLiteral("Вывод в Excel"))
        ->setVisible(state.mode != QLatin1String("Types"));
    // Case is ignored because the openers write "Data". openForUnit() and openForGroup() therefore
    // hide the two entries for included units, while openForReport() with "RepData" keeps them
    // visible.
    const bool institutions =
        state.dataTable.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
    for (const QString& entry : {QStringLiteral("Вывод в Excel/Вся форма по входящим ЛПУ/сводам"),
                                 QStringLiteral("Вывод в Excel/Таблица по входящим ЛПУ/сводам")})
        m_actions.value(entry)->setVisible(!institutions);
    widenForMenuBar(this, m_menuBar);
    showForms(options.medicalType);
}

// Replaces m_forms and rebuilds the nodes together, since each node holds an index into that list.
// Pointers obtained earlier from currentForm() do not survive this call.
void FormsListWindow::showForms(int medicalType)
{
    ProgramState& state = programState();
    m_forms = listedForms(state, medicalType);
    m_tree->clear();
    const Catalogues& c = state.catalogues;
    QFont bold = m_tree->font();
    bold.setBold(true);
    for (qsizetype f = 0; f < m_forms.size(); ++f) {
        const ListedForm& form = m_forms.at(f);
        auto* formItem =
            new QTreeWidgetItem(m_tree, {form.name + QStringLiteral(" - ") + form.decipher});
        formItem->setFont(0, bold);
        formItem->setData(0, kIdRole, form.id);
        formItem->setData(0, kFormIndexRole, static_cast<int>(f));
        formItem->setData(0, kIsFormRole, true);
        // Catalogue texts start with the form's key. Cutting off its length leaves the table's own
        // text, which begins with its number.
        const QString prefix = Catalogues::tableKey(form.name, QString());
        for (const QString& tablen : form.tables) {
            // A table that the catalogue lacks still gets a node, showing its bare number with
            // ident -1. "Таблица" then stays disabled for it and TableClick() returns at once.
            const int index = c.tableIndex(form.name, tablen);
            const QString text = index < 0 ? tablen : c.tables.at(index).mid(prefix.size());
            auto* tableItem = new QTreeWidgetItem(formItem, {text});
            tableItem->setData(0, kIdRole,
                               index < 0 ? -1 : c.tableMatrix.at(index)[Catalogues::Ident]);
            tableItem->setData(0, kFormIndexRole, static_cast<int>(f));
            tableItem->setData(0, kIsFormRole, false);
        }
    }
    if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    // Needed for an empty list as well, where no node is made current above.
    updateEntries();
}

void FormsListWindow::showEvent(QShowEvent* event)
{
    // A window can receive several show events, so the flag keeps the title from being rebuilt
    // each time. From here on caption() returns the full title, no longer the bare unit name.
    if (!m_captionPrefixed) {
        m_captionPrefixed = true;
        const ProgramState& state = programState();
        setWindowTitle(
            shelltext::applicationTitle(state.workingYear, state.configName, state.reportLevel.name)
            + u' ' + m_unitCaption);
    }
    QDialog::showEvent(event);
}

// The form commands stay enabled on a table node too, because currentForm() resolves it to its
// form. The table commands need an ident of 0 or more.
void FormsListWindow::updateEntries()
{
    const bool table = selectedTableIdent() >= 0;
    const bool form = currentForm() != nullptr;
    m_actions.value(QStringLiteral("Таблица"))->setEnabled(table);
    m_actions.value(QStringLiteral("Групповая подгрузка таблицы"))->setEnabled(table);
    m_actions.value(QStringLiteral("Очистить/Таблицу"))->setEnabled(table);
    m_actions.value(QStringLiteral("Очистить/Форму"))->setEnabled(form);
    m_actions.value(QStringLiteral("Подгрузить форму"))->setEnabled(form);
    m_actions.value(QStringLiteral("Контроль/Межтабличный"))->setEnabled(form);
}

// The pointer leads into m_forms, so it is valid only until showForms() replaces the list.
const ListedForm* FormsListWindow::currentForm() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return nullptr;
    const int index = item->data(0, kFormIndexRole).toInt();
    return index >= 0 && index < m_forms.size() ? &m_forms.at(index) : nullptr;
}

QString FormsListWindow::selectedTable() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || isFormItem(item))
        return {};
    return entryName(item->text(0));
}

// Also -1 for a table without a catalogue entry, although selectedTable() still returns its
// number.
int FormsListWindow::selectedTableIdent() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || isFormItem(item))
        return -1;
    return item->data(0, kIdRole).toInt();
}

// Form names match without regard to case, table numbers only exactly. When nothing matches, the
// current node stays as it was.
bool FormsListWindow::select(const QString& formName, const QString& tableNumber)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* formItem = m_tree->topLevelItem(i);
        if (entryName(formItem->text(0)).compare(formName, Qt::CaseInsensitive) != 0)
            continue;
        if (tableNumber.isEmpty()) {
            m_tree->setCurrentItem(formItem);
            return true;
        }
        for (int t = 0; t < formItem->childCount(); ++t)
            if (entryName(formItem->child(t)->text(0)) == tableNumber) {
                m_tree->setCurrentItem(formItem->child(t));
                return true;
            }
    }
    return false;
}

// Flattens the tree, each form followed by its tables. The selected index is the entry count taken
// just before the node is appended: with form A, its tables 1 and 2, then form B, a current table
// 2 gives 2 and a current form B gives 3.
TableTree FormsListWindow::tableTree() const
{
    TableTree tree;
    const QTreeWidgetItem* current = m_tree->currentItem();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* formItem = m_tree->topLevelItem(i);
        if (formItem == current)
            tree.selected = static_cast<int>(tree.entries.size());
        tree.entries << TableTreeEntry{formItem->text(0), true, formItem->data(0, kIdRole).toInt()};
        for (int t = 0; t < formItem->childCount(); ++t) {
            const QTreeWidgetItem* tableItem = formItem->child(t);
            if (tableItem == current)
                tree.selected = static_cast<int>(tree.entries.size());
            tree.entries << TableTreeEntry{tableItem->text(0), false,
                                           tableItem->data(0, kIdRole).toInt()};
        }
    }
    return tree;
}

void FormsListWindow::activateItem(QTreeWidgetItem* item)
{
    // Return in an empty tree arrives here with a null current item.
    if (!item)
        return;
    if (isFormItem(item))
        item->setExpanded(!item->isExpanded());
    else
        TableClick();
}

bool FormsListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            activateItem(m_tree->currentItem());
            // Consumes the key, so neither the tree nor QDialog acts on it a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FormsListWindow::keyPressEvent(QKeyEvent* event)
{
    // The rule transfer keys belong to the network-and-activity report alone.
    if (programState().networkFlag && event->modifiers() == Qt::NoModifier) {
        // Only the bare keys count: Shift+F2, for example, goes on to QDialog, as do both keys
        // while the network flag is off.
        if (event->key() == Qt::Key_F2) {
            ExportRulesClick();
            return;
        }
        if (event->key() == Qt::Key_F3) {
            ImportRulesClick();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void FormsListWindow::TableClick()
{
    const int ident = selectedTableIdent();
    const ListedForm* form = currentForm();
    // Return and double click come here without asking whether the menu entry is enabled, so the
    // choice is checked again.
    if (ident < 0 || !form)
        return;
    // The editor receives a pointer to this tree. Declared first, it is destroyed after the
    // editor.
    const TableTree tree = tableTree();
    TableEditorWindow editor(this);
    try {
        editor.prepareTable(form->id, ident, &tree);
    } catch (const KdsError& e) {
        programState().ask().message(e.message());
        return;
    }
    // Outside data entry the editor always offers "Разрезать"; in data entry only where this
    // list offers "Пересчитать форму", whatever the administrative mode says.
    editor.setSplitInInput(m_actions.value(QStringLiteral("Пересчитать форму"))->isVisible());
    editor.setWindowTitle(caption());
    editor.exec();
}

void FormsListWindow::showNotYet()
{
    programState().ask().message(
        QStringLiteral("Этот раздел будет доступен в следующей версии программы"));
}

void FormsListWindow::setStatus(const QString& text)
{
    m_status->setText(text);
    // The work runs on this thread: let the label repaint between its steps.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void FormsListWindow::setGauge(int position, int maximum)
{
    // Shown only while work remains: (3, 10) shows the bar, (10, 10) hides it, and so does a
    // maximum of 0.
    m_gauge->setVisible(maximum > 0 && position < maximum);
    // The upper bound is at least 1 because QProgressBar turns a 0 to 0 range into a busy
    // indicator. The range goes first, since a value outside the current range is ignored.
    m_gauge->setRange(0, qMax(1, maximum));
    m_gauge->setValue(position);
    // User input stays queued, so no click can start another command in the middle of the running
    // one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Cuts after the first ": ", so "ab: cd" gives "cd" (colon at 2, text from 4). A title without
// that separator comes back whole.
QString FormsListWindow::captionUnitName() const
{
    const QString title = caption();
    const qsizetype colon = title.indexOf(QLatin1String(": "));
    return colon < 0 ? title : title.mid(colon + 2);
}

// --- the openers ----------------------------------------------------------------------------

int FormsListWindow::openForUnit(int unitId, const QString& caption, QWidget* parent)
{
    ProgramState& state = programState();
    // Created before the first write to the state. Being declared before the window, it is also
    // destroyed after it, so the window never outlives the mode it was set up for.
    WorkingModeGuard guard(state);
    // A unit without a medical type is listed with 0, whereas the summary openers pass -1.
    const int medicalType = medicalTypeOfNode(state.mainDb(), unitId).value_or(0);
    state.currentUnit = unitId;
    state.dataTable = QStringLiteral("Data");
    FormsListWindow window(parent);
    window.setUp({caption, medicalType, false, false, true});
    return window.exec();
}

int FormsListWindow::openForGroup(int groupId, QWidget* parent)
{
    ProgramState& state = programState();
    const QList<UnitNode> units = state.catalogues.buildUnitTree();
    // The result points into units, which must therefore stay alive until group->text has been
    // read for the caption.
    const UnitNode* group = findUnitNode(units, groupId);
    if (!group)
        return QDialog::Rejected;
    const idset::Ids leaves = leafUnitIds(*group);
    // Leaves before the guard and the state writes. The caller gets the same Rejected as when the
    // user closes the list with "Выход".
    if (leaves.isEmpty())
        return QDialog::Rejected;
    WorkingModeGuard guard(state);
    state.dataTable = QStringLiteral("Data");
    state.currentUnit = groupId;
    state.selection = idset::toText(leaves);
    const bool net = state.networkFlag;
    FormsListWindow window(parent);
    window.setUp(
        {net ? group->text : group->text + QStringLiteral(" - свод"), -1, true, !net, true});
    return window.exec();
}

int FormsListWindow::openForReport(int reportId, QWidget* parent)
{
    ProgramState& state = programState();
    // In "Terrain" the selection holds the incoming reports' ids, not institutions: summing
    // `data` over it would add up whichever institutions happen to carry those ids.
    const bool terrain = state.mode == QLatin1String("Terrain");
    // A KdsError from a malformed id list passes on to the caller. Nothing in the program state
    // has been changed by then, because the guard and the writes come later.
    const std::optional<FormsListReport> report =
        formsListReport(state.mainDb(), reportId, terrain);
    if (!report)
        return QDialog::Rejected;
    WorkingModeGuard guard(state);
    state.selection = idset::toText(report->selection);
    state.currentUnit = reportId;
    state.dataTable = QStringLiteral("RepData");
    FormsListWindow window(parent);
    // In "Terrain" neither recalculation is offered. Otherwise the form can be recalculated, and
    // the whole report only while the network flag is off. The last value hides "Очистить".
    window.setUp({report->name, -1, !terrain, !terrain && !state.networkFlag, false});
    return window.exec();
}

} // namespace kds
