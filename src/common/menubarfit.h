#pragma once

class QMenuBar;
class QWidget;

namespace kds {

// Widens a window (never narrows it) so that every visible entry of its menu bar shows in one
// row instead of behind the menu bar's "»" button. Call it after entries are shown or hidden.
void widenForMenuBar(QWidget* window, QMenuBar* bar);

} // namespace kds
