/*
 * Asks the user to pick one of the given levels with radio buttons and returns its id. The buttons
 * are created in the order of the levels, and that shared index is what turns a checked button
 * back into a level. No button starts out checked, so accepting the dialog does not guarantee a
 * choice.
 */
#include "organisation/nonsummablesourcedialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kds {

NonSummableSourceDialog::NonSummableSourceDialog(const QList<Level>& sources, QWidget* parent)
    : QDialog(parent), m_sources(sources)
{
    setWindowTitle(QStringLiteral("Суммирование"));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral(
        "Укажите отчет, данные которого должны быть показаны в несуммируемых позициях форм"));
    label->setWordWrap(true);
    layout->addWidget(label);
    for (const Level& level : sources) {
        auto* choice = new QRadioButton(level.name);
        // Appended once per level so that index i means the same level in both lists; chosen()
        // depends on it.
        m_choices.append(choice);
        layout->addWidget(choice);
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Отказ"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<int> NonSummableSourceDialog::chosen() const
{
    for (qsizetype i = 0; i < m_choices.size(); ++i)
        if (m_choices[i]->isChecked())
            return m_sources[i].id;
    return std::nullopt;
}

std::optional<int> NonSummableSourceDialog::ask(QWidget* parent, const QList<Level>& sources)
{
    NonSummableSourceDialog dialog(sources, parent);
    // Cancel, Esc and closing the window all end here, even if a button was already checked.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosen();
}

} // namespace kds
