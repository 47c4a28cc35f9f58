#include "table/titlepainter.h"

#include <QFontMetrics>
#include <QPainter>

namespace kds {

QFont titleFont(const TitleRecord& title)
{
    QFont font(title.fontName.isEmpty() ? QStringLiteral("Arial Cyr") : title.fontName);
    // Sizes are kept for a 96 dpi window, which Qt's device-independent points already are.
    font.setPointSize(qMax(1, title.fontSize));
    font.setBold(title.bold);
    font.setItalic(title.italic);
    font.setKerning(false);
    return font;
}

RenderedTitle renderTitle(const TitleBox& box)
{
    RenderedTitle r;
    r.font = titleFont(box.title);
    r.code = TitleTextCode::parse(box.title.tchars);
    const QFontMetrics fm(r.font);
    r.ascent = fm.ascent();
    const int lineLength = r.code.turned ? box.rect.height() : box.rect.width();
    const int textHeight = r.code.turned ? box.rect.width() : box.rect.height();
    // The height of the digit "9" as the font gives text heights: its full line height.
    const int lineHeight = fm.height();
    r.lines = placeTitleText(box.title.text, r.code, lineLength, textHeight, lineHeight,
                             fm.horizontalAdvance(QLatin1Char(' ')),
                             [&fm](const QString& s) { return fm.horizontalAdvance(s); });
    return r;
}

void paintTitle(QPainter& painter, const RenderedTitle& title, const QRect& rect,
                const QColor& background)
{
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, background);
    painter.setFont(title.font);
    painter.setPen(Qt::black);
    const int lineLength = title.code.turned ? rect.height() : rect.width();
    for (const PlacedLine& line : title.lines) {
        if (title.code.turned) {
            // The text reads upwards: its top faces the box's left edge.
            painter.save();
            painter.translate(rect.left() + line.top, rect.top() + lineLength - line.left);
            painter.rotate(-90);
            painter.drawText(0, title.ascent, line.text);
            painter.restore();
        } else {
            painter.drawText(rect.left() + line.left, rect.top() + line.top + title.ascent,
                             line.text);
        }
    }
    painter.restore();
}

} // namespace kds
