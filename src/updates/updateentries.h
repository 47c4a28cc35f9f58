#pragma once

namespace kds {

// Plugs the update windows into the main window: "Проверить обновления", "Управление
// обновлениями" and, in the administrative mode, "Генератор пакетов обновления".
void registerUpdateOpeners();

} // namespace kds
