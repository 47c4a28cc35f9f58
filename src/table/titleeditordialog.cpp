/*
 * Builds the title editor's form from a title record and turns the fields back into a TitleEdit.
 * The constructor fills the fields from the record, its parsed layout code and the stored sizes,
 * and connects them only afterwards. From then on a change of text, font, style, alignment or
 * indent runs updatePreview, and a change of the line count runs linesChanged, which also resizes
 * the preview. Both take the title from edit(), so the preview shows the same record the caller
 * gets. Nothing is stored here.
 */
#include "table/titleeditordialog.h"

#include "common/textutil.h"
#include "table/titlepainter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kds {

namespace {

// The positions are the button ids of the radio groups, so both arrays must keep the order of the
// captions given to radioGroup.
const char kHorizontalCodes[] = {'L', 'C', 'R'};
const char kVerticalCodes[] = {'T', 'C', 'B'};

// An unknown letter gives 1, which is 'C' in both arrays, so a title with an odd code opens as
// centred and edit() then writes 'C' for it.
int codeIndex(const char (&codes)[3], QChar c)
{
    for (int i = 0; i < 3; ++i)
        if (c == QLatin1Char(codes[i]))
            return i;
    return 1;
}

// Each button's id is its caption's position, which setHorizontal, setVertical and edit() rely on.
// The group belongs to `parent`, the buttons to `box`.
QButtonGroup* radioGroup(QWidget* parent, QGroupBox* box, const QStringList& captions)
{
    auto* group = new QButtonGroup(parent);
    auto* layout = new QHBoxLayout(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions.at(i), box);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    return group;
}

} // namespace

void TitlePreview::setTitle(const TitleRecord& title, const QSize& boxSize)
{
    m_title = title;
    m_size = boxSize;
    // Two pixels more than the box in each direction leave room for a frame one pixel wide.
    setFixedSize(boxSize + QSize(2, 2));
    // An unchanged size causes no repaint by itself, so a new text or font needs this call.
    update();
}

void TitlePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The grey stays visible only as the frame, since paintTitle fills the box inside it with
    // white.
    painter.fillRect(rect(), QColor(128, 128, 128));
    TitleBox box;
    box.title = m_title;
    // The text is laid out from the size alone; the offset of (1, 1) comes in only when painting.
    box.rect = QRect(QPoint(0, 0), m_size);
    paintTitle(painter, renderTitle(box), QRect(QPoint(1, 1), m_size), Qt::white);
}

TitleEditorDialog::TitleEditorDialog(const TitleRecord& title, const QSize& boxSize,
                                     const TitleSizes& sizes, QWidget* parent)
    : QDialog(parent), m_record(title), m_boxSize(boxSize)
{
    setWindowTitle(QStringLiteral("Заголовок"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_text = new QPlainTextEdit(title.text, this);
    m_text->setTabChangesFocus(true);
    form->addRow(QStringLiteral("Текст"), m_text);
    m_font = new QFontComboBox(this);
    m_font->setCurrentFont(QFont(title.fontName));
    // A face this computer lacks is still the title's own: keep its name.
    if (m_font->currentText() != title.fontName && !title.fontName.isEmpty())
        m_font->setEditText(title.fontName);
    form->addRow(QStringLiteral("Шрифт"), m_font);
    m_size = new QSpinBox(this);
    m_size->setRange(1, 72);
    // The range limits the value too: a stored size of 0 opens as 1 and one of 90 as 72, and
    // edit() returns the limited size.
    m_size->setValue(qMax(1, title.fontSize));
    form->addRow(QStringLiteral("Размер"), m_size);
    auto* styles = new QHBoxLayout;
    m_bold = new QCheckBox(QStringLiteral("Жирный"), this);
    m_bold->setChecked(title.bold);
    m_italic = new QCheckBox(QStringLiteral("Наклонный"), this);
    m_italic->setChecked(title.italic);
    m_turned = new QCheckBox(QStringLiteral("Вертикальный"), this);
    // One parse of the code feeds the direction box, both alignment groups and the indent field.
    const TitleTextCode code = TitleTextCode::parse(title.tchars);
    m_turned->setChecked(code.turned);
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    styles->addWidget(m_turned);
    form->addRow(styles);
    auto* horizontalBox = new QGroupBox(QStringLiteral("Выравнивание по горизонтали"), this);
    m_horizontal = radioGroup(
        this, horizontalBox,
        {QStringLiteral("Влево"), QStringLiteral("По центру"), QStringLiteral("Вправо")});
    setHorizontal(codeIndex(kHorizontalCodes, code.horizontal));
    form->addRow(horizontalBox);
    auto* verticalBox = new QGroupBox(QStringLiteral("Выравнивание по вертикали"), this);
    m_vertical =
        radioGroup(this, verticalBox,
                   {QStringLiteral("Вверх"), QStringLiteral("По центру"), QStringLiteral("Вниз")});
    setVertical(codeIndex(kVerticalCodes, code.vertical));
    form->addRow(verticalBox);
    m_indent = new QSpinBox(this);
    m_indent->setRange(0, 9);
    m_indent->setValue(code.indentSteps);
    form->addRow(QStringLiteral("Сдвиг"), m_indent);
    m_lines = new QSpinBox(this);
    m_lines->setRange(0, 99);
    // Without a stored row height the height of the box stands in. A stored 38.25 at size 10 shows
    // as 3 lines.
    const double rowHeight = sizes.rowHeight.value_or(boxSize.height());
    m_lines->setValue(titleTextLines(rowHeight, m_size->value()));
    form->addRow(QStringLiteral("Число строк текста"), m_lines);
    m_width = new QLineEdit(this);
    // With no stored width the field stays empty, which storeTitleEdit does not take for a number,
    // so the column is left alone.
    if (sizes.columnWidth)
        m_width->setText(formatNumber(*sizes.columnWidth));
    form->addRow(QStringLiteral("Ширина столбца"), m_width);
    layout->addLayout(form);

    m_preview = new TitlePreview(this);
    auto* scroll = new QScrollArea(this);
    // The scroll area takes ownership of the preview and leaves it at its fixed size, so a box
    // larger than the view can be scrolled.
    scroll->setWidget(m_preview);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setMinimumHeight(180);
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отказ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The preview must exist and have its size before the connections below, because updatePreview
    // uses it and keeps the size it finds. The width field gets no connection: the preview stays
    // as wide as the box was on opening.
    m_preview->setTitle(edit().title, boxSize);
    connect(m_text, &QPlainTextEdit::textChanged, this, &TitleEditorDialog::updatePreview);
    connect(m_font, &QFontComboBox::currentTextChanged, this, &TitleEditorDialog::updatePreview);
    for (QSpinBox* box : {m_size, m_indent})
        connect(box, &QSpinBox::valueChanged, this, &TitleEditorDialog::updatePreview);
    for (QCheckBox* box : {m_bold, m_italic, m_turned})
        connect(box, &QCheckBox::toggled, this, &TitleEditorDialog::updatePreview);
    // A change of choice toggles two buttons, one off and one on, so updatePreview runs twice; it
    // only sets the preview anew.
    for (QButtonGroup* group : {m_horizontal, m_vertical})
        connect(group, &QButtonGroup::idToggled, this, &TitleEditorDialog::updatePreview);
    connect(m_lines, &QSpinBox::valueChanged, this, &TitleEditorDialog::linesChanged);
    resize(560, 680);
}

// Indexes outside 0 ... 2 go to the nearest end, so -1 selects "Влево" and 5 "Вправо".
void TitleEditorDialog::setHorizontal(int index)
{
    if (QAbstractButton* b = m_horizontal->button(qBound(0, index, 2)))
        b->setChecked(true);
}

void TitleEditorDialog::setVertical(int index)
{
    if (QAbstractButton* b = m_vertical->button(qBound(0, index, 2)))
        b->setChecked(true);
}

// checkedId() is -1 when no button is checked; 0 keeps the array lookups in edit() within bounds.
int TitleEditorDialog::horizontal() const { return qMax(0, m_horizontal->checkedId()); }
int TitleEditorDialog::vertical() const { return qMax(0, m_vertical->checkedId()); }

TitleEdit TitleEditorDialog::edit() const
{
    TitleEdit e;
    // Starting from the original record keeps its column and row, by which storeTitleEdit finds
    // the title.
    e.title = m_record;
    e.title.text = m_text->toPlainText();
    e.title.fontName = m_font->currentText();
    e.title.fontSize = m_size->value();
    e.title.bold = m_bold->isChecked();
    e.title.italic = m_italic->isChecked();
    // The vertical letter comes first: centred vertically, right-aligned, turned and an indent of
    // 2 give "CR12".
    e.title.tchars = titleLayoutCode(QLatin1Char(kVerticalCodes[vertical()]),
                                     QLatin1Char(kHorizontalCodes[horizontal()]),
                                     m_turned->isChecked(), m_indent->value());
    e.textLines = m_lines->value();
    e.columnWidth = m_width->text();
    return e;
}

// Passing the preview's own size back keeps a height set by linesChanged while other fields are
// edited.
void TitleEditorDialog::updatePreview() { m_preview->setTitle(edit().title, m_preview->boxSize()); }

void TitleEditorDialog::linesChanged()
{
    // That many lines of the height of the digit "9" in the title's font.
    const QFontMetrics fm(titleFont(edit().title));
    const int lines = m_lines->value();
    // The preview's height is in pixels of the font's line height: 3 lines of 16 pixels make 48.
    // The stored height is worked out separately, by titleRowHeight. With 0 lines the box returns
    // to the height it opened with.
    const int height = lines > 0 ? lines * fm.height() : m_boxSize.height();
    m_preview->setTitle(edit().title, QSize(m_boxSize.width(), height));
}

} // namespace kds
