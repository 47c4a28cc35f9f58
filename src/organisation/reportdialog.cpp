/*
 * Asks for a report's name and its Ф47 flag in a modal dialog. The static ask builds the dialog,
 * runs it and returns the entered values only after OK; the constructor ties the OK button to the
 * name field so that a blank name cannot be accepted.
 */
#include "organisation/reportdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

ReportDialog::ReportDialog(const QString& name, bool net, bool netLocked, QWidget* parent)
    : QDialog(parent), m_name(new QLineEdit(name)),
      m_net(new QCheckBox(QStringLiteral("Включить в отчет Ф47"))),
      m_ok(new QPushButton(QStringLiteral("OK")))
{
    setWindowTitle(QStringLiteral("Сводный отчет"));
    resize(460, 140);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Наименование")));
    layout->addWidget(m_name);
    // A locked box is ticked whatever net says, so result() then reports true.
    m_net->setChecked(net || netLocked);
    m_net->setEnabled(!netLocked);
    layout->addWidget(m_net);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Отказ"));
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    m_ok->setDefault(true);
    // A report without a name could not be told apart in the list.
    auto update = [this] { m_ok->setEnabled(!m_name->text().trimmed().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, update);
    // The name was set before the signal was connected, so the button's first state has to be
    // worked out by hand.
    update();
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ReportDialog::Result ReportDialog::result() const
{
    // The name is trimmed just as in the OK check, so an accepted name is never empty.
    return {m_name->text().trimmed(), m_net->isChecked()};
}

std::optional<ReportDialog::Result> ReportDialog::ask(QWidget* parent, const QString& name,
                                                      bool net, bool netLocked)
{
    ReportDialog dialog(name, net, netLocked, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.result();
}

} // namespace kds
