/*
 * Lets the user edit a form's name, content text and network flag. The caller fills the dialog
 * with setForm and, once it is accepted, takes the result from form().
 */
#include "structure/formdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

FormDialog::FormDialog(QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit), m_decipher(new QLineEdit),
      m_net(new QCheckBox(QStringLiteral("Сетевая")))
{
    setWindowTitle(QStringLiteral("Отчетная форма..."));
    resize(520, 150);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Форма"), m_name);
    fields->addRow(QStringLiteral("Содержание"), m_decipher);
    fields->addRow(QString(), m_net);
    layout->addLayout(fields);
    // OK and Cancel only close the dialog with their result; nothing is stored here.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отказ"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void FormDialog::setForm(const structure::FormEntry& form)
{
    // The id is not shown, only kept, so that form() can return it with the edited fields.
    m_id = form.id;
    m_name->setText(form.name);
    m_decipher->setText(form.decipher);
    m_net->setChecked(form.net);
}

// Texts come back as typed, neither trimmed nor checked for being empty.
structure::FormEntry FormDialog::form() const
{
    return {m_id, m_name->text(), m_decipher->text(), m_net->isChecked()};
}

} // namespace kds
