#pragma once

#include "engine/referencedecipher.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

namespace kds {

// Deciphers the reference under the caret of an edit field into a rich-text panel, and shows
// the previous year's decipher in a second panel beside it when that year describes the
// reference differently.
class ReferenceDecipherPanel {
public:
    // The source is a QLineEdit, QPlainTextEdit or QTextEdit.
    ReferenceDecipherPanel(QWidget* source, QTextEdit* target);
    ReferenceDecipherPanel(const ReferenceDecipherPanel&) = delete;
    ReferenceDecipherPanel& operator=(const ReferenceDecipherPanel&) = delete;

    void setSource(QWidget* source) { m_source = source; }
    QTextEdit* target() const { return m_target; }
    // Found on the window by the target's name + "_PreviousYear", or made there on demand as a
    // child of the target's parent (the window owns it); nullptr while none was needed, or when
    // the target has no parent to hold one.
    QTextEdit* previousYearPanel() const { return m_previous; }

    // Fills the panels from the reference under the source's caret.
    void decipherAtCaret();
    // Shows the decipher of one reference, as decipherAtCaret does for the one it finds.
    void showReference(const QString& reference);

    static void writeDecipher(QTextEdit* panel, const QString& decipher);

    static inline const QColor kErrorBackground{255, 224, 224};
    static inline const QColor kChangedBackground{255, 240, 240};
    static inline const QColor kPreviousYearBackground{240, 240, 255};

private:
    QString sourceText() const;
    int sourceCaret() const;
    QTextEdit* ensurePreviousPanel();
    void setBackground(QTextEdit* panel, const QColor& colour);
    void showAlone(const QString& text, const QColor& background);
    void hideAll();

    QPointer<QWidget> m_source;
    QPointer<QTextEdit> m_target;
    QPointer<QTextEdit> m_previous;
};

} // namespace kds
