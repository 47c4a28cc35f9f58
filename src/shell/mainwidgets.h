#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>

namespace kds {

// A hyperlink-style entry of the main window: black text that turns yellow while the mouse is
// over its group, and a click that runs the entry.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);
    void setHover(bool hover);
    bool hover() const { return m_hover; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    bool m_hover = false;
};

// A heading with its entries; hovering anywhere over it colours all its entries yellow.
// Entries without a heading form a group of their own.
class TEntryGroup : public QFrame {
    Q_OBJECT
public:
    explicit TEntryGroup(const QString& heading, QWidget* parent = nullptr);
    TLinkLabel* addEntry(const QString& text);
    const QList<TLinkLabel*>& entries() const { return m_entries; }
    void setHover(bool hover);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QList<TLinkLabel*> m_entries;
};

// The main window's background: a vertical gradient.
class TGradientPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kds
