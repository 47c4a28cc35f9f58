#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace kds {

// "Формулы с расхождениями": the report of the search for controls that refer to other cells
// than last year.
class ControlDiscrepancyWindow : public QDialog {
    Q_OBJECT
public:
    explicit ControlDiscrepancyWindow(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

private:
    QPlainTextEdit* m_text;
};

} // namespace kds
