/*
 * Shows a list of lines and, in References mode, deciphers the current one below it. In Sets mode
 * there is neither decipher field nor panel, and their getters return null.
 */
#include "indicators/indicatorformuladiffwindow.h"

#include "engine/referencedecipherpanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kds {

IndicatorFormulaDiffWindow::IndicatorFormulaDiffWindow(ProgramState&, Mode mode, QWidget* parent)
    : QDialog(parent)
{
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    if (mode == Mode::Sets)
        layout->addWidget(new QLabel(kSetsLabel));
    m_list = new QListWidget;
    layout->addWidget(m_list, 1);
    if (mode == Mode::References) {
        // The panel puts last year's decipher beside this year's, in the same row.
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        m_decipher = new QTextEdit;
        m_decipher->setObjectName(QStringLiteral("IndicatorDiffDecipher"));
        m_decipher->setReadOnly(true);
        rowLayout->addWidget(m_decipher);
        layout->addWidget(row, 1);
        m_panel = std::make_unique<ReferenceDecipherPanel>(nullptr, m_decipher);
        // Clearing the list reports an empty text, which is no reference to decipher.
        connect(m_list, &QListWidget::currentTextChanged, this, [this](const QString& text) {
            if (!text.isEmpty())
                m_panel->showReference(text);
        });
    }
}

// Defined here because the unique_ptr needs the complete ReferenceDecipherPanel, which the header
// only declares.
IndicatorFormulaDiffWindow::~IndicatorFormulaDiffWindow() = default;

void IndicatorFormulaDiffWindow::setLines(const QStringList& lines)
{
    m_list->clear();
    m_list->addItems(lines);
    // Making the first line current fires the handler above, so its decipher appears without a
    // click.
    if (!lines.isEmpty())
        m_list->setCurrentRow(0);
}

} // namespace kds
