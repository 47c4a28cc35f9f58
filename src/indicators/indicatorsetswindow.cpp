/*
 * Shows the tree of indicator sets in a dialog that either edits the sets or, when built over a
 * source, opens their display. Both constructors run build(), which lays out the menu, the tree
 * and, in the editing form, the name row. Each tree item carries its set's ident under
 * Qt::UserRole, and the commands find the selected set through it. Adding, deleting, renaming and
 * importing write to the database first and then call fillTree(), which reads the whole tree
 * again. Commands report trouble by throwing KdsError, which run() turns into a message.
 */
#include "indicators/indicatorsetswindow.h"

#include "common/menubarfit.h"
#include "common/kdserror.h"
#include "common/progresswindow.h"
#include "common/safefilename.h"
#include "common/userprompt.h"
#include "indicators/indicatordiscrepancies.h"
#include "indicators/indicatordisplaywindow.h"
#include "indicators/indicatorformuladiffwindow.h"
#include "indicators/indicatorgrideditor.h"
#include "indicators/indicatorset.h"
#include "indicators/sttfile.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "shell/shelltexts.h"
#include "storage/programhome.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kds {

namespace {

// Recurses in list order, so the items keep the order the nodes were read in; a null parent makes
// top-level items. The ident stored under Qt::UserRole is what findItem() and currentSet() read
// back.
void addNodes(const QList<IndicatorSetNode>& nodes, QTreeWidget* tree, QTreeWidgetItem* parent)
{
    for (const IndicatorSetNode& node : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, node.name);
        item->setData(0, Qt::UserRole, node.ident);
        addNodes(node.children, tree, item);
    }
}

// Searches depth first, starting with the item itself; nullptr means that neither it nor anything
// below it has the ident.
QTreeWidgetItem* findItem(QTreeWidgetItem* item, int ident)
{
    if (item->data(0, Qt::UserRole).toInt() == ident)
        return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = findItem(item->child(i), ident))
            return found;
    return nullptr;
}

// The test ignores case: "a.STT" stays as it is, while "a.txt" becomes "a.txt.stt".
QString withStt(QString path)
{
    if (!path.endsWith(QStringLiteral(".stt"), Qt::CaseInsensitive))
        path += QStringLiteral(".stt");
    return path;
}

} // namespace

// m_source stays empty, which makes isDisplayForm() false. It has to be settled before build(),
// which picks the widgets and the menu by it.
IndicatorSetsWindow::IndicatorSetsWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_caption(kCaption)
{
    build();
}

// Keeps its own copy of the source, so the caller's may go away; the state is held by reference
// and must outlive the window.
IndicatorSetsWindow::IndicatorSetsWindow(ProgramState& state, const IndicatorSource& source,
                                         const QString& caption, QWidget* parent)
    : QDialog(parent), m_state(state), m_source(source), m_caption(caption)
{
    build();
}

// In the display form the name row is not made, so m_name and m_saveName stay null there and have
// to be tested before use.
void IndicatorSetsWindow::build()
{
    setWindowTitle(shelltext::applicationTitle(m_state.workingYear, m_state.configName,
                                               m_state.reportLevel.name)
                   + u' ' + m_caption);
    resize(560, 600);
    auto* layout = new QVBoxLayout(this);
    // Must follow the creation of the layout: buildMenu() attaches the bar through layout().
    buildMenu();
    m_tree = new QTreeWidget;
    m_tree->header()->hide();
    // A double click opens the set through activate(), so it must not fold the branch as well.
    m_tree->setExpandsOnDoubleClick(false);
    layout->addWidget(m_tree, 1);
    if (!isDisplayForm()) {
        auto* nameRow = new QHBoxLayout;
        m_name = new QLineEdit;
        m_saveName = new QPushButton(QStringLiteral("Сохранить"));
        // Buttons in a dialog are auto-default, so without this Enter in the name field could
        // press it.
        m_saveName->setAutoDefault(false);
        m_saveName->hide();
        nameRow->addWidget(m_name, 1);
        nameRow->addWidget(m_saveName);
        layout->addLayout(nameRow);
        // textEdited comes only from the user's typing, not from setText(), so moving through the
        // tree does not bring the button up.
        connect(m_name, &QLineEdit::textEdited, m_saveName, &QWidget::show);
        connect(m_saveName, &QPushButton::clicked, this,
                [this] { run([this] { SaveNameClick(); }); });
    }
    // The item is null when nothing is current, and the field is then emptied. A name typed but
    // not saved is dropped as soon as another set becomes current.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (m_name) {
            m_name->setText(item ? item->text(0) : QString());
            m_saveName->hide();
        }
    });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { activate(); });
    // Comes after the connections, so that the first selection already fills the name field.
    fillTree();
    AdminMode::instance().registerWindow(this);
}

// The menu entries are bound to member functions through two helpers, one for submenus and one for
// the bar itself. Both wrap the call in run(), so a handler may simply throw KdsError.
void IndicatorSetsWindow::buildMenu()
{
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    const auto item = [this](QMenu* menu, const QString& text,
                             void (IndicatorSetsWindow::*slot)()) {
        QAction* action = menu->addAction(text);
        // The slot pointer is captured by value because the connection outlives this call.
        connect(action, &QAction::triggered, this,
                [this, slot] { run([this, slot] { (this->*slot)(); }); });
        return action;
    };
    const auto top = [this, bar](const QString& text, void (IndicatorSetsWindow::*slot)()) {
        QAction* action = bar->addAction(text);
        connect(action, &QAction::triggered, this,
                [this, slot] { run([this, slot] { (this->*slot)(); }); });
        return action;
    };
    if (isDisplayForm()) {
        top(QStringLiteral("Показатели"), &IndicatorSetsWindow::IndicatorsClick);
    } else {
        QMenu* add = bar->addMenu(QStringLiteral("Добавить"));
        item(add, QStringLiteral("На текущий уровень"), &IndicatorSetsWindow::AddSameLevelClick);
        item(add, QStringLiteral("Подуровень"), &IndicatorSetsWindow::AddSubLevelClick);
        top(QStringLiteral("Удалить"), &IndicatorSetsWindow::DeleteClick);
        top(QStringLiteral("Состав"), &IndicatorSetsWindow::CompositionClick);
        top(QStringLiteral("Выгрузить"), &IndicatorSetsWindow::ExportClick);
        top(QStringLiteral("Загрузить"), &IndicatorSetsWindow::ImportClick);
    }
    QMenu* check = bar->addMenu(QStringLiteral("Проверить расхождения"));
    AdminMode::markAdminOnly(check->menuAction());
    item(check, QStringLiteral("Вывести таблицы с расхождениями"),
         &IndicatorSetsWindow::ListDifferingClick);
    item(check, QStringLiteral("Проверить таблицу"), &IndicatorSetsWindow::CheckSetClick);
    QAction* exit = bar->addAction(QStringLiteral("Выход"));
    // reject() ends in done(), so leaving by this entry also rebuilds the catalogue.
    connect(exit, &QAction::triggered, this, &QDialog::reject);
    // The administrator's entry comes and goes with the mode: every entry stays in one row.
    widenForMenuBar(this, bar);
    connect(&AdminMode::instance(), &AdminMode::changed, this,
            [this, bar] { widenForMenuBar(this, bar); });
}

// With select 0 the first top-level set becomes current; with an ident the tree does not hold, no
// item is chosen here.
void IndicatorSetsWindow::fillTree(int select)
{
    // Destroys all items, so pointers to them taken earlier are dead from here on; callers keep
    // idents instead.
    m_tree->clear();
    addNodes(readIndicatorTree(m_state.mainDb()), m_tree, nullptr);
    m_tree->expandAll();
    if (select)
        selectSet(select);
    else if (m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

// The 0 for "nothing selected" is what the commands test before they act.
int IndicatorSetsWindow::currentSet() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

QString IndicatorSetsWindow::currentName() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->text(0) : QString();
}

// Changes nothing when no item has the ident.
void IndicatorSetsWindow::selectSet(int ident)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = findItem(m_tree->topLevelItem(i), ident)) {
            m_tree->setCurrentItem(found);
            return;
        }
}

// Runs the command at once and shows a KdsError as a message; other exceptions pass through.
void IndicatorSetsWindow::run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

// Shared by the double click and the Enter key. With no set selected the command throws, and run()
// shows the message.
void IndicatorSetsWindow::activate()
{
    run([this] {
        if (isDisplayForm())
            IndicatorsClick();
        else
            CompositionClick();
    });
}

// Enter opens the set only while the tree has the focus; in the name field it goes on to QDialog.
// Returning early keeps QDialog from also handling the key as its own.
void IndicatorSetsWindow::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_tree->hasFocus()) {
        activate();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Runs before the dialog closes, so code that continues after exec() meets the rebuilt catalogue.
// A KdsError is dropped here so that a failed rebuild cannot keep the window open.
void IndicatorSetsWindow::done(int result)
{
    // The main window's catalogue follows the tree as it is now.
    try {
        m_state.catalogues.rebuildIndicatorSets(m_state.mainDb());
    } catch (const KdsError&) {
    }
    QDialog::done(result);
}

// Here 0 means the top level. Selecting the new set puts its default name into the name field,
// ready to be changed.
void IndicatorSetsWindow::add(int depend)
{
    const int ident = addIndicatorSet(m_state.mainDb(), depend);
    fillTree(ident);
}

// The new set shares the current one's parent: with set 12 under set 5 current, this calls add(5).
// A top-level set, or no selection, gives add(0).
void IndicatorSetsWindow::AddSameLevelClick()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    const QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    add(parent ? parent->data(0, Qt::UserRole).toInt() : 0);
}

// With nothing selected the new set goes to the top level instead of raising an error.
void IndicatorSetsWindow::AddSubLevelClick()
{
    if (currentSet())
        add(currentSet());
    else
        add(0);
}

void IndicatorSetsWindow::DeleteClick()
{
    const int ident = currentSet();
    if (!ident)
        throw KdsError(kNoSetChosen);
    if (!m_state.ask().question(
            QStringLiteral("Вы действительно желаете удалить \"%1\"?").arg(currentName())))
        return;
    // The parent's ident is read before fillTree() destroys the items. For a top-level set it is
    // 0, which moves the selection to the first set.
    const QTreeWidgetItem* item = m_tree->currentItem();
    const int parent = item->parent() ? item->parent()->data(0, Qt::UserRole).toInt() : 0;
    deleteIndicatorSet(m_state.mainDb(), ident);
    fillTree(parent);
}

void IndicatorSetsWindow::SaveNameClick()
{
    const int ident = currentSet();
    if (!ident)
        throw KdsError(kNoSetChosen);
    renameIndicatorSet(m_state.mainDb(), ident, m_name->text());
    // Reading the tree again puts the set in its new place, since siblings are ordered by name;
    // the change of current item also hides the save button.
    fillTree(ident);
}

void IndicatorSetsWindow::CompositionClick()
{
    const int ident = currentSet();
    if (!ident)
        throw KdsError(kNoSetChosen);
    IndicatorGridEditor editor(m_state, ident, this);
    editor.exec();
}

void IndicatorSetsWindow::IndicatorsClick()
{
    const int ident = currentSet();
    // m_source is tested too because it is dereferenced below and is empty in the editing form.
    if (!ident || !m_source)
        throw KdsError(kNoSetChosen);
    // Only the part before the first " -" is passed on: "Report - May" gives "Report", and a
    // caption without it goes whole.
    const qsizetype dash = m_caption.indexOf(QStringLiteral(" -"));
    IndicatorDisplayWindow display(m_state, *m_source, dash < 0 ? m_caption : m_caption.left(dash),
                                   ident, this);
    display.exec();
}

void IndicatorSetsWindow::ExportClick()
{
    const int ident = currentSet();
    if (!ident)
        throw KdsError(kNoSetChosen);
    const QString dir = layout::dataDir(m_state.baseDir, m_state.workingYear);
    // Made before the question, so the save dialog has an existing folder to start in.
    QDir().mkpath(dir);
    const std::optional<QString> path = m_state.ask().saveFile(
        QStringLiteral("Выгрузить"), QDir(dir).filePath(safeFileName(currentName()) + ".stt"),
        kSttFilter);
    // No path means the user cancelled, which is not an error.
    if (!path)
        return;
    exportSttFile(m_state.mainDb(), ident, withStt(*path));
    m_state.ask().message(currentName() + QStringLiteral(" - выгружено"));
}

// The file's number 0 entries go to the selected set itself and its sets go below it. A malformed
// file throws before anything is written, and then neither the refresh nor the closing message is
// reached.
void IndicatorSetsWindow::ImportClick()
{
    const int ident = currentSet();
    if (!ident)
        throw KdsError(kNoSetChosen);
    const QString dir = layout::reportDataDir(m_state.baseDir);
    const std::optional<QString> path = m_state.ask().openFile(
        QStringLiteral("Загрузить"), QDir(dir).filePath(safeFileName(currentName()) + ".stt"),
        kSttFilter);
    if (!path)
        return;
    const QString name = currentName();
    importSttFile(m_state.mainDb(), *path, ident);
    fillTree(ident);
    m_state.ask().message(QStringLiteral("Данные по %1 загружены из файла").arg(name));
}

// Here a missing selection is answered with the checker's own text instead of a thrown KdsError.
// The window of differing formulas opens only when there is something to list.
void IndicatorSetsWindow::CheckSetClick()
{
    const int ident = currentSet();
    if (!ident) {
        m_state.ask().message(IndicatorDiscrepancies::kNoSetChosen);
        return;
    }
    IndicatorDiscrepancies check(m_state);
    const QStringList refs = check.differingReferences(ident);
    if (refs.isEmpty()) {
        m_state.ask().message(IndicatorDiscrepancies::kNone);
        return;
    }
    IndicatorFormulaDiffWindow window(m_state, IndicatorFormulaDiffWindow::Mode::References, this);
    window.setWindowTitle(QStringLiteral("Формулы с расхождениями - ") + currentName());
    window.setLines(refs);
    window.exec();
}

// Works without regard to the selected set.
void IndicatorSetsWindow::ListDifferingClick()
{
    IndicatorDiscrepancies check(m_state);
    QList<IndicatorDiscrepancies::SetLine> lines;
    {
        // The inner block ends the progress window's life before a message or the result window
        // opens. The callback holds it by reference, so it must be used only during this call.
        ProgressWindow progress(this, QStringLiteral("Проверка таблиц на расхождения..."));
        progress.show();
        lines = check.setsWithDiscrepancies([&](const QString& name, int n, int total) {
            progress.step(
                QStringLiteral("Обработка таблицы: %1 (%2 из %3)").arg(name).arg(n).arg(total), n,
                total);
        });
    }
    if (lines.isEmpty()) {
        m_state.ask().message(IndicatorDiscrepancies::kNoSetsDiffer);
        return;
    }
    QStringList texts;
    for (const auto& line : lines)
        texts << line.text;
    IndicatorFormulaDiffWindow window(m_state, IndicatorFormulaDiffWindow::Mode::Sets, this);
    window.setWindowTitle(QStringLiteral("Таблицы с расхождениями (%1)").arg(lines.size()));
    window.setLines(texts);
    window.exec();
}

} // namespace kds
