/*
 * Keeps a modal dialog painted while work blocks the window thread: each setter changes the label
 * or gauge and then runs the pending events itself.
 */
#include "common/progresswindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace kds {

ProgressWindow::ProgressWindow(QWidget* parent, const QString& text)
    : QDialog(parent), m_label(new QLabel(text, this)), m_bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Выполнение операции..."));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(true);
    setMinimumWidth(420);
}

// User input stays queued meanwhile, so a click or key cannot start another operation in the
// middle of this one.
void ProgressWindow::pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void ProgressWindow::setText(const QString& text)
{
    m_label->setText(text);
    pump();
}

void ProgressWindow::setProgress(int n, int total)
{
    m_bar->setRange(0, total > 0 ? total : 0);
    // n is clamped, so 12 of 10 shows 10; a total of 0 or less leaves the range 0..0, which Qt
    // draws as busy.
    m_bar->setValue(total > 0 ? qBound(0, n, total) : 0);
    pump();
}

void ProgressWindow::step(const QString& text, int n, int total)
{
    m_label->setText(text);
    setProgress(n, total);
}

QString ProgressWindow::text() const { return m_label->text(); }

int ProgressWindow::value() const { return m_bar->value(); }

} // namespace kds
