/*
 * Shows a form for one unit's name, type, rural flag and four population figures, and hands the
 * input back as a NodeEdit. loadNode() fills it from an existing row and keeps the unit's own
 * figures, its children and the database, which the count and restore buttons then use. The dialog
 * itself writes nothing to the database; populationToStore() tells the caller whether the figures
 * should be saved at all.
 */
#include "organisation/unitdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kds {

QString UnitDialog::captionOf(Purpose purpose)
{
    switch (purpose) {
    case Purpose::Add:
        return QStringLiteral("Добавление подразделения");
    case Purpose::Insert:
        return QStringLiteral("Вставка подразделения");
    // Leaves the switch for the final return, which holds the caption for correcting.
    case Purpose::Correct:
        break;
    }
    return QStringLiteral("Корректировка подразделения");
}

UnitDialog::UnitDialog(Purpose purpose, const QList<QPair<QString, int>>& types, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(captionOf(purpose));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit;
    form->addRow(QStringLiteral("Наименование подразделения"), m_name);
    m_type = new QComboBox;
    // The blank entry sits at position 0 with the id -1, which stands for no type; loadNode()
    // falls back to this position.
    m_type->addItem(QString(), -1);
    for (const auto& [text, id] : types)
        m_type->addItem(text, id);
    form->addRow(QStringLiteral("Тип"), m_type);
    m_rural = new QCheckBox(QStringLiteral("Сельская местность"));
    form->addRow(QString(), m_rural);
    layout->addLayout(form);

    auto* group = new QGroupBox(QStringLiteral("Обслуживаемое население"));
    auto* groupForm = new QFormLayout(group);
    const char* labels[] = {"Всего", "Взрослые", "Подростки", "Дети"};
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,8}")), this);
    for (int i = 0; i < 4; ++i) {
        m_population[i] = new QLineEdit;
        m_population[i]->setValidator(digits);
        m_population[i]->setMaxLength(8);
        m_population[i]->setText(QStringLiteral("0"));
        // textEdited fires for typing but not for setText, so figures filled in by
        // showPopulation() do not count as edited.
        connect(m_population[i], &QLineEdit::textEdited, this, [this] { m_edited = true; });
        groupForm->addRow(QString::fromUtf8(labels[i]), m_population[i]);
    }
    auto* buttons = new QHBoxLayout;
    m_count = new QPushButton(QStringLiteral("Подсчитать"));
    m_restore = new QPushButton(QStringLiteral("Восстановить"));
    // Both buttons start hidden: counting appears in loadNode() when there are children to sum,
    // restoring after the first count.
    m_count->hide();
    m_restore->hide();
    connect(m_count, &QPushButton::clicked, this, &UnitDialog::CountClick);
    connect(m_restore, &QPushButton::clicked, this, &UnitDialog::RestoreClick);
    buttons->addWidget(m_count);
    buttons->addWidget(m_restore);
    groupForm->addRow(buttons);
    layout->addWidget(group);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &UnitDialog::acceptIfComplete);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void UnitDialog::loadNode(const AdmRow& row, const std::optional<Population>& own,
                          const QList<int>& children, const QSqlDatabase& main, int year)
{
    m_name->setText(row.unit);
    const int index = m_type->findData(row.medicalType);
    // A type missing from the list selects the blank entry, so medicalType() then returns -1.
    m_type->setCurrentIndex(index < 0 ? 0 : index);
    m_rural->setChecked(row.country);
    m_own = own;
    m_children = children;
    m_main = main;
    m_year = year;
    m_count->setVisible(!children.isEmpty());
    showPopulation(own.value_or(Population{}));
    m_edited = false;
}

QString UnitDialog::name() const { return m_name->text(); }
int UnitDialog::medicalType() const { return m_type->currentData().toInt(); }
bool UnitDialog::country() const { return m_rural->isChecked(); }

void UnitDialog::CountClick()
{
    // Only the fields change; the unit's own figures stay in m_own for restoring.
    showPopulation(sumPopulations(m_main, m_children, m_year));
    m_restore->show();
}

// Leaves the restore button visible, so populationToStore() still returns the figures shown.
void UnitDialog::RestoreClick() { showPopulation(m_own.value_or(Population{})); }

void UnitDialog::showPopulation(const Population& p)
{
    // The order must match the labels in the constructor and the reading in shownPopulation().
    const qint64 values[] = {p.common, p.olds, p.teens, p.childs};
    for (int i = 0; i < 4; ++i)
        m_population[i]->setText(QString::number(values[i]));
}

Population UnitDialog::shownPopulation() const
{
    return Population{m_population[0]->text().toLongLong(), m_population[1]->text().toLongLong(),
                      m_population[2]->text().toLongLong(), m_population[3]->text().toLongLong()};
}

// isHidden() tells whether the button itself was hidden, so the answer stays right once the dialog
// has closed, when isVisible() would be false. An empty result means that the figures were neither
// typed nor counted.
std::optional<Population> UnitDialog::populationToStore() const
{
    // "Восстановить" showing means "Подсчитать" was used: the shown sums are to be kept.
    if (m_edited || !m_restore->isHidden())
        return shownPopulation();
    return std::nullopt;
}

NodeEdit UnitDialog::edit() const
{
    return NodeEdit{name(), medicalType(), country(), populationToStore(), populationExisted()};
}

void UnitDialog::acceptIfComplete()
{
    // An empty field cannot be stored.
    for (QLineEdit* field : m_population)
        if (field->text().isEmpty()) {
            // Focus goes to the first empty field and the dialog stays open; a zero has to be
            // typed explicitly.
            field->setFocus();
            return;
        }
    accept();
}

} // namespace kds
