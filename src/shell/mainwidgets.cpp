/*
 * Draws the main window's entries as link-like labels in groups on a gradient background. An
 * EntryGroup owns its labels and passes its own enter and leave events to all of them, while each
 * LinkLabel picks its colour from its enabled and hover state and reports clicks by signal.
 */
#include "shell/mainwidgets.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kds {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    f.setPointSizeF(f.pointSizeF() * 1.1);
    setFont(f);
    restyle();
}

void LinkLabel::setHover(bool hover)
{
    m_hover = hover;
    restyle();
}

// Disabled wins over hover. The hover state is still remembered, so a label enabled under the
// mouse turns yellow at once.
void LinkLabel::restyle()
{
    QPalette p = palette();
    const QColor colour = !isEnabled() ? QColor(0xc4, 0xcc, 0xdc)
                          : m_hover    ? QColor(Qt::yellow)
                                       : QColor(Qt::black);
    p.setColor(QPalette::WindowText, colour);
    // Must follow the call above, which sets the colour for all palette groups, the disabled one
    // included.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xc4, 0xcc, 0xdc));
    setPalette(p);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The click counts on release, so dragging off the label before letting go cancels it.
    if (event->button() == Qt::LeftButton && isEnabled()
        && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::changeEvent(QEvent* event)
{
    // Reacts to this type only; the setPalette call in restyle raises a palette change event,
    // which does not lead back here.
    if (event->type() == QEvent::EnabledChange)
        restyle();
    QLabel::changeEvent(event);
}

EntryGroup::EntryGroup(const QString& heading, QWidget* parent) : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(3);
    if (!heading.isEmpty()) {
        auto* title = new QLabel(heading, this);
        QFont f = title->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.2);
        title->setFont(f);
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, QColor(0x10, 0x20, 0x50));
        title->setPalette(p);
        layout->addWidget(title);
    }
}

LinkLabel* EntryGroup::addEntry(const QString& text)
{
    auto* label = new LinkLabel(text, this);
    // Only the first entry of a group without a heading sits at the left edge; all others are
    // indented by 12 pixels.
    label->setContentsMargins(m_entries.isEmpty() && layout()->count() == 0 ? 0 : 12, 0, 0, 0);
    layout()->addWidget(label);
    m_entries.append(label);
    return label;
}

void EntryGroup::setHover(bool hover)
{
    for (LinkLabel* label : m_entries)
        label->setHover(hover);
}

// Moving onto a child label sends the group no leave event, so the colour holds across the whole
// frame.
void EntryGroup::enterEvent(QEnterEvent* event)
{
    setHover(true);
    QFrame::enterEvent(event);
}

void EntryGroup::leaveEvent(QEvent* event)
{
    setHover(false);
    QFrame::leaveEvent(event);
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Spans the current height, so the full colour range fits the panel after a resize.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(0x7c, 0xa3, 0xd6));
    gradient.setColorAt(1.0, QColor(0x4a, 0x76, 0xb4));
    painter.fillRect(rect(), gradient);
}

} // namespace kds
