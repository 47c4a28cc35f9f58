#pragma once

namespace kds {

// Plugs "Сопоставление контролей" and "Выгрузка в формате МЗ РФ" into the main window.
void registerMinistryOpeners();

} // namespace kds
