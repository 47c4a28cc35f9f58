/*
 * Shows a finished report as read-only text: the caller hands it to setText, and text() reads it
 * back from the editor widget, so no second copy is kept.
 */
#include "controls/controldiscrepancywindow.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

ControlDiscrepancyWindow::ControlDiscrepancyWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Формулы с расхождениями"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    layout->addWidget(m_text);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    // Accepting makes exec() return Accepted for this button, while Escape still gives Rejected.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(640, 480);
}

void ControlDiscrepancyWindow::setText(const QString& text) { m_text->setPlainText(text); }

QString ControlDiscrepancyWindow::text() const { return m_text->toPlainText(); }

} // namespace kds
