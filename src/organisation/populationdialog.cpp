/*
 * Edits the four population figures of one report for the working year. The fields are filled from
 * the stored record on opening, can be replaced by a count over the institutions, and reach the
 * database only through OK. show() and values() convert between the fields and a Population, and
 * each database action reports a KdsError as a message and leaves the dialog open.
 */
#include "organisation/populationdialog.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "organisation/summaryreports.h"
#include "shell/programstate.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kds {

PopulationDialog::PopulationDialog(ProgramState& state, int reportId, const QString& reportName,
                                   QWidget* parent)
    : QDialog(parent), m_state(state), m_reportId(reportId)
{
    setWindowTitle(reportName);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const char* labels[] = {"Всего", "Взрослые", "Подростки", "Дети"};
    // Allows an empty field or up to seven digits, so a typed value is at most 9999999 and never
    // negative. One validator, owned by the dialog, serves all four fields.
    auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,7}")), this);
    // The order of the labels is the order in which show() and values() walk the fields: common,
    // olds, teens, childs. Change all three together.
    for (int i = 0; i < 4; ++i) {
        m_fields[i] = new QLineEdit;
        m_fields[i]->setValidator(digits);
        m_fields[i]->setMaxLength(7);
        form->addRow(QString::fromUtf8(labels[i]), m_fields[i]);
    }
    layout->addLayout(form);
    auto* count = new QPushButton(QStringLiteral("Подсчитать по учреждениям"));
    auto* restore = new QPushButton(QStringLiteral("Восстановить"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Отказ"));
    // Enter in a field must not press one of these buttons, as it could recount, restore or save
    // by accident.
    for (QPushButton* b : {count, restore, ok, cancel})
        b->setAutoDefault(false);
    auto* tools = new QHBoxLayout;
    tools->addWidget(count);
    tools->addWidget(restore);
    layout->addLayout(tools);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(count, &QPushButton::clicked, this, &PopulationDialog::CountClick);
    connect(restore, &QPushButton::clicked, this, &PopulationDialog::RestoreClick);
    connect(ok, &QPushButton::clicked, this, &PopulationDialog::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Loads the stored figures, and comes last because it writes to the fields created above.
    RestoreClick();
}

// Fills the fields only; nothing is saved.
void PopulationDialog::show(const Population& p)
{
    const qint64 values[] = {p.common, p.olds, p.teens, p.childs};
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setText(QString::number(values[i]));
}

// An empty field converts to 0, so a cleared form yields four zeros.
Population PopulationDialog::values() const
{
    qint64 v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = m_fields[i]->text().toLongLong();
    return {v[0], v[1], v[2], v[3]};
}

void PopulationDialog::CountClick()
{
    try {
        // A report without institutions has nothing to count: the fields stay as they are.
        if (const auto p = countReportPopulation(m_state.mainDb(), m_reportId, m_state.workingYear))
            show(*p);
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

// Discards unsaved edits by reading the record again. Without a record the fields are emptied,
// which keeps "not entered" visibly apart from a stored 0.
void PopulationDialog::RestoreClick()
{
    try {
        const auto p = readReportPopulation(m_state.mainDb(), m_reportId, m_state.workingYear);
        if (p)
            show(*p);
        else
            for (QLineEdit* f : m_fields)
                f->clear();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void PopulationDialog::OkClick()
{
    try {
        saveReportPopulation(m_state.mainDb(), m_reportId, m_state.workingYear, values());
        // Reached only if saving did not throw, so a failed save keeps the typed figures on
        // screen.
        accept();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

} // namespace kds
