/*
 * Lets the user edit, store or delete one rule. The constructor builds the fields, loads the tree
 * of institution types, then reads the rule at the given address and shows it. From then on the
 * widgets hold the working state, with the type marks kept by m_marking, and nothing reaches the
 * database until OkClick gathers the fields through ruleFromFields. F8 refills the same fields
 * from the line rules.
 */
#include "table/cellruledialog.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "engine/referencedecipherpanel.h"
#include "organisation/institutiontypes.h"
#include "organisation/treemarkingwidget.h"
#include "shell/programstate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kds {

namespace {

// Visits an item before its children, so callers see the types in the order the tree shows them.
void forEachItem(QTreeWidgetItem* item, const std::function<void(QTreeWidgetItem*)>& f)
{
    f(item);
    for (int i = 0; i < item->childCount(); ++i)
        forEachItem(item->child(i), f);
}

void forEachItem(QTreeWidget* tree, const std::function<void(QTreeWidgetItem*)>& f)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        forEachItem(tree->topLevelItem(i), f);
}

} // namespace

CellRuleDialog::CellRuleDialog(const Setup& setup, QWidget* parent)
    : QDialog(parent), m_setup(setup)
{
    setWindowTitle(setup.title);
    auto* layout = new QVBoxLayout(this);
    m_heading = new QLabel(setup.heading, this);
    m_heading->setWordWrap(true);
    layout->addWidget(m_heading);

    auto* body = new QHBoxLayout;
    auto* typesColumn = new QVBoxLayout;
    m_types = new QTreeWidget(this);
    m_types->setHeaderHidden(true);
    m_marking = std::make_unique<TreeWidgetMarking>(m_types);
    connect(m_types, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { m_marking->toggle(item); });
    // The tree would handle the space bar itself, so eventFilter has to see its key presses first.
    m_types->installEventFilter(this);
    typesColumn->addWidget(m_types, 1);
    m_all = new QCheckBox(QStringLiteral("Выбрать всех"), this);
    typesColumn->addWidget(m_all);
    body->addLayout(typesColumn, 1);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Формула"), this), 0, 0);
    m_formula = new QLineEdit(this);
    m_formula->setObjectName(QStringLiteral("formula"));
    fields->addWidget(m_formula, 0, 1, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("Условие"), this), 1, 0, Qt::AlignTop);
    m_condition = new QPlainTextEdit(this);
    m_condition->setObjectName(QStringLiteral("condition"));
    fields->addWidget(m_condition, 1, 1, 1, 3);
    m_counter = new QRadioButton(QStringLiteral("Счетчик"), this);
    m_sum = new QRadioButton(QStringLiteral("Сумма"), this);
    fields->addWidget(m_counter, 2, 1);
    fields->addWidget(m_sum, 2, 2);
    m_average = new QCheckBox(QStringLiteral("Среднее"), this);
    fields->addWidget(m_average, 2, 3);
    m_koeffLabel = new QLabel(QStringLiteral("Коэффициент"), this);
    fields->addWidget(m_koeffLabel, 3, 0);
    // The validator lets through digits only, though the field may also be left empty;
    // ruleFromFields settles that case.
    m_koeff = new QLineEdit(this);
    m_koeff->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_koeff));
    fields->addWidget(m_koeff, 3, 1);
    m_rural = new QCheckBox(QStringLiteral("Сельская местность"), this);
    fields->addWidget(m_rural, 3, 2, 1, 2);
    body->addLayout(fields, 2);
    layout->addLayout(body, 1);

    auto* hintRow = new QHBoxLayout;
    m_hint = new QTextEdit(this);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setReadOnly(true);
    m_hint->setMinimumHeight(110);
    m_hint->hide();
    hintRow->addWidget(m_hint, 1);
    layout->addLayout(hintRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    m_delete = new QPushButton(QStringLiteral("Удалить"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отказ"), this);
    buttons->addWidget(ok);
    buttons->addWidget(m_delete);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CellRuleDialog::OkClick);
    connect(m_delete, &QPushButton::clicked, this, &CellRuleDialog::DeleteClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The two radio buttons share a parent and exclude each other, so watching m_sum alone catches
    // a change in either direction.
    connect(m_sum, &QRadioButton::toggled, this, &CellRuleDialog::updateAverage);

    // Must exist before the cursor signals are connected: filling the fields further down can
    // already move the cursor and run the lambdas that use it.
    m_highlighter = std::make_unique<ReferenceDecipherPanel>(m_formula, m_hint);
    // One hint panel serves both fields, so the source is switched to the field whose cursor moved
    // before the text at the caret is looked up.
    auto decipher = [this](QWidget* source) {
        m_highlighter->setSource(source);
        m_highlighter->decipherAtCaret();
    };
    connect(m_formula, &QLineEdit::cursorPositionChanged, this,
            [this, decipher] { decipher(m_formula); });
    connect(m_condition, &QPlainTextEdit::cursorPositionChanged, this,
            [this, decipher] { decipher(m_condition); });

    // The widgets are hidden but still there, so ruleFromFields goes on reading their values for a
    // primary line.
    if (setup.primaryLine)
        for (QWidget* w : {static_cast<QWidget*>(m_counter), static_cast<QWidget*>(m_sum),
                           static_cast<QWidget*>(m_average), static_cast<QWidget*>(m_koeffLabel),
                           static_cast<QWidget*>(m_koeff)})
            w->hide();

    // The tree has to be filled before showRule, which marks types on existing items.
    loadTypes();
    const std::optional<CellRule> rule = readRule(programState().mainDb(), setup.address);
    m_exists = rule.has_value();
    m_delete->setVisible(m_exists);
    if (rule)
        showRule(*rule);
    else
        m_counter->setChecked(true);
    // A call is needed here because m_sum sends no signal when it was never switched on; without
    // it the average box would stay enabled for a new counting rule.
    updateAverage();
    resize(720, 520);
}

// Cutting the connections that have this dialog as receiver keeps a late cursor signal from
// running a lambda after m_highlighter is gone. The members are destroyed before the base class
// deletes the child widgets.
CellRuleDialog::~CellRuleDialog()
{
    // The fields outlive the highlighter by a moment while the window is torn down.
    m_formula->disconnect(this);
    m_condition->disconnect(this);
}

// Builds the tree in passes, each placing the types whose parent already has an item and putting
// off the rest. If type 5 under 2 comes before type 2, which has no parent in the list, the first
// pass places 2 and the second places 5.
void CellRuleDialog::loadTypes()
{
    const QList<MedicalType> rows = medicalTypeRows(programState().mainDb());
    // Tells a parent that does not exist from one that is merely not placed yet; the first makes
    // the type a top item, the second makes it wait.
    QHash<int, bool> known;
    for (const MedicalType& r : rows)
        known.insert(r.id, true);
    QHash<int, QTreeWidgetItem*> items;
    // Parents may come after their children in `ind` order: place rows as their parents appear.
    QList<MedicalType> pending = rows;
    while (!pending.isEmpty()) {
        QList<MedicalType> later;
        for (const MedicalType& r : pending) {
            const bool top = !known.contains(r.parent) || r.parent == r.id;
            if (!top && !items.contains(r.parent)) {
                later << r;
                continue;
            }
            auto* item =
                top ? new QTreeWidgetItem(m_types) : new QTreeWidgetItem(items.value(r.parent));
            item->setText(0, r.type);
            // markTypes finds the types again by this id, so both must use the same column and
            // role.
            item->setData(0, Qt::UserRole, r.id);
            items.insert(r.id, item);
        }
        // A pass that placed nothing would repeat forever. Types hanging below such a cycle are
        // left out with it.
        if (later.size() == pending.size())
            break; // a cycle of parents: left out
        pending = later;
    }
    m_types->expandAll();
}

// Replaces the current marks with those of a stored types text. With "all" each item is marked;
// otherwise the listed ids are, and an id that has no item in the tree marks nothing.
void CellRuleDialog::markTypes(const QString& types)
{
    m_marking->clearMarks();
    const RuleTypes parsed = parseTypes(types);
    m_all->setChecked(parsed.all);
    forEachItem(m_types, [&](QTreeWidgetItem* item) {
        if (!parsed.all && !parsed.ids.contains(item->data(0, Qt::UserRole).toInt()))
            return;
        // Starts at the item itself and climbs to the top, so the branches leading to a marked
        // type are marked as well.
        for (QTreeWidgetItem* i = item; i; i = i->parent())
            m_marking->setMarked(i, true);
    });
}

// Parents marked along with their children are included, so this can name more types than the rule
// lists.
QStringList CellRuleDialog::markedTypeNames() const
{
    QStringList names;
    forEachItem(m_types, [&](QTreeWidgetItem* item) {
        if (TreeWidgetMarking::isMarked(item))
            names << item->text(0);
    });
    return names;
}

void CellRuleDialog::showRule(const CellRule& rule)
{
    markTypes(rule.types);
    m_formula->setText(rule.formula);
    m_condition->setPlainText(rule.condition);
    (rule.summing ? m_sum : m_counter)->setChecked(true);
    // A missing coefficient is shown as 1, the same value ruleFromFields gives for an empty field.
    m_koeff->setText(QString::number(rule.koeff.value_or(1)));
    m_rural->setChecked(rule.country);
    m_average->setChecked(rule.midle);
    updateAverage();
}

// Disabling leaves the tick in place, so it comes back when the user returns to summing;
// ruleFromFields ignores it in the meantime.
void CellRuleDialog::updateAverage() { m_average->setEnabled(m_sum->isChecked()); }

CellRule CellRuleDialog::ruleFromFields() const
{
    CellRule rule;
    rule.row = m_setup.address.row;
    rule.column = m_setup.address.column;
    rule.formula = m_formula->text();
    rule.condition = m_condition->toPlainText();
    rule.summing = m_sum->isChecked();
    // toInt gives 0 for empty text and for a number too large for int, so "", "0" and
    // "99999999999" all end up as 1.
    const int koeff = m_koeff->text().toInt();
    rule.koeff = koeff == 0 ? 1 : koeff;
    rule.country = m_rural->isChecked();
    // Average goes with summing only, so a tick left over in counting mode is not stored.
    rule.midle = m_sum->isChecked() && m_average->isChecked();
    rule.types = typesText(m_marking->markedLeafIds(), m_all->isChecked());
    return rule;
}

// Overwrites whatever the fields hold with the composed rule, but stores nothing: the user still
// has to press Ok. For a row or column rule it does nothing, as there are no lines to compose
// from.
void CellRuleDialog::composeFromLines()
{
    if (m_setup.line != RuleLine::Cell)
        return;
    const CellRule rule = composeCellRule(m_setup.primaryRule, m_setup.crossingRule);
    m_formula->setText(rule.formula);
    m_condition->setPlainText(rule.condition);
    (rule.summing ? m_sum : m_counter)->setChecked(true);
    m_koeff->setText(QString::number(rule.koeff.value_or(1)));
    m_rural->setChecked(rule.country);
    m_average->setChecked(rule.midle);
    markTypes(rule.types);
    updateAverage();
}

void CellRuleDialog::OkClick()
{
    UserPrompt& prompt = programState().ask();
    // Tested before storing, so a rule with neither a marked type nor "all" never reaches the
    // database.
    if (m_marking->markedLeafIds().isEmpty() && !m_all->isChecked()) {
        prompt.message(QStringLiteral("Необходимо выбрать хотя бы один тип учреждений!"));
        return;
    }
    try {
        storeRule(programState().mainDb(), m_setup.address, ruleFromFields());
    } catch (const KdsError& e) {
        // A failed store leaves the dialog open with the fields as they were, so the user can
        // correct them and try again.
        prompt.message(e.message());
        return;
    }
    accept();
}

void CellRuleDialog::DeleteClick()
{
    // Hiding the button does not stop a direct call to this public method, so the check is
    // repeated here.
    if (!m_exists)
        return;
    UserPrompt& prompt = programState().ask();
    if (!prompt.question(QStringLiteral("Удалить формулу?")))
        return;
    try {
        deleteRule(programState().mainDb(), m_setup.address);
    } catch (const KdsError& e) {
        prompt.message(e.message());
        return;
    }
    // Deleting ends with the same result code as storing, so the caller cannot tell the two apart
    // by it and has to read the rule again.
    accept();
}

void CellRuleDialog::keyPressEvent(QKeyEvent* event)
{
    // F8 is used up in row and column dialogs too, where composing does nothing. Other keys go to
    // QDialog, which closes the window on Esc.
    if (event->key() == Qt::Key_F8) {
        composeFromLines();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CellRuleDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_types && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        m_marking->toggle(m_types->currentItem());
        // Returning true keeps the key from the tree, so a press toggles the mark and has no other
        // effect there.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kds
