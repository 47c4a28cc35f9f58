/*
 * Asks for a report name and, on request, whether it belongs in Ф47. The static ask runs the
 * dialog and reads its fields once it is accepted; OK stays disabled while the trimmed name is
 * empty.
 */
#include "shell/reportleveldialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

ReportLevelDialog::ReportLevelDialog(QWidget* parent, bool showF47)
    : QDialog(parent), m_name(new QLineEdit(this)),
      m_f47(new QCheckBox(QStringLiteral("Включить в отчет Ф47"), this))
{
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Наименование"), this);
    label->setBuddy(m_name);
    layout->addWidget(label);
    layout->addWidget(m_name);
    layout->addWidget(m_f47);
    m_f47->setVisible(showF47);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отказ"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A level without a name could not be told apart in the list.
    const auto syncOk = [this] { m_ok->setEnabled(!name().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, syncOk);
    // An empty field has sent no textChanged yet, so the first state of the button is set by hand.
    syncOk();
    setMinimumWidth(380);
}

// Trimming makes a name of blanks count as empty.
QString ReportLevelDialog::name() const { return m_name->text().trimmed(); }

// Tests isHidden, not isVisible: after the dialog closes its children are no longer visible, but
// only a box hidden on purpose reports isHidden. A box that was not offered thus gives false.
bool ReportLevelDialog::includeInF47() const { return !m_f47->isHidden() && m_f47->isChecked(); }

std::optional<ReportLevelDialog::Result> ReportLevelDialog::ask(QWidget* parent, bool showF47,
                                                                const QString& caption)
{
    ReportLevelDialog dialog(parent, showF47);
    if (!caption.isEmpty())
        dialog.setWindowTitle(caption);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Result{dialog.name(), dialog.includeInF47()};
}

} // namespace kds
