/*
 * Builds the editor's menu bar and fits it to the current working mode. Each entry is registered
 * in m_actions under a path such as "Правка/Вставить", and later code finds it by that path alone.
 * The builders must run first, because several lookups use the found action without a check.
 * applyMenuPlan then turns the program state into m_plan, from which showPlannedEntries and
 * applyEditPlan set what is visible, and fitMenuBar widens the window for the result.
 */
#include "table/tableeditorwindow.h"

#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "table/tablecanvas.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace kds {

// A top-level menu is registered under its bare caption. What is stored is the menu's own action,
// so hiding that one action hides the whole menu.
QMenu* TableEditorWindow::addMenu(QMenuBar* bar, const QString& caption)
{
    QMenu* menu = bar->addMenu(caption);
    m_actions.insert(caption, menu->menuAction());
    return menu;
}

// The full path is passed in because captions repeat: "данных" stands under both "Строку" and
// "Графу", and the caption alone would let the second overwrite the first.
QMenu* TableEditorWindow::addSubMenu(QMenu* parent, const QString& caption, const QString& path)
{
    QMenu* menu = parent->addMenu(caption);
    m_actions.insert(path, menu->menuAction());
    return menu;
}

// Caption and path are separate, as an entry may be registered under something other than its
// caption: "Строка" is found as "Настройка/1". Changing a path means changing its lookups too.
QAction* TableEditorWindow::addEntry(QMenu* menu, const QString& caption, const QString& path)
{
    QAction* action = menu->addAction(caption);
    m_actions.insert(path, action);
    return action;
}

// An unknown path gives a null pointer, so callers that use the result at once rely on the path
// matching the registered one letter for letter.
QAction* TableEditorWindow::menuAction(const QString& path) const { return m_actions.value(path); }

// The spreadsheet habits, each with its key.
void TableEditorWindow::buildEditMenu()
{
    QMenu* edit = addMenu(m_menuBar, QStringLiteral("Правка"));
    // The path is made from the caption, so renaming an entry here also changes the key that
    // applyEditPlan looks up. The action is returned so that a caller can add to it, as "Обновить"
    // does with its status tip.
    auto entry = [&](const QString& caption, const QKeySequence& key, auto slot) {
        QAction* a = addEntry(edit, caption, QStringLiteral("Правка/") + caption);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    entry(QStringLiteral("Изменить ячейку"), QKeySequence(Qt::Key_F2),
          &TableEditorWindow::editCurrentCell);
    entry(QStringLiteral("Обновить"), QKeySequence(Qt::Key_F5), &TableEditorWindow::refreshFigures)
        ->setStatusTip(
            QStringLiteral("Перечитать цифры таблицы: показать то, что записали другие"));
    edit->addSeparator();
    entry(QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), &TableEditorWindow::undo);
    entry(QStringLiteral("Повторить"), QKeySequence(Qt::CTRL | Qt::Key_Y),
          &TableEditorWindow::redo);
    edit->addSeparator();
    entry(QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C),
          &TableEditorWindow::copySelection);
    entry(QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V),
          &TableEditorWindow::paste);
    entry(QStringLiteral("Очистить ячейки"), QKeySequence(Qt::Key_Delete),
          &TableEditorWindow::clearSelectedCells);
    entry(QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A),
          &TableEditorWindow::selectAll);
    edit->addSeparator();
    entry(QStringLiteral("Найти"), QKeySequence(Qt::CTRL | Qt::Key_F),
          &TableEditorWindow::findTitle);
    edit->addSeparator();
    QAction* live = addEntry(edit, QStringLiteral("Контроль при вводе"),
                             QStringLiteral("Правка/Контроль при вводе"));
    live->setCheckable(true);
    live->setStatusTip(QStringLiteral("Проверять контроли таблицы при каждой записанной цифре"));
    // The signal triggered hands over the new tick as the bool argument. setLiveControls sets the
    // tick again, which does not emit triggered, so the two cannot call each other in a loop.
    connect(live, &QAction::triggered, this, &TableEditorWindow::setLiveControls);
}

// What writes figures is offered only where figures may be typed.
void TableEditorWindow::applyEditPlan()
{
    const bool editable = m_plan.editable;
    // Hiding an action in Qt also puts its shortcut out of use, so Delete or Ctrl+V cannot reach
    // these slots through the menu in a read-only table.
    for (const char* path : {"Правка/Изменить ячейку", "Правка/Отменить", "Правка/Повторить",
                             "Правка/Вставить", "Правка/Очистить ячейки"})
        m_actions.value(QString::fromUtf8(path))->setVisible(editable);
    // Copying changes nothing, so it needs only visible figures, not the right to edit them.
    m_actions.value(QStringLiteral("Правка/Копировать"))->setVisible(m_plan.showFigures);
    // In the "Net" mode F5 opens the rule dialog, as it always did there.
    QAction* refresh = m_actions.value(QStringLiteral("Правка/Обновить"));
    refresh->setVisible(m_plan.showFigures);
    // An empty key sequence releases F5; leaving the key on two active actions would make it
    // ambiguous and trigger neither. The key is put back when a later plan has no rule keys.
    refresh->setShortcut(m_plan.ruleKeys ? QKeySequence() : QKeySequence(Qt::Key_F5));
    // Live checks need both: figures that can be typed and a mode that has controls.
    // loadLiveControls tests the same two flags.
    m_actions.value(QStringLiteral("Правка/Контроль при вводе"))
        ->setVisible(editable && m_plan.control);
    updateUndoEntries();
}

// Entries appear in the bar in the order they are added here. Those for controls, errors,
// highlighting and rule settings are only registered; buildRuleAndControlMenus connects them by
// path and so must run after this.
void TableEditorWindow::buildMenus()
{
    QMenuBar* bar = m_menuBar;
    QAction* previous = bar->addAction(QStringLiteral("Пред. таблица"));
    previous->setStatusTip(QStringLiteral("Перейти к предыдущей таблице - Shift+Tab"));
    previous->setToolTip(previous->statusTip());
    m_actions.insert(QStringLiteral("Пред. таблица"), previous);
    connect(previous, &QAction::triggered, this, &TableEditorWindow::previousTable);
    QAction* next = bar->addAction(QStringLiteral("След. таблица"));
    next->setStatusTip(QStringLiteral("Перейти к следующей таблице - Tab"));
    next->setToolTip(next->statusTip());
    m_actions.insert(QStringLiteral("След. таблица"), next);
    connect(next, &QAction::triggered, this, &TableEditorWindow::nextTable);

    m_actions.insert(QStringLiteral("Контроль"), bar->addAction(QStringLiteral("Контроль")));
    QMenu* errors = addMenu(bar, QStringLiteral("Ошибки"));
    addEntry(errors, QStringLiteral("Список"), QStringLiteral("Ошибки/Список"));
    addEntry(errors, QStringLiteral("Корректировка"), QStringLiteral("Ошибки/Корректировка"))
        ->setCheckable(true);

    QMenu* highlight = addMenu(bar, QStringLiteral("Подсветка"));
    QAction* formulas =
        addEntry(highlight, QStringLiteral("Формулы"), QStringLiteral("Подсветка/Формулы"));
    formulas->setCheckable(true);
    AdminMode::markAdminOnly(formulas);
    addEntry(highlight, QStringLiteral("Контроли"), QStringLiteral("Подсветка/Контроли"))
        ->setCheckable(true);
    addOutlierEntry(highlight);

    QMenu* settings = addMenu(bar, QStringLiteral("Настройка"));
    // These two are keyed by number because their target depends on the table: "Настройка/1" opens
    // the rules of its primary line and "Настройка/2" those of the crossing one, as primaryLine
    // decides.
    addEntry(settings, QStringLiteral("Строка"), QStringLiteral("Настройка/1"));
    addEntry(settings, QStringLiteral("Графа"), QStringLiteral("Настройка/2"));
    addEntry(settings, QStringLiteral("Ячейка"), QStringLiteral("Настройка/Ячейка"));

    addCellHistoryEntry(bar);
    m_actions.insert(QStringLiteral("Пересчитать таблицу"),
                     bar->addAction(QStringLiteral("Пересчитать таблицу")));

    QMenu* split = addMenu(bar, QStringLiteral("Разрезать"));
    AdminMode::markAdminOnly(split);
    for (const QString& entry :
         {QStringLiteral("Ячейку"), QStringLiteral("Строку"), QStringLiteral("Графу")})
        addEntry(split, entry, QStringLiteral("Разрезать/") + entry);

    QMenu* group = addMenu(bar, QStringLiteral("Группировать"));
    AdminMode::markAdminOnly(group);
    QAction* byRows =
        addEntry(group, QStringLiteral("По строкам"), QStringLiteral("Группировать/По строкам"));
    QAction* byColumns =
        addEntry(group, QStringLiteral("По столбцам"), QStringLiteral("Группировать/По столбцам"));
    byRows->setCheckable(true);
    byColumns->setCheckable(true);
    byRows->setChecked(true);
    // A click flips a checkable action before triggered arrives, so clicking the ticked entry
    // would leave neither ticked. Setting both states by hand keeps exactly one on. The lambdas
    // copy the two pointers, since the local variables are gone by the time of a click.
    connect(byRows, &QAction::triggered, this, [=] {
        byRows->setChecked(true);
        byColumns->setChecked(false);
    });
    connect(byColumns, &QAction::triggered, this, [=] {
        byColumns->setChecked(true);
        byRows->setChecked(false);
    });

    QMenu* sums = addMenu(bar, QStringLiteral("Контрольная сумма"));
    AdminMode::markAdminOnly(sums);
    connect(
        addEntry(sums, QStringLiteral("по графе"), QStringLiteral("Контрольная сумма/по графе")),
        &QAction::triggered, this, &TableEditorWindow::showColumnChecksum);
    connect(
        addEntry(sums, QStringLiteral("по строке"), QStringLiteral("Контрольная сумма/по строке")),
        &QAction::triggered, this, &TableEditorWindow::showRowChecksum);

    QMenu* add = addMenu(bar, QStringLiteral("Добавить"));
    AdminMode::markAdminOnly(add);
    // Both kinds get the same tree three levels deep, with the path growing along the way:
    // "Добавить/Строку", "Добавить/Строку/данных", "Добавить/Строку/данных/перед текущей".
    for (const QString& what : {QStringLiteral("Строку"), QStringLiteral("Графу")}) {
        QMenu* kind = addSubMenu(add, what, QStringLiteral("Добавить/") + what);
        QMenu* data = addSubMenu(kind, QStringLiteral("данных"),
                                 QStringLiteral("Добавить/") + what + QStringLiteral("/данных"));
        for (const QString& where :
             {QStringLiteral("перед текущей"), QStringLiteral("после текущей")})
            addEntry(data, where,
                     QStringLiteral("Добавить/") + what + QStringLiteral("/данных/") + where);
    }
    QMenu* remove = addMenu(bar, QStringLiteral("Удалить"));
    AdminMode::markAdminOnly(remove);
    addEntry(remove, QStringLiteral("Строку"), QStringLiteral("Удалить/Строку"));
    addEntry(remove, QStringLiteral("Столбец"), QStringLiteral("Удалить/Столбец"));

    QAction* clear = bar->addAction(QStringLiteral("Очистить"));
    clear->setStatusTip(QStringLiteral("\"Обнуление\" таблицы"));
    clear->setToolTip(clear->statusTip());
    m_actions.insert(QStringLiteral("Очистить"), clear);
    connect(clear, &QAction::triggered, this, &TableEditorWindow::clearTable);

    QMenu* excel = addMenu(bar, QStringLiteral("В Excel"));
    for (const QString& entry :
         {QStringLiteral("В открытую книгу"), QStringLiteral("В новую книгу"),
          QStringLiteral("В существующий файл")})
        addEntry(excel, entry, QStringLiteral("В Excel/") + entry);
    QMenu* load = addMenu(bar, QStringLiteral("Подгрузить таблицу"));
    addEntry(load, QStringLiteral("Подгрузить из файла передачи"),
             QStringLiteral("Подгрузить таблицу/Подгрузить из файла передачи"));
    addEntry(load, QStringLiteral("Подгрузить из Excel"),
             QStringLiteral("Подгрузить таблицу/Подгрузить из Excel"));

    QAction* exit = bar->addAction(QStringLiteral("Выход"));
    m_actions.insert(QStringLiteral("Выход"), exit);
    connect(exit, &QAction::triggered, this, &TableEditorWindow::exitTable);
}

// Must be called again whenever the mode, unit or selection in the program state changes, as the
// plan is computed from a snapshot of them. The snapshot is kept in m_menuContext so that
// showPlannedEntries can plan again with a new administrator flag and everything else unchanged.
void TableEditorWindow::applyMenuPlan()
{
    const ProgramState& state = programState();
    TableMenuContext context;
    context.mode = state.mode;
    context.networkFlag = state.networkFlag;
    context.selectionEmpty = state.selection.trimmed().isEmpty();
    context.adminMode = state.adminMode;
    context.currentUnit = state.currentUnit;
    context.expressionBuilder = m_expressionBuilder;
    context.splitInInput = m_splitInInput;
    m_menuContext = context;
    m_plan = planTableMenus(context);

    showPlannedEntries();
    m_actions.value(QStringLiteral("Подсветка/Формулы"))->setChecked(m_plan.formulasOn);
    m_actions.value(QStringLiteral("Разрезать"))->setEnabled(m_plan.splitEnabled);
    // Unlike the direct lookups above, this passes over a path that is not registered.
    auto show = [this](const QString& path, bool visible) {
        if (QAction* a = m_actions.value(path))
            a->setVisible(visible);
    };
    show(QStringLiteral("Разрезать/Строку"), m_plan.splitRow);
    show(QStringLiteral("Пересчитать таблицу"), m_plan.recalculate);
    show(QStringLiteral("Подгрузить таблицу"), m_plan.loadTable);
    show(QStringLiteral("Очистить"), m_plan.clear);
    show(QStringLiteral("Контроль"), m_plan.control);
    show(QStringLiteral("Пред. таблица"), m_plan.navigation);
    show(QStringLiteral("След. таблица"), m_plan.navigation);
    show(QStringLiteral("Настройка"), m_plan.settings);
    // Hidden whatever the plan says, so applying a plan again also takes away an error menu that
    // was on view.
    show(QStringLiteral("Ошибки"), false);
    m_canvas->setFiguresShown(m_plan.showFigures);
    m_canvas->setCaretShown(m_plan.editable);
    applyEditPlan();
    m_planApplied = true;
    // Comes last because the width the bar asks for depends on which entries are visible by now.
    fitMenuBar();
}

// The administrator-only entries whose visibility the working mode decides as well.
void TableEditorWindow::showPlannedEntries()
{
    // Only the flag itself may have changed since the plan was made: a nested window may
    // have put another working mode into the program state for its time.
    if (m_menuContext.adminMode != programState().adminMode) {
        // Called from applyMenuPlan the flags are equal and this is skipped; it matters when the
        // function is called by itself after the administrator mode was switched.
        m_menuContext.adminMode = programState().adminMode;
        m_plan = planTableMenus(m_menuContext);
    }
    // The pairs copy their flags from m_plan, so the list must be built after the plan has been
    // renewed.
    const std::pair<const char*, bool> entries[] = {
        {"Подсветка/Формулы", m_plan.formulas},
        {"Группировать", m_plan.group},
        {"Разрезать", m_plan.split},
        {"Контрольная сумма", m_plan.checksum},
        {"Добавить", m_plan.addMenu},
        {"Удалить", m_plan.deleteMenu},
    };
    for (const auto& [path, visible] : entries)
        if (QAction* a = m_actions.value(QString::fromUtf8(path)))
            a->setVisible(visible);
}

// Every entry of the mode stays in view: none goes behind the menu bar's overflow button.
void TableEditorWindow::fitMenuBar()
{
    // The window is only ever widened here. With a hint of 900 and margins of 9 on each side it
    // needs 918: a width of 800 grows to 918, while 1000 stays as it is.
    int needed = m_menuBar->sizeHint().width();
    if (layout())
        needed += layout()->contentsMargins().left() + layout()->contentsMargins().right();
    if (width() < needed)
        resize(needed, height());
}

} // namespace kds
