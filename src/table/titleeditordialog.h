#pragma once

#include "table/titleedit.h"

#include <QDialog>
#include <QRect>

class QButtonGroup;
class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace kds {

// Draws a title box as the table editor draws it, from the dialog's fields.
class TitlePreview : public QWidget {
    Q_OBJECT
public:
    explicit TitlePreview(QWidget* parent = nullptr) : QWidget(parent) {}
    void setTitle(const TitleRecord& title, const QSize& boxSize);
    QSize boxSize() const { return m_size; }
    QSize sizeHint() const override { return m_size + QSize(2, 2); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TitleRecord m_title;
    QSize m_size;
};

// The title editor: text, font, alignment, direction, indent, the number of text lines of the
// box's row and the width of its column, with a preview of the box. OK hands back the edit;
// "Отказ" or Esc changes nothing.
class TitleEditorDialog : public QDialog {
    Q_OBJECT
public:
    TitleEditorDialog(const TitleRecord& title, const QSize& boxSize, const TitleSizes& sizes,
                      QWidget* parent = nullptr);

    // The fields as they are now: the record with its new code, text and font.
    TitleEdit edit() const;

    QPlainTextEdit* textField() const { return m_text; }
    QFontComboBox* fontField() const { return m_font; }
    QSpinBox* sizeField() const { return m_size; }
    QCheckBox* boldField() const { return m_bold; }
    QCheckBox* italicField() const { return m_italic; }
    QCheckBox* turnedField() const { return m_turned; }
    QSpinBox* indentField() const { return m_indent; }
    QSpinBox* linesField() const { return m_lines; }
    QLineEdit* widthField() const { return m_width; }
    TitlePreview* preview() const { return m_preview; }
    // "Влево", "По центру", "Вправо" / "Вверх", "По центру", "Вниз" as 0, 1, 2.
    void setHorizontal(int index);
    void setVertical(int index);
    int horizontal() const;
    int vertical() const;

private:
    void updatePreview();
    void linesChanged();

    TitleRecord m_record;
    QSize m_boxSize;
    QPlainTextEdit* m_text = nullptr;
    QFontComboBox* m_font = nullptr;
    QSpinBox* m_size = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_italic = nullptr;
    QButtonGroup* m_horizontal = nullptr;
    QButtonGroup* m_vertical = nullptr;
    QCheckBox* m_turned = nullptr;
    QSpinBox* m_indent = nullptr;
    QSpinBox* m_lines = nullptr;
    QLineEdit* m_width = nullptr;
    TitlePreview* m_preview = nullptr;
};

} // namespace kds
