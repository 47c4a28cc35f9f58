#pragma once

namespace kds {

// Plugs the forms and tables editor into the main window's "Отчетные формы".
void registerStructureOpeners();

} // namespace kds
