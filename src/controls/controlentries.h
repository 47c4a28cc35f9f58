#pragma once

namespace kds {

// Plugs the control editor into the main window's "Контроли" and into the table editor
// (controls of a cell, the expression builder).
void registerControlOpeners();

} // namespace kds
