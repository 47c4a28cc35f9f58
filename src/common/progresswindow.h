#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kds {

// The progress window "Выполнение операции...": a line of text and a gauge, shown while a long
// operation runs on the window thread. Every change lets queued window messages run so that
// the window and its opener keep painting.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ProgressWindow(QWidget* parent = nullptr, const QString& text = {});

    void setText(const QString& text);
    // n of total steps done; total 0 shows a busy gauge.
    void setProgress(int n, int total);
    // Text and gauge in one step, e.g. "Обработка таблицы: ... (n из total)".
    void step(const QString& text, int n, int total);
    QString text() const;
    int value() const;

private:
    void pump();

    QLabel* m_label;
    QProgressBar* m_bar;
};

} // namespace kds
