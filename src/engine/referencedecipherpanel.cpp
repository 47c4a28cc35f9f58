/*
 * Turns the reference under a field's caret into one or two styled text panels. Control runs from
 * decipherAtCaret, which reads text and caret from the source, to showReference, which chooses
 * between hiding the panels, showing one, or setting the current and previous year side by side.
 * showAlone hides the second panel as it fills the first, so a side-by-side view has to be
 * completed after it. The widgets are held as QPointers, so a destroyed one reads as null.
 */
#include "engine/referencedecipherpanel.h"

#include "shell/programstate.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kds {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);

QString previousPanelName(const QTextEdit* target)
{
    return target->objectName() + QStringLiteral("_PreviousYear");
}

// The box layout that holds the widget directly, and its index there.
QBoxLayout* holdingLayout(QLayout* layout, QWidget* widget, int* index)
{
    // Widget and spacer items have no layout of their own, so this test also ends the recursion at
    // them.
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            *index = i;
            // A layout of another kind, such as a grid, fails the cast and gives null; the caller
            // then has no box in which to place a shared row.
            return qobject_cast<QBoxLayout*>(layout);
        }
        if (QBoxLayout* inner = holdingLayout(item->layout(), widget, index))
            return inner;
    }
    return nullptr;
}

} // namespace

ReferenceDecipherPanel::ReferenceDecipherPanel(QWidget* source, QTextEdit* target)
    : m_source(source), m_target(target)
{
    // A null target is accepted here. The search covers the whole window, so a panel already
    // there, including one made through another object for the same target, is reused instead of
    // being created twice.
    if (QWidget* window = target ? target->window() : nullptr)
        m_previous = window->findChild<QTextEdit*>(previousPanelName(target));
}

// A null source or a widget of another class fails all three casts and gives an empty text;
// sourceCaret then gives 0.
QString ReferenceDecipherPanel::sourceText() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_source))
        return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_source))
        return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(m_source))
        return rich->toPlainText();
    return {};
}

// The position can index the string from sourceText: in the multi-line editors a paragraph break
// counts as one position in the document and as one newline in the plain text.
int ReferenceDecipherPanel::sourceCaret() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_source))
        return line->cursorPosition();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_source))
        return plain->textCursor().position();
    if (auto* rich = qobject_cast<QTextEdit*>(m_source))
        return rich->textCursor().position();
    return 0;
}

QTextEdit* ReferenceDecipherPanel::ensurePreviousPanel()
{
    if (m_previous || !m_target || !m_target->parentWidget())
        return m_previous;
    QWidget* parent = m_target->parentWidget();
    auto* panel = new QTextEdit(parent);
    panel->setObjectName(previousPanelName(m_target));
    panel->setReadOnly(true);
    panel->setFrameShape(m_target->frameShape());
    panel->setVerticalScrollBarPolicy(m_target->verticalScrollBarPolicy());
    panel->setHorizontalScrollBarPolicy(m_target->horizontalScrollBarPolicy());
    setBackground(panel, kPreviousYearBackground);
    panel->hide();
    int index = 0;
    if (QBoxLayout* box = holdingLayout(parent->layout(), m_target, &index)) {
        // Target and panel share one row of the layout, half and half when both show.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        // The target leaves its box before it joins the row, and the row goes in at the index the
        // target had, so the neighbours keep their order.
        box->removeWidget(m_target);
        row->addWidget(m_target, 1);
        row->addWidget(panel, 1);
        box->insertLayout(index, row, box->stretch(index));
    } else {
        panel->setGeometry(m_target->geometry());
    }
    m_previous = panel;
    return m_previous;
}

void ReferenceDecipherPanel::setBackground(QTextEdit* panel, const QColor& colour)
{
    QPalette palette = panel->palette();
    // An invalid colour selects the base of the default palette, which removes a tint left by an
    // earlier call.
    palette.setColor(QPalette::Base, colour.isValid() ? colour : QPalette().color(QPalette::Base));
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

void ReferenceDecipherPanel::writeDecipher(QTextEdit* panel, const QString& decipher)
{
    panel->clear();
    QTextCursor cursor(panel->document());
    const QColor text = panel->palette().color(QPalette::WindowText);
    for (const DecipherRun& run : ReferenceDecipher::runs(decipher)) {
        QTextCharFormat format;
        format.setFontWeight(run.bold() ? QFont::Bold : QFont::Normal);
        switch (run.style) {
        case DecipherRun::Style::Label:
            format.setForeground(kNavy);
            break;
        case DecipherRun::Style::PreviousYearHeading:
            format.setForeground(kMaroon);
            break;
        default:
            format.setForeground(text);
        }
        // Each CR LF becomes a paragraph break in front of the next piece. "a\r\n\r\nb" splits
        // into "a", "" and "b", so two blocks are inserted and the middle one stays blank. A run
        // without a break continues the current paragraph, which lets a label and its text share a
        // line.
        const QStringList lines = QString(run.text).split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(lines.at(i), format);
        }
    }
}

void ReferenceDecipherPanel::hideAll()
{
    if (m_target) {
        m_target->clear();
        m_target->hide();
    }
    if (m_previous)
        m_previous->hide();
}

void ReferenceDecipherPanel::showAlone(const QString& text, const QColor& background)
{
    if (m_previous)
        m_previous->hide();
    setBackground(m_target, background);
    writeDecipher(m_target, text);
    m_target->show();
}

void ReferenceDecipherPanel::decipherAtCaret()
{
    if (!m_target)
        return;
    const std::optional<ReferenceSpan> span =
        ReferenceDecipher::referenceAt(sourceText(), sourceCaret());
    // With no reference at the caret the panels disappear, so they don't keep describing the one
    // visited before.
    if (!span) {
        hideAll();
        return;
    }
    showReference(span->text);
}

void ReferenceDecipherPanel::showReference(const QString& reference)
{
    const ReferenceDecipher highlight(programState());
    const DecipherComparison cmp = highlight.compareWithPreviousYear(reference);
    // An error is tested first, because it replaces the decipher whatever the other fields hold.
    if (!cmp.error.isEmpty()) {
        showAlone(cmp.error, kErrorBackground);
        return;
    }
    if (cmp.current.trimmed().isEmpty()) {
        hideAll();
        return;
    }
    // A previous text that is empty or says the reference was not found offers nothing to compare,
    // so the current text is then shown alone and untinted even if the years differ.
    const bool sideBySide = cmp.differ && !cmp.previous.isEmpty()
                            && !cmp.previous.contains(QStringLiteral("не найдена"));
    if (!sideBySide) {
        showAlone(cmp.current, QColor());
        return;
    }
    if (QTextEdit* previous = ensurePreviousPanel()) {
        // showAlone hides the previous panel, so that panel can be filled and shown only after
        // this call.
        showAlone(cmp.current, kChangedBackground);
        writeDecipher(previous, cmp.previous);
        previous->show();
        return;
    }
    // With no second panel available, both years go into the target: the current text, a blank
    // line, the heading, then the previous text.
    showAlone(cmp.current + QStringLiteral("\r\n\r\n") + ReferenceDecipher::kPreviousYearHeading
                  + QStringLiteral("\r\n") + cmp.previous,
              kChangedBackground);
}

} // namespace kds
