#pragma once

namespace kds {

// Title records name Windows fonts ("Arial Cyr", "Times New Roman", ...). Each is mapped once
// to the metric-compatible Liberation face, so lines break where they break on paper.
void installWindowsFontSubstitutes();

} // namespace kds
