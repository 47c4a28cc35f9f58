/*
 * Compares the window's width with what the menu bar asks for plus the layout's side margins, and
 * leaves the height as it is.
 */
#include "common/menubarfit.h"

#include <QLayout>
#include <QMenuBar>
#include <QWidget>

namespace kds {

void widenForMenuBar(QWidget* window, QMenuBar* bar)
{
    bar->adjustSize();
    int needed = bar->sizeHint().width();
    if (const QLayout* layout = window->layout()) {
        const QMargins m = layout->contentsMargins();
        needed += m.left() + m.right();
    }
    if (window->width() < needed)
        window->resize(needed, window->height());
}

} // namespace kds
