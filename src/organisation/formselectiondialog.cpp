/*
 * Shows the forms as a check list and turns the ticks back into a selection. The choices are
 * worked out once, and the list gets one item per choice in the same order; reading the ticks
 * relies on this to get from a row to its form name. OK only closes the dialog, so the caller must
 * ask for the selection afterwards.
 */
#include "organisation/formselectiondialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

FormSelectionDialog::FormSelectionDialog(const Catalogues& catalogues,
                                         const exchange::FormSelection& current, QWidget* parent)
    : QDialog(parent), m_choices(exchange::formChoices(catalogues, current))
{
    setWindowTitle(QStringLiteral("Выбор форм для групповой загрузки"));
    resize(480, 420);
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget;
    for (const exchange::FormChoice& choice : m_choices) {
        auto* item = new QListWidgetItem(choice.text, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(choice.ticked ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(m_list);
    m_all = new QCheckBox(QStringLiteral("Выбрать все"));
    // The box drives the rows, not the reverse: a row unticked by hand leaves the box ticked, and
    // the selection then still means every form.
    connect(m_all, &QCheckBox::toggled, this, [this](bool on) {
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    layout->addWidget(m_all);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

exchange::FormSelection FormSelectionDialog::selection(bool clearSelectedOnly) const
{
    QStringList ticked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            ticked.append(m_choices[i].name);
    return exchange::FormSelection::fromTicked(ticked, m_all->isChecked(), clearSelectedOnly);
}

} // namespace kds
