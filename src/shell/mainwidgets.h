#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>

namespace kds {

// A hyperlink-style entry of the main window: black text that turns yellow while the mouse is
// over its group, and a click that runs the entry.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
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
class EntryGroup : public QFrame {
    Q_OBJECT
public:
    explicit EntryGroup(const QString& heading, QWidget* parent = nullptr);
    LinkLabel* addEntry(const QString& text);
    const QList<LinkLabel*>& entries() const { return m_entries; }
    void setHover(bool hover);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QList<LinkLabel*> m_entries;
};

// The main window's background: a vertical gradient.
class GradientPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kds
