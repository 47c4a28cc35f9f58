#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }

namespace kds::test {

// Acts on the next modal window as soon as it is up, from the event loop of its exec(). The
// action must close it; a dialog that never comes is recorded and the action is not run.
inline void whenModal(std::function<void(QWidget*)> action, bool* seen = nullptr)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool up = modal && modal->isVisible();
        if (!up && clock->elapsed() < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (up) {
            if (seen)
                *seen = true;
            action(modal);
        }
    });
    timer->start();
}

// The button of a window whose text is exactly text.
inline QAbstractButton* buttonWithText(QWidget* window, const QString& text)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace kds::test
