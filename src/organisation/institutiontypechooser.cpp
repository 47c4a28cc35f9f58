/*
 * Turns marked institution types into a working selection for the windows opened from this dialog.
 * A button click first takes a WorkingModeGuard, then computeSelection writes the institutions of
 * the marked leaf types into the shared ProgramState, and only then does the indicator tree or the
 * forms list open. Failures in either command end as a message to the user.
 */
#include "organisation/institutiontypechooser.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "organisation/admopeners.h"
#include "organisation/institutiontypes.h"
#include "shell/programstate.h"
#include "shell/shelltexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kds {

namespace {

void addTypes(const QList<MedicalType>& types, QTreeWidget* tree, QTreeWidgetItem* parent)
{
    for (const MedicalType& t : types) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, t.type);
        item->setData(0, Qt::UserRole, t.id);
        addTypes(t.children, tree, item);
    }
}

} // namespace

// m_marking receives the pointer m_tree, so m_tree has to stay declared before it in the class:
// members are initialised in declaration order.
InstitutionTypeChooser::InstitutionTypeChooser(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_tree(new QTreeWidget), m_marking(m_tree)
{
    setWindowTitle(
        shelltext::applicationTitle(state.workingYear, state.configName, state.reportLevel.name)
        + QStringLiteral(" Типы учреждений"));
    resize(480, 560);
    auto* layout = new QVBoxLayout(this);
    m_tree->header()->hide();
    m_tree->setExpandsOnDoubleClick(false);
    addTypes(readMedicalTypes(state.mainDb()), m_tree, nullptr);
    m_tree->expandAll();
    layout->addWidget(m_tree, 1);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { m_marking.toggle(item); });

    auto* buttons = new QHBoxLayout;
    auto* indicators = new QPushButton(QStringLiteral("Показатели"));
    auto* sections = new QPushButton(QStringLiteral("Разрезы"));
    auto* exit = new QPushButton(QStringLiteral("Выход"));
    // A push button in a QDialog is auto-default, so Enter pressed in the tree would click one of
    // them; all three switch that off.
    indicators->setAutoDefault(false);
    sections->setAutoDefault(false);
    exit->setAutoDefault(false);
    buttons->addWidget(indicators);
    buttons->addWidget(sections);
    buttons->addStretch();
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(indicators, &QPushButton::clicked, this,
            [this] { runGuarded([this] { IndicatorsClick(); }); });
    connect(sections, &QPushButton::clicked, this,
            [this] { runGuarded([this] { SectionsClick(); }); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Nothing in the state changes when no leaf is marked. Otherwise the selection becomes a
// comma-joined id list: if the marked types own institutions 12 and 40, it is "12,40".
bool InstitutionTypeChooser::computeSelection()
{
    const QList<int> types = m_marking.markedLeafIds();
    if (types.isEmpty()) {
        m_state.ask().message(kNothingChosen);
        return false;
    }
    m_state.selection = institutionsOfTypes(m_state.mainDb(), types);
    m_state.mode = QStringLiteral("Types");
    m_state.dataTable = QStringLiteral("data");
    m_state.currentUnit = 0;
    return true;
}

QString InstitutionTypeChooser::chosenCaption() const
{
    // The selected type's name; the first marked leaf when nothing is selected.
    if (QTreeWidgetItem* item = m_tree->currentItem())
        return item->text(0);
    // Reached only without a current item; both callers have passed computeSelection by then, so a
    // marked leaf exists.
    const auto leaves = m_marking.markedLeaves();
    return leaves.isEmpty() ? QString() : leaves.first()->text(0);
}

// The mode "Types" sums the selection and has no current unit; what the nested window sets
// goes back when it closes, however it closes.
void InstitutionTypeChooser::IndicatorsClick()
{
    // Has to stand before computeSelection, which already overwrites the mode, the selection, the
    // data table and the current unit.
    WorkingModeGuard guard(m_state);
    if (computeSelection())
        openIndicatorTree(this, chosenCaption());
}

void InstitutionTypeChooser::SectionsClick()
{
    WorkingModeGuard guard(m_state);
    if (computeSelection())
        openFormsList(this, {FormsListRequest::Kind::Sections, chosenCaption()});
}

// Keeps a KdsError from leaving a slot and entering Qt's event loop; exceptions of other types
// still pass through.
void InstitutionTypeChooser::runGuarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

} // namespace kds
