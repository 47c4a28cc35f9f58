/*
 * Builds the dialog that lists stored controls and lets one be edited, with a pane that deciphers
 * the references of either side. A choice of form, table, kind or scope ends in loadList, which
 * refills the list from the database; choosing a row runs itemChosen, which settles unsaved edits,
 * reads the record and fills the fields. Changed text restarts a short timer, and its timeout runs
 * liveDecipher. The parts share a few flags: m_filling silences the pickers while they are
 * refilled, m_locked keeps loadList away from a list built by the caller, and m_shown with
 * m_modified tells which row has pending edits.
 */
#include "controls/controleditorwindow.h"

#include "common/kdserror.h"
#include "common/progresswindow.h"
#include "common/userprompt.h"
#include "controls/controlcomparison.h"
#include "controls/controlsavecheck.h"
#include "controls/formtablepickers.h"
#include "engine/referencedecipherpanel.h"
#include "shell/adminmode.h"
#include "shell/programstate.h"
#include "shell/rightswidgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kds {

using namespace controls;

namespace {

// The buttons that change the controls of the year; the others only look or write files.
const QStringList kChangingButtons{QStringLiteral("Добавить"),
                                   QStringLiteral("Сохранить"),
                                   QStringLiteral("Удалить"),
                                   QStringLiteral("Вставить"),
                                   QStringLiteral("Удалить ВСЕ контроли по форме"),
                                   QStringLiteral("Загрузить"),
                                   QStringLiteral("Заменить")};

// The code stored in the row's item. 0 marks a row without a stored control, such as the new
// control being entered; listedCodes skips such rows and showChosen reads no record for them.
constexpr int kCodeRole = Qt::UserRole;
// True when the row's control refers to other cells than last year. loadList sets it, fillList
// stores false, and DiscrepancyDelegate and differs() read it.
constexpr int kDiffersRole = Qt::UserRole + 1;

// Flagged items are drawn in the discrepancy colours with black text; the others as the
// style draws a selected or plain item. The text starts 2 pixels from the left edge.
class DiscrepancyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole item itself, without calling the base class, so what is not painted here (a
    // focus frame, an icon) does not appear. The flag is tested first, so a selected flagged row
    // keeps a discrepancy colour instead of the style's highlight.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        QColor background, text;
        if (index.data(kDiffersRole).toBool()) {
            background =
                selected ? ControlEditorWindow::kDiffersSelected : ControlEditorWindow::kDiffers;
            text = Qt::black;
        } else {
            background = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
            text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        }
        // The view uses one painter for many items, so the pen set here must be put back before
        // the next one is drawn.
        painter->save();
        painter->fillRect(option.rect, background);
        painter->setPen(text);
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

// Makes one radio button per text, with its position in `texts` as its id in the group. The ids
// are cast to and from enums or used as list indexes, so the order of the texts is part of the
// contract. No button is checked here; a caller that needs a default checks it.
QButtonGroup* radioGroup(QWidget* parent, QBoxLayout* layout, const QStringList& texts)
{
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < texts.size(); ++i) {
        auto* b = new QRadioButton(texts.at(i), parent);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    return group;
}

} // namespace

ControlEditorWindow::ControlEditorWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state)
{
    setWindowTitle(QApplication::applicationName() + u' '
                   + QStringLiteral("Формирование контролей"));
    // The fields, the pane and the buttons must exist before the panels, connections and button()
    // lookups below use them.
    buildWindow();
    // Each side has a panel of its own, but both write to the same pane, which therefore shows the
    // side deciphered last.
    m_leftPanel = std::make_unique<ReferenceDecipherPanel>(m_left, m_pane);
    m_rightPanel = std::make_unique<ReferenceDecipherPanel>(m_right, m_pane);
    m_leftTimer = new QTimer(this);
    m_rightTimer = new QTimer(this);
    // Every start of a running timer begins the 200 ms again, so a burst of typing leads to one
    // decipher after the last key, not one per character.
    for (QTimer* t : {m_leftTimer, m_rightTimer}) {
        t->setSingleShot(true);
        t->setInterval(200);
    }
    connect(m_leftTimer, &QTimer::timeout, this, [this] { liveDecipher(m_left); });
    connect(m_rightTimer, &QTimer::timeout, this, [this] { liveDecipher(m_right); });
    connect(m_left, &QPlainTextEdit::textChanged, m_leftTimer, qOverload<>(&QTimer::start));
    connect(m_right, &QPlainTextEdit::textChanged, m_rightTimer, qOverload<>(&QTimer::start));
    // A new cycle changes the expansion of both sides, so what the pane shows no longer applies.
    connect(m_cycle, &QPlainTextEdit::textChanged, this, &ControlEditorWindow::hidePane);
    // Typing, the builder's insertion and a paste all change a field's text.
    for (QPlainTextEdit* field : {m_left, m_right, m_cycle})
        connect(field, &QPlainTextEdit::textChanged, this, [this] { m_modified = true; });
    // textEdited and idClicked come from the user's actions, not from setText or setChecked.
    // Loading a record therefore does not set the flag here, while the textChanged connections
    // above do set it and rely on itemChosen to reset it.
    connect(m_comment, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    connect(m_relation, &QButtonGroup::idClicked, this, [this] { m_modified = true; });
    for (QWidget* w : {static_cast<QWidget*>(m_left), static_cast<QWidget*>(m_right),
                       static_cast<QWidget*>(m_cycle)})
        w->installEventFilter(this);
    // The comparison with last year belongs to the administrative mode.
    auto showAdminParts = [this](bool on) {
        m_checkYear->setVisible(on);
        button(QStringLiteral("Поиск всех таблиц с расхождениями"))->setVisible(on);
    };
    // The signal reports later switches of the mode, so the state at opening has to be applied
    // once by hand.
    showAdminParts(AdminMode::instance().isOn());
    connect(&AdminMode::instance(), &AdminMode::changed, this, showAdminParts);
    hidePane();
    // Comes last because it selects the first form and so runs the whole chain down to loadList
    // and the fields.
    fillForms();
}

ControlEditorWindow::~ControlEditorWindow() = default;

void ControlEditorWindow::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildChoices());
    auto* middle = new QHBoxLayout;
    // Created after buildChoices has connected the pickers, so nothing may change a picker or the
    // year check box before this point: their handlers reach loadList, which uses the list.
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view does not take ownership of a delegate; the list as its parent deletes it.
    m_list->setItemDelegate(new DiscrepancyDelegate(m_list));
    m_list->setMinimumWidth(320);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ControlEditorWindow::itemChosen);
    middle->addWidget(m_list, 2);
    middle->addWidget(buildFields(), 3);
    layout->addLayout(middle, 1);
    layout->addWidget(buildButtons());
    // The captions are looked up among the built buttons, so a text in kChangingButtons must match
    // its button's caption exactly.
    for (const QString& text : kChangingButtons)
        enableForLogin(button(text), true, m_state.rights, LoginRights::Right::ChangeStructure);
    // The editor must fit a 1366 × 768 screen with its title bar and the desktop's panel, the
    // decipher panes shown: the fields are two lines high and the panes take what is left.
    QSize size(1200, 700);
    // boundedTo takes the smaller value of each dimension: with 1366 × 728 available, the limit is
    // 1366 × 688 and the window becomes 1200 × 688.
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size() - QSize(0, 40));
    resize(size);
}

QWidget* ControlEditorWindow::buildChoices()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    m_forms = new QComboBox(box);
    m_tables = new QComboBox(box);
    m_forms->setMinimumWidth(360);
    m_tables->setMinimumWidth(360);
    grid->addWidget(m_forms, 0, 0);
    grid->addWidget(m_tables, 1, 0);
    connect(m_forms, &QComboBox::currentIndexChanged, this, &ControlEditorWindow::formChosen);
    connect(m_tables, &QComboBox::currentIndexChanged, this, &ControlEditorWindow::tableChosen);

    m_kindBox = new QGroupBox(QStringLiteral("Тип контролей"), box);
    auto* kinds = new QHBoxLayout(m_kindBox);
    // choice() casts the checked id to ControlKind, so these texts must stand in the order of that
    // enum's values.
    m_kind = radioGroup(m_kindBox, kinds,
                        {QStringLiteral("Внутритабличные"), QStringLiteral("Межтабличные"),
                         QStringLiteral("Межформенные")});
    m_kind->button(0)->setChecked(true);
    connect(m_kind, &QButtonGroup::idClicked, this, &ControlEditorWindow::kindChosen);
    grid->addWidget(m_kindBox, 0, 1);

    m_scopeBox = new QGroupBox(QStringLiteral("Область"), box);
    auto* scopes = new QHBoxLayout(m_scopeBox);
    // The ids become ListScope values in choice(), so the same rule of order applies.
    m_scope =
        radioGroup(m_scopeBox, scopes,
                   {QStringLiteral("Все"), QStringLiteral("Форма"), QStringLiteral("Таблица")});
    m_scope->button(0)->setChecked(true);
    connect(m_scope, &QButtonGroup::idClicked, this, &ControlEditorWindow::kindChosen);
    grid->addWidget(m_scopeBox, 1, 1);

    m_fixed = new QCheckBox(QStringLiteral("Зафиксировать"), box);
    grid->addWidget(m_fixed, 0, 2);
    m_checkYear =
        new QCheckBox(QStringLiteral("Проверять список на изменения с прошлым годом"), box);
    grid->addWidget(m_checkYear, 1, 2);
    // toggled is also emitted by setChecked, so setCheckLastYear reloads the list without a call
    // of its own.
    connect(m_checkYear, &QCheckBox::toggled, this, [this] { loadList(); });
    grid->setColumnStretch(3, 1);
    return box;
}

QWidget* ControlEditorWindow::buildFields()
{
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    // Adds a caption and below it a low text field to the column, so the calls below fix the order
    // on screen. Tab moves to the next field instead of being typed into an expression.
    auto field = [&](const QString& caption) {
        v->addWidget(new QLabel(caption, box));
        auto* edit = new QPlainTextEdit(box);
        edit->setMaximumHeight(46);
        edit->setTabChangesFocus(true);
        v->addWidget(edit);
        return edit;
    };
    m_left = field(QStringLiteral("Левая часть"));
    auto* relationBox = new QGroupBox(QStringLiteral("Условие"), box);
    auto* relations = new QHBoxLayout(relationBox);
    // The id of a button is its index in controls::relations(); relation() and setRelation() use
    // the same index. Nothing is checked yet, so relation() gives -1 until a relation is set.
    m_relation = radioGroup(relationBox, relations, controls::relations());
    m_relation->setExclusive(true);
    v->addWidget(relationBox);
    m_right = field(QStringLiteral("Правая часть"));
    m_cycle = field(QStringLiteral("Цикл"));
    v->addWidget(new QLabel(QStringLiteral("Комментарий"), box));
    m_comment = new QLineEdit(box);
    v->addWidget(m_comment);

    auto* panes = new QHBoxLayout;
    m_pane = new QTextEdit(box);
    m_pane->setObjectName(QStringLiteral("decipherPane"));
    m_pane->setReadOnly(true);
    m_pane->setMinimumHeight(48);
    auto* previous = new QTextEdit(box);
    // No member holds this pane: hidePane finds it by this object name, so the two strings must
    // stay equal.
    previous->setObjectName(QStringLiteral("decipherPane_PreviousYear"));
    previous->setReadOnly(true);
    previous->setMinimumHeight(48);
    previous->hide();
    panes->addWidget(m_pane);
    panes->addWidget(previous);
    v->addLayout(panes, 1);

    auto* replace = new QGroupBox(QStringLiteral("Замена"), box);
    auto* r = new QGridLayout(replace);
    auto* scopes = new QHBoxLayout;
    // The ids correspond to ReplaceScope, which setReplaceScope casts to an id.
    m_replaceScope =
        radioGroup(replace, scopes,
                   {QStringLiteral("Везде"), QStringLiteral("Слева"), QStringLiteral("Справа"),
                    QStringLiteral("Цикл"), QStringLiteral("Комментарий")});
    m_replaceScope->button(0)->setChecked(true);
    r->addLayout(scopes, 0, 0, 1, 4);
    m_search = new QLineEdit(replace);
    m_replacement = new QLineEdit(replace);
    r->addWidget(m_search, 1, 0);
    r->addWidget(new QLabel(QStringLiteral("меняем на:"), replace), 1, 1);
    r->addWidget(m_replacement, 1, 2);
    auto* replaceButton = new QPushButton(QStringLiteral("Заменить"), replace);
    connect(replaceButton, &QPushButton::clicked, this, &ControlEditorWindow::replaceTexts);
    // Registered with the others although it sits in another box, so that button() finds it when
    // the constructor applies the login's rights.
    m_buttons << replaceButton;
    r->addWidget(replaceButton, 1, 3);
    v->addWidget(replace);
    return box;
}

// Creates the lower buttons from a table of captions and member functions. The captions also serve
// as keys for button(), so renaming one means changing the lookups too.
QWidget* ControlEditorWindow::buildButtons()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QString, void (ControlEditorWindow::*)()>> buttons = {
        {QStringLiteral("Добавить"), &ControlEditorWindow::addControl},
        {QStringLiteral("Сохранить"), &ControlEditorWindow::saveControl},
        {QStringLiteral("Удалить"), &ControlEditorWindow::deleteControls},
        {QStringLiteral("Копировать"), &ControlEditorWindow::copyControl},
        {QStringLiteral("Вставить"), &ControlEditorWindow::pasteControl},
        {QStringLiteral("Сформировать"), &ControlEditorWindow::buildExpression},
        {QStringLiteral("Печать"), &ControlEditorWindow::printList},
        {QStringLiteral("В PDF"), &ControlEditorWindow::printListPdf},
        {QStringLiteral("Очистить список"), &ControlEditorWindow::clearList},
        {QStringLiteral("Удалить ВСЕ контроли по форме"), &ControlEditorWindow::deleteFormControls},
        {QStringLiteral("Поиск всех таблиц с расхождениями"),
         &ControlEditorWindow::findDiscrepancies},
        {QStringLiteral("Выгрузить"), &ControlEditorWindow::unloadAll},
        {QStringLiteral("Выгрузить список"), &ControlEditorWindow::unloadListed},
        {QStringLiteral("Выгрузить ВСЕ контроли по форме"), &ControlEditorWindow::unloadForm},
        {QStringLiteral("Загрузить"), &ControlEditorWindow::loadFile},
        {QStringLiteral("Выход"), &ControlEditorWindow::reject},
    };
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        auto* b = new QPushButton(buttons.at(i).first, box);
        // An auto-default button of a dialog can be pressed by Enter in a line edit; without this,
        // Enter could start one of these operations.
        b->setAutoDefault(false);
        // Clicking a button must not take the focus from the expression field that
        // "Сформировать" fills.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, buttons.at(i).second);
        // Eight buttons to a row: index 10 goes to row 1, column 2.
        grid->addWidget(b, int(i / 8), int(i % 8));
        m_buttons << b;
    }
    button(QStringLiteral("Сформировать"))->setEnabled(false);
    // The signal covers the whole application. When the focus leaves the program or goes to
    // another window, the state is kept, so m_lastField still names the expression field after a
    // nested window has taken the focus. Moving to another widget of this window disables the
    // button but also leaves m_lastField as it was.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now->window() != this)
            return;
        auto* field = qobject_cast<QPlainTextEdit*>(now);
        const bool expression = field && (field == m_left || field == m_right || field == m_cycle);
        if (expression)
            m_lastField = field;
        button(QStringLiteral("Сформировать"))->setEnabled(expression);
    });
    return box;
}

// Finds a button by its exact caption and gives nullptr for an unknown one. Callers here use the
// result unchecked.
QPushButton* ControlEditorWindow::button(const QString& text) const
{
    for (QPushButton* b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

void ControlEditorWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Arrow keys move the caret without changing the text, so textChanged alone would miss them; a key
// release therefore restarts the side's timer as well. The event is passed on, and the field still
// handles it.
bool ControlEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) {
        if (watched == m_left && event->type() == QEvent::MouseButtonRelease)
            liveDecipher(m_left);
        else if (watched == m_right && event->type() == QEvent::MouseButtonRelease)
            liveDecipher(m_right);
        else if (watched == m_left)
            m_leftTimer->start();
        else if (watched == m_right)
            m_rightTimer->start();
    }
    return QDialog::eventFilter(watched, event);
}

// --- choices -----------------------------------------------------------------------------

void ControlEditorWindow::fillForms()
{
    // Clearing the box and adding the first item change the current index and would call
    // formChosen on a half-filled list.
    m_filling = true;
    m_forms->clear();
    try {
        for (const PickerForm& form : pickerForms(m_state.mainDb()))
            m_forms->addItem(form.caption(), form.id);
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
    m_filling = false;
    if (m_forms->count() > 0) {
        // The first item added is already current, so this call emits nothing and formChosen has
        // to be called directly.
        m_forms->setCurrentIndex(0);
        formChosen();
    }
}

QString ControlEditorWindow::formPickerText() const { return m_forms->currentText(); }
QString ControlEditorWindow::tablePickerText() const { return m_tables->currentText(); }

void ControlEditorWindow::formChosen()
{
    if (m_filling)
        return;
    const int index = m_forms->currentIndex();
    // -1 stands for no chosen form.
    m_formId = index < 0 ? -1 : m_forms->itemData(index).toInt();
    // The name is the caption up to the first " - ", at most 20 characters: "F1 - Report" gives
    // "F1". A caption without the separator is taken whole.
    m_formName = m_forms->currentText().section(QStringLiteral(" - "), 0, 0).left(20);
    m_filling = true;
    m_tables->clear();
    try {
        for (const PickerTable& table : pickerTables(m_state.mainDb(), m_formId))
            m_tables->addItem(table.caption());
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
    m_filling = false;
    // As with the forms, index 0 is usually current already, so tableChosen is called by hand. It
    // also runs for a form without tables; the table code is then empty.
    m_tables->setCurrentIndex(m_tables->count() > 0 ? 0 : -1);
    tableChosen();
}

void ControlEditorWindow::tableChosen()
{
    if (m_filling)
        return;
    // Cut from the caption in the same way as the form's name; choice() hands it to the list query
    // and liveDecipher to the expansion.
    m_tableCode = m_tables->currentText().section(QStringLiteral(" - "), 0, 0).left(20);
    hidePane();
    loadList();
}

// Serves both the kind and the scope buttons. loadList reports a KdsError from the list query
// itself; this handler takes standard exceptions that leave loadList.
void ControlEditorWindow::kindChosen()
{
    hidePane();
    try {
        loadList();
    } catch (const std::exception& e) {
        m_state.ask().message(QStringLiteral("Ошибка при переключении типа контролей: ")
                              + QString::fromUtf8(e.what()));
    }
}

bool ControlEditorWindow::choose(int formId, const QString& tableNumber)
{
    const int form = m_forms->findData(formId);
    if (form < 0)
        return false;
    m_forms->setCurrentIndex(form);
    // Needed when the form was already current, since setCurrentIndex then emits no signal. It
    // also refills the tables that are searched next.
    formChosen();
    // The whole part before " - " is compared, so "2" does not match "21 - ...". Without a match
    // the first table stays chosen and the result is still true.
    for (int i = 0; i < m_tables->count(); ++i)
        if (m_tables->itemText(i).section(QStringLiteral(" - "), 0, 0) == tableNumber) {
            m_tables->setCurrentIndex(i);
            tableChosen();
            break;
        }
    return true;
}

void ControlEditorWindow::setLocked(bool locked)
{
    // From here on loadList returns at once, so changes of kind, scope or the year check box
    // cannot replace the caller's list.
    m_locked = locked;
    m_forms->setVisible(!locked);
    m_tables->setVisible(!locked);
    m_kindBox->setEnabled(!locked);
    m_scopeBox->setEnabled(!locked);
}

// setChecked does not emit idClicked, so the reload is started explicitly; setScope does the same.
void ControlEditorWindow::setKind(ControlKind kind)
{
    m_kind->button(int(kind))->setChecked(true);
    kindChosen();
}

void ControlEditorWindow::setScope(ListScope scope)
{
    m_scope->button(int(scope))->setChecked(true);
    kindChosen();
}

void ControlEditorWindow::setReplaceScope(ReplaceScope scope)
{
    m_replaceScope->button(int(scope))->setChecked(true);
}

void ControlEditorWindow::setSearchTexts(const QString& search, const QString& replacement)
{
    m_search->setText(search);
    m_replacement->setText(replacement);
}

void ControlEditorWindow::setFixed(bool fixed) { m_fixed->setChecked(fixed); }
void ControlEditorWindow::setCheckLastYear(bool on) { m_checkYear->setChecked(on); }

// Collects what the list query and the expansion of a side depend on. A group without a checked
// button reports -1, which qMax turns into the first value. Form and table come from the members
// set by formChosen and tableChosen, not from the boxes.
ListChoice ControlEditorWindow::choice() const
{
    ListChoice c;
    c.kind = ControlKind(qMax(0, m_kind->checkedId()));
    c.scope = ListScope(qMax(0, m_scope->checkedId()));
    c.formId = m_formId;
    c.formName = m_formName;
    c.tableCode = m_tableCode;
    return c;
}

// A row outside the list has no item and gives false.
bool ControlEditorWindow::differs(int row) const
{
    const QListWidgetItem* item = m_list->item(row);
    return item && item->data(kDiffersRole).toBool();
}

// --- the list ----------------------------------------------------------------------------

void ControlEditorWindow::loadList()
{
    // A locked or fixed list is kept whatever the pickers say, although m_formId and m_tableCode
    // have already moved on.
    if (m_locked || m_fixed->isChecked())
        return;
    // While a new control is the current row, a reload would throw away the entry being made, so
    // the list stays.
    if (QListWidgetItem* current = m_list->currentItem();
        current && current->data(kCodeRole).toInt() == 0 && current->text() == kNewControl)
        return;
    std::optional<QList<ListedControl>> rows;
    try {
        rows = controlList(m_state.mainDb(), choice());
    } catch (const KdsError& e) {
        m_state.ask().message(QStringLiteral("Ошибка при загрузке списка контролей: ")
                              + e.message());
        return;
    }
    // No value means the list is to be left as it is; an empty list, in contrast, goes on and
    // clears the rows.
    if (!rows)
        return;
    // One flag per row, filled before the list is touched, so the old rows stay visible while the
    // comparison runs.
    QList<bool> flags(rows->size(), false);
    if (m_checkYear->isChecked() && !rows->isEmpty()) {
        ProgressWindow progress(this, QStringLiteral("Проверка расхождений с прошлым годом..."));
        progress.show();
        LastYearComparison comparison(m_state);
        for (qsizetype i = 0; i < rows->size(); ++i) {
            progress.step(rows->at(i).comment, int(i), int(rows->size()));
            try {
                // A listed row supplies the code and the comment, so the sides and the cycle are
                // read here for each row. A record that cannot be read leaves its row unflagged
                // and the loop goes on.
                if (const auto r = readControl(m_state.mainDb(), rows->at(i).code))
                    flags[i] = comparison.differs(r->code, r->lft, r->cycl, r->rght);
            } catch (const KdsError&) {
                flags[i] = false;
            }
        }
    }
    // Without the block, clearing and refilling could run itemChosen in the middle of the rebuild.
    m_list->blockSignals(true);
    m_list->clear();
    for (qsizetype i = 0; i < rows->size(); ++i) {
        auto* item = new QListWidgetItem(rows->at(i).comment, m_list);
        item->setData(kCodeRole, rows->at(i).code);
        item->setData(kDiffersRole, flags.at(i));
    }
    m_list->blockSignals(false);
    if (m_list->count() == 0) {
        // With no rows there is nothing to save, so the fields and the relation are emptied and
        // only adding is offered.
        clearFields();
        setRelation(-1);
        setSaveAdd(false, true);
        return;
    }
    m_list->setCurrentRow(0);
    itemChosen();
}

// Replaces the rows with the caller's without a comparison, so none is flagged. The first row is
// then shown as after loadList; an empty list clears the fields but leaves the relation and the
// buttons as they are.
void ControlEditorWindow::fillList(const QList<ListedControl>& items)
{
    m_list->blockSignals(true);
    m_list->clear();
    for (const ListedControl& c : items) {
        auto* item = new QListWidgetItem(c.comment, m_list);
        item->setData(kCodeRole, c.code);
        item->setData(kDiffersRole, false);
    }
    m_list->blockSignals(false);
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
        itemChosen();
    } else {
        clearFields();
    }
}

// Walks the rows from top to bottom, so the result is in list order, not in the order of
// selection.
QList<QListWidgetItem*> ControlEditorWindow::selectedItems() const
{
    QList<QListWidgetItem*> items;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            items << m_list->item(i);
    return items;
}

QList<int> ControlEditorWindow::listedCodes() const
{
    QList<int> codes;
    for (int i = 0; i < m_list->count(); ++i)
        if (const int code = m_list->item(i)->data(kCodeRole).toInt(); code > 0)
            codes << code;
    return codes;
}

// Both buttons go through enableForLogin with the login's rights, not through setEnabled, so that
// a change of row does not bypass the right to change the structure.
void ControlEditorWindow::setSaveAdd(bool save, bool add)
{
    const LoginRights::Right right = LoginRights::Right::ChangeStructure;
    enableForLogin(button(QStringLiteral("Сохранить")), save, m_state.rights, right);
    enableForLogin(button(QStringLiteral("Добавить")), add, m_state.rights, right);
}

void ControlEditorWindow::clearFields()
{
    // Emptying the fields is not an edit: unblocked, it would set m_modified and start the
    // decipher timers. The comment needs no block, since clear() does not emit textEdited.
    for (QPlainTextEdit* f : {m_left, m_right, m_cycle})
        f->blockSignals(true);
    m_left->clear();
    m_right->clear();
    m_cycle->clear();
    for (QPlainTextEdit* f : {m_left, m_right, m_cycle})
        f->blockSignals(false);
    m_comment->clear();
    hidePane();
}

int ControlEditorWindow::relation() const { return m_relation->checkedId(); }

void ControlEditorWindow::setRelation(int index)
{
    if (index < 0) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment to reach the state with no relation.
        m_relation->setExclusive(false);
        for (QAbstractButton* b : m_relation->buttons())
            b->setChecked(false);
        m_relation->setExclusive(true);
        return;
    }
    m_relation->button(index)->setChecked(true);
}

// The text signals are deliberately left on here: they start the timers, so the pane follows a
// newly shown control, and they set m_modified, which itemChosen clears afterwards.
void ControlEditorWindow::showRecord(const ControlRecord& r)
{
    m_left->setPlainText(r.lft);
    m_right->setPlainText(r.rght);
    m_cycle->setPlainText(r.cycl);
    m_comment->setText(r.commnt);
    setRelation(relationIndex(r.reltion));
}

void ControlEditorWindow::itemChosen()
{
    // Must come before showChosen, which overwrites the fields. When the save was refused, the
    // fields and m_shown keep belonging to the edited row.
    if (!offerToSaveEdits())
        return;
    showChosen();
    const QList<QListWidgetItem*> selected = selectedItems();
    QListWidgetItem* shown = selected.size() == 1 ? selected.first() : m_list->currentItem();
    // A persistent index follows its row when others are inserted or removed. With two or more
    // rows selected the fields belong to none, so the index is left invalid.
    m_shown = shown && selected.size() < 2
                  ? QPersistentModelIndex(m_list->model()->index(m_list->row(shown), 0))
                  : QPersistentModelIndex();
    // Filling the fields has just set the flag through textChanged; edits count from here.
    m_modified = false;
}

bool ControlEditorWindow::offerToSaveEdits()
{
    // The index is invalid after several rows were selected or the list was refilled; there is
    // then no row the edits could be saved to.
    if (!m_modified || !m_shown.isValid())
        return true;
    QListWidgetItem* edited = m_list->item(m_shown.row());
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected == QList<QListWidgetItem*>{edited})
        return true;
    // Cleared before the question and the save, so an itemChosen that runs meanwhile does not ask
    // again.
    m_modified = false;
    if (!m_state.ask().question(QStringLiteral("Сохранить изменения?")))
        return true;
    QListWidgetItem* current = m_list->currentItem();
    // The edited row is chosen again so that saveFields runs with it and not with the newly picked
    // one. Unblocked, the change would load the stored record over the edits.
    m_list->blockSignals(true);
    m_list->setCurrentItem(edited, QItemSelectionModel::ClearAndSelect);
    m_list->blockSignals(false);
    if (!saveFields()) {
        // The edits are still pending and the edited row stays selected, so the next change of row
        // asks again.
        m_modified = true;
        return false;
    }
    // Brings back the selection the user made, using the item pointers taken before the save;
    // saveFields must therefore not delete those rows. NoUpdate moves the current row without
    // disturbing the restored selection.
    m_list->blockSignals(true);
    m_list->clearSelection();
    for (QListWidgetItem* item : selected)
        item->setSelected(true);
    if (current)
        m_list->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    m_list->blockSignals(false);
    return true;
}

void ControlEditorWindow::showChosen()
{
    const QList<QListWidgetItem*> selected = selectedItems();
    // Several rows cannot be shown in one set of fields, so these are emptied and neither saving
    // nor adding is possible.
    if (selected.size() >= 2) {
        clearFields();
        setSaveAdd(false, false);
        return;
    }
    QListWidgetItem* item = selected.isEmpty() ? m_list->currentItem() : selected.first();
    if (!item)
        return;
    const int code = item->data(kCodeRole).toInt();
    if (code == 0) {
        clearFields();
        // Of the rows without a code, only the new control can be filled in and saved; any other
        // text gives empty fields with both buttons off.
        const bool isNew = item->text() == kNewControl;
        setSaveAdd(isNew, isNew);
        return;
    }
    setSaveAdd(true, true);
    try {
        if (const std::optional<ControlRecord> r = readControl(m_state.mainDb(), code))
            showRecord(*r);
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

// --- live decipher -----------------------------------------------------------------------

void ControlEditorWindow::hidePane()
{
    m_pane->clear();
    // Removes the red background that a failed expansion may have left.
    m_pane->setStyleSheet(QString());
    m_pane->hide();
    if (auto* previous = findChild<QTextEdit*>(QStringLiteral("decipherPane_PreviousYear")))
        previous->hide();
}

// Expands the field's text for the current choices and the cycle, then deciphers the reference at
// the caret. Text that the expansion leaves unchanged is deciphered in the field itself; otherwise
// a hidden copy holding the expansion stands in for it.
void ControlEditorWindow::liveDecipher(QPlainTextEdit* field)
{
    const QString typed = field->toPlainText();
    ReferenceDecipherPanel& own = field == m_left ? *m_leftPanel : *m_rightPanel;
    QString expanded;
    try {
        const ListChoice c = choice();
        expanded = expandSide(typed, c.kind, c.formName, c.tableCode, m_cycle->toPlainText());
    } catch (const std::exception& e) {
        // The error goes to the pane and not to a message box, because this runs while an
        // expression is still being typed and is often incomplete.
        m_pane->setPlainText(QStringLiteral("Ошибка: ") + QString::fromUtf8(e.what()));
        m_pane->setStyleSheet(QStringLiteral("QTextEdit { background: rgb(255,224,224); }"));
        m_pane->show();
        return;
    }
    m_pane->setStyleSheet(QString());
    if (expanded.isEmpty() || expanded == typed) {
        own.decipherAtCaret();
        return;
    }
    // The expansion is deciphered at the caret position mapped onto it proportionally.
    QPlainTextEdit shadow;
    shadow.setPlainText(expanded);
    const int caret = field->textCursor().position();
    QTextCursor cursor = shadow.textCursor();
    // Caret 5 in a text of 10 characters with an expansion of 40 becomes 5 * 40 / 10 = 20, and a
    // caret at the end stays at the end. The product is formed in 64 bits so that long texts do
    // not overflow, and an empty text avoids the division by zero.
    cursor.setPosition(typed.isEmpty() ? 0 : int(qint64(caret) * expanded.size() / typed.size()));
    shadow.setTextCursor(cursor);
    // Lives only for this call, like the shadow field it reads; the result remains in the shared
    // pane.
    ReferenceDecipherPanel temporary(&shadow, m_pane);
    temporary.decipherAtCaret();
}

} // namespace kds
