/*
 * Stacks the product name, the system's title, the version text from programVersion() and an OK
 * button in a single column, all of it built once in the constructor.
 */
#include "shell/aboutdialog.h"

#include "common/programversion.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kds {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(QStringLiteral("Велиора"), this);
    QFont big = product->font();
    // Scaled from the label's own font, so the name keeps its proportion to the rest of the text:
    // 10 pt becomes 18 pt.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);
    layout->addWidget(product);
    auto* title = new QLabel(
        QStringLiteral("Система формирования и контроля статистических отчетных форм"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* version = new QLabel(QStringLiteral("Версия ") + programVersion(), this);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Ties the window to the size the layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kds
