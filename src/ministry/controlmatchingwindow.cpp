#include "ministry/controlmatchingwindow.h"

#include "common/kdserror.h"
#include "common/progresswindow.h"
#include "common/userprompt.h"
#include "controls/formtablepickers.h"
#include "ministry/linksdatabase.h"
#include "ministry/ministrycontrolimporter.h"
#include "shell/programstate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <memory>

namespace kds {

namespace {

// Recognises the mark by the start of the line, as MatchedControl::line() prints it. A line
// without a known mark gives an invalid colour, which showLists takes as a sign to leave the item
// uncoloured.
QColor markColour(const QString& line)
{
    if (line.startsWith(ministry::kDuplicated))
        return QColor(224, 255, 224);
    if (line.startsWith(ministry::kOtherRelation))
        return QColor(255, 255, 192);
    if (line.startsWith(ministry::kDiffering))
        return QColor(255, 224, 224);
    return {};
}

// Item data roles that carry the cycle's position from showLists to CycleDelegate. Both count
// characters in the displayed line, and the length includes the two brackets.
constexpr int kCycleStart = Qt::UserRole;
constexpr int kCycleLength = Qt::UserRole + 1;

// Draws a line with its cycle group in bold.
class CycleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A standard item has one font for its whole text, so the line is cut into the parts before,
    // inside and after the cycle, which are drawn one after another.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const int start = index.data(kCycleStart).toInt();
        const int length = index.data(kCycleLength).toInt();
        // Items without a cycle carry no data under these roles, which reads as 0, and are left to
        // the standard painting.
        if (length <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        // With the text cleared, the style draws only the background and the selection. Otherwise
        // the plain text would show under the three parts.
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        painter->save();
        painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                         : QPalette::Text));
        // The item's own text colour applies only while it is not selected, since a selected row
        // needs the colour that goes with the highlight.
        if (!(o.state & QStyle::State_Selected) && index.data(Qt::ForegroundRole).isValid())
            painter->setPen(index.data(Qt::ForegroundRole).value<QBrush>().color());
        QRect r = o.rect.adjusted(3, 0, -3, 0);
        const QStringList parts = {text.left(start), text.mid(start, length),
                                   text.mid(start + length)};
        for (int i = 0; i < parts.size(); ++i) {
            QFont f = o.font;
            f.setBold(i == 1);
            painter->setFont(f);
            painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, parts[i]);
            // Moves the left edge by the width measured in the font just used. Bold text is
            // usually wider, so measuring with the plain font would make the last part overlap the
            // cycle.
            r.setLeft(r.left() + QFontMetrics(f).horizontalAdvance(parts[i]));
        }
        painter->restore();
    }
};

// Creates one exclusive group of radio buttons and stores them in `buttons`, which must have room
// for as many entries as there are captions. The order of the captions carries meaning, because
// request() turns the index of the checked button into the kind or scope.
QGroupBox* radioGroup(const QString& title, const QStringList& captions, QRadioButton** buttons)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < captions.size(); ++i) {
        buttons[i] = new QRadioButton(captions[i]);
        group->addButton(buttons[i], i);
        layout->addWidget(buttons[i]);
    }
    return box;
}

} // namespace

ControlMatchingWindow::ControlMatchingWindow(ProgramState& state, QWidget* parent)
    : QDialog(parent), m_state(state), m_form(new QComboBox), m_table(new QComboBox),
      m_differing(new QCheckBox(QStringLiteral("Выводить только отличающиеся"))),
      m_summary(new QLabel), m_ours(new QListWidget), m_ministry(new QListWidget)
{
    setWindowTitle(QStringLiteral("Сопоставление контролей"));
    resize(1200, 720);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* pickers = new QFormLayout;
    pickers->addRow(QStringLiteral("Форма:"), m_form);
    pickers->addRow(QStringLiteral("Таблица:"), m_table);
    top->addLayout(pickers, 2);
    top->addWidget(radioGroup(QStringLiteral("Тип контроля"),
                              {QStringLiteral("Внутритабличные"), QStringLiteral("Межтабличные"),
                               QStringLiteral("Межформенные")},
                              m_kinds));
    top->addWidget(radioGroup(
        QStringLiteral("Фильтр"),
        {QStringLiteral("Все"), QStringLiteral("Форма"), QStringLiteral("Таблица")}, m_scopes));
    m_kinds[0]->setChecked(true);
    m_scopes[2]->setChecked(true);
    auto* buttons = new QVBoxLayout;
    const QList<std::pair<QString, void (ControlMatchingWindow::*)()>> commands = {
        {QStringLiteral("Импорт контролей"), &ControlMatchingWindow::ImportClick},
        {QStringLiteral("Сопоставить"), &ControlMatchingWindow::MatchClick},
        {QStringLiteral("Проставить описания для всех контролей"),
         &ControlMatchingWindow::DescribeClick},
        {QStringLiteral("Выгрузить контроли"), &ControlMatchingWindow::ExportClick},
    };
    for (const auto& [caption, command] : commands) {
        auto* b = new QPushButton(caption);
        b->setAutoDefault(false);
        const auto run = command; // a lambda cannot capture a structured binding everywhere
        connect(b, &QPushButton::clicked, this,
                [this, run] { runGuarded([&] { (this->*run)(); }); });
        buttons->addWidget(b);
    }
    buttons->addWidget(m_differing);
    top->addLayout(buttons);
    layout->addLayout(top);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    auto* results = new QGroupBox(QStringLiteral("Результаты сопоставления"));
    auto* lists = new QHBoxLayout(results);
    for (const auto& [caption, list] :
         {std::pair{QStringLiteral("Контроли проекта"), m_ours},
          std::pair{QStringLiteral("Контроли выгрузки минздрава"), m_ministry}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(caption));
        column->addWidget(list, 1);
        lists->addLayout(column);
    }
    layout->addWidget(results, 1);

    for (const controls::PickerForm& form : controls::pickerForms(state.mainDb()))
        m_form->addItem(form.caption(), form.id);
    for (QListWidget* list : {m_ours, m_ministry})
        list->setItemDelegate(new CycleDelegate(list));
    connect(m_form, &QComboBox::currentIndexChanged, this, &ControlMatchingWindow::fillTables);
    connect(m_differing, &QCheckBox::toggled, this, &ControlMatchingWindow::showLists);
    fillTables();
}

// Exceptions must not pass through Qt's signal delivery, so they are caught here. By the time the
// message is shown, unwinding has already closed any progress window the command had open.
// Exceptions of other types are not handled.
void ControlMatchingWindow::runGuarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void ControlMatchingWindow::fillTables()
{
    m_table->clear();
    for (const controls::PickerTable& table :
         controls::pickerTables(m_state.mainDb(), m_form->currentData().toInt()))
        m_table->addItem(table.caption(), table.number);
    if (m_table->count() > 0)
        m_table->setCurrentIndex(0);
}

ministry::MatchRequest ControlMatchingWindow::request() const
{
    ministry::MatchRequest r;
    for (int i = 0; i < 3; ++i) {
        if (m_kinds[i]->isChecked())
            r.kind = i;
        // The cast depends on the captions "Все", "Форма", "Таблица" standing in the same order as
        // All, Form, Table in MatchScope.
        if (m_scopes[i]->isChecked())
            r.scope = ministry::MatchScope(i);
    }
    r.formId = m_form->currentIndex() >= 0 ? m_form->currentData().toInt() : 0;
    // Cuts the name out of the "name - description" caption at the first " - ", so it relies on
    // form names not containing that separator.
    r.formName = m_form->currentText().section(QStringLiteral(" - "), 0, 0);
    r.table = m_table->currentIndex() >= 0 ? m_table->currentData().toString() : QString();
    return r;
}

void ControlMatchingWindow::ImportClick()
{
    const std::optional<QString> file = m_state.ask().openFile(
        QStringLiteral("Выберите файл с контролями минздрава"), m_state.baseDir,
        QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*)"));
    if (!file)
        return;
    std::unique_ptr<LinksDatabase> links;
    if (!LinksDatabase::find(m_state.home, m_state.store(), m_state.workingYear).isEmpty())
        links = std::make_unique<LinksDatabase>(m_state.home, m_state.store(), m_state.workingYear);
    else
        m_state.ask().message(QStringLiteral("Не найден файл Links.mdb (%1 или %2): номера "
                                             "минздрава не будут переведены")
                                  .arg(QDir::toNativeSeparators(
                                           m_state.store().linksFile(m_state.workingYear)),
                                       QDir::toNativeSeparators(m_state.home.linksDatabase())));
    ministry::MinistryImportResult result;
    {
        ProgressWindow progress(this, QStringLiteral("Импорт контролей из файла..."));
        progress.show();
        ministry::MinistryControlImporter importer(m_state.mainDb(),
                                                   links ? links->db() : QSqlDatabase());
        result = importer.importFile(*file, [&](int n, int total) {
            progress.step(QStringLiteral("Импорт строки %1 из %2").arg(n).arg(total), n, total);
        });
    }
    if (!result.skippedMessage().isEmpty())
        m_state.ask().message(result.skippedMessage());
    m_state.ask().message(result.closingMessage());
}

// Uses the same importer class as the import, but with a default-constructed database in place of
// the links, since only stored controls are described.
void ControlMatchingWindow::DescribeClick()
{
    int count = 0;
    {
        ProgressWindow progress(this, QStringLiteral("Обновление описаний контролей..."));
        progress.setWindowTitle(QStringLiteral("Простановка описаний"));
        progress.show();
        ministry::MinistryControlImporter importer(m_state.mainDb(), QSqlDatabase());
        count = importer.writeDescriptions([&](int n, int total) {
            progress.step(QStringLiteral("Обработка записи %1 из %2").arg(n).arg(total), n, total);
        });
    }
    m_state.ask().message(QStringLiteral("Обновлено описаний: %1").arg(count));
}

void ControlMatchingWindow::MatchClick()
{
    {
        ProgressWindow progress(this, QStringLiteral("Сопоставление контролей..."));
        progress.show();
        // Assigned only when matchControls returns. If it throws, the previous result, summary and
        // lists stay as they were.
        m_result = ministry::matchControls(m_state.mainDb(), request());
    }
    m_summary->setText(m_result->summary());
    showLists();
}

// Redraws both lists from m_result. It also runs when the filter box is toggled, which may happen
// before the first match, and then it has nothing to do.
void ControlMatchingWindow::showLists()
{
    if (!m_result)
        return;
    for (const auto& [list, side] :
         {std::pair{m_ours, &m_result->ours}, std::pair{m_ministry, &m_result->ministry}}) {
        list->clear();
        // Where each line's cycle stands: "[" + cycle + "]" after the right side.
        QHash<QString, std::pair<int, int>> cycles;
        // lines() returns sorted texts without their controls, so the cycle positions are
        // collected first and looked up by the whole line. The 3 covers the blanks around the
        // relation and the one before the bracket. For "[ОТЛИЧАЕТСЯ] СТР1 = СТР2 [ГР3..5]" the
        // start is 13 + 4 + 1 + 4 + 3 = 25 and the length 6 + 2 = 8.
        for (const ministry::MatchedControl& c : *side)
            if (!c.cycle.trimmed().isEmpty())
                cycles.insert(
                    c.line(),
                    {int(c.mark.size() + c.left.size() + c.relation.size() + c.right.size()) + 3,
                     int(c.cycle.size()) + 2});
        for (const QString& line : ministry::MatchResult::lines(*side, m_differing->isChecked())) {
            // Constructing the item with the list as parent appends it and gives the list
            // ownership.
            auto* item = new QListWidgetItem(line, list);
            if (const auto it = cycles.constFind(line); it != cycles.constEnd()) {
                item->setData(kCycleStart, it->first);
                item->setData(kCycleLength, it->second);
            }
            if (const QColor c = markColour(line); c.isValid()) {
                item->setBackground(c);
                // The mark colours are light, so the text is fixed to black; a dark theme's light
                // text would be hard to read on them. CycleDelegate picks up the same colour.
                item->setForeground(Qt::black);
            }
        }
    }
}

// Exports by form only: the chosen kind, scope and table play no part.
void ControlMatchingWindow::ExportClick()
{
    const ministry::MatchRequest r = request();
    // Checked before the dialog, so the user is not asked for a file name in vain.
    if (r.formId <= 0) {
        m_state.ask().message(QStringLiteral("Выберите форму"));
        return;
    }
    const std::optional<QString> file = m_state.ask().saveFile(
        QStringLiteral("Выгрузить контроли в файл"),
        QDir(m_state.baseDir)
            .filePath(QStringLiteral("controls_") + r.formName + QStringLiteral(".kds")),
        QStringLiteral("Файлы контролей (*.kds)"));
    if (!file)
        return;
    // If the form has no controls, the export throws before writing and runGuarded shows the
    // reason in place of this message.
    m_state.ask().message(
        ministry::exportMinistryControls(m_state.mainDb(), r.formId, r.formName, *file));
}

} // namespace kds
