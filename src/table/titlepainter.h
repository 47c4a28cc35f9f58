#pragma once

#include "table/tablelayout.h"
#include "table/titletext.h"

#include <QColor>
#include <QFont>
#include <QList>

class QPainter;

namespace kds {

// A title box ready to paint: its font and its lines placed once when the table is built.
struct RenderedTitle {
    QFont font;
    TitleTextCode code;
    QList<PlacedLine> lines;
    int ascent = 0;
};

// The box's font: face and size of the record (size × 96 / window dpi), bold, italic.
QFont titleFont(const TitleRecord& title);

RenderedTitle renderTitle(const TitleBox& box);

// Fills the box at `rect` with the background and draws its text clipped to the box.
void paintTitle(QPainter& painter, const RenderedTitle& title, const QRect& rect,
                const QColor& background);

} // namespace kds
