#pragma once

#include <QString>

namespace kds {

// What the table editor's menus offer in a working mode. The administrative entries
// ("Формулы", "Группировать", "Разрезать", "Контрольная сумма", "Добавить", "Удалить") are
// shown in administrative mode; the mode shows "Разрезать" itself outside "Input".
struct TableMenuPlan {
    bool formulas = false;   // "Подсветка" -> "Формулы"
    bool formulasOn = false; // rule highlighting ticked from the start
    bool group = false;      // "Группировать"
    bool split = false;      // "Разрезать"
    bool splitEnabled = true;
    bool splitRow = true;     // "Разрезать" -> "Строку"
    bool checksum = false;    // "Контрольная сумма"
    bool addMenu = false;     // "Добавить"
    bool deleteMenu = false;  // "Удалить"
    bool recalculate = false; // "Пересчитать таблицу"
    bool loadTable = false;   // "Подгрузить таблицу"
    bool clear = true;        // "Очистить"
    bool control = true;      // "Контроль"
    bool navigation = true;   // "Пред. таблица", "След. таблица"
    bool settings = false;    // "Настройка"
    bool ruleKeys = false;    // F5, F6, F7, F11
    bool editable = true;     // the grid accepts input
    bool showFigures = true;
};

struct TableMenuContext {
    QString mode;
    bool networkFlag = false;
    bool selectionEmpty = true;
    bool adminMode = false;
    int currentUnit = 0;
    bool expressionBuilder = false;
    bool splitInInput = false; // the forms list's "Пересчитать форму" is visible
};

TableMenuPlan planTableMenus(const TableMenuContext& context);

} // namespace kds
