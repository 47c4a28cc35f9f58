#pragma once

#include "table/resultlist.h"

#include <QDialog>

class QAction;
class QLabel;
class QTreeWidget;

namespace kds {

class UserPrompt;

// The list window: the result lists of many operations (control errors, skipped institutions,
// breakdowns, the information presence report) are shown here, and handed on to the word
// processor or the spreadsheet. The shell creates it once; each caller sets the caption and the
// message, empties and fills the list, and shows it modally.
class ResultListWindow : public QDialog {
    Q_OBJECT
public:
    explicit ResultListWindow(UserPrompt& prompt, QWidget* parent = nullptr);
    // Asks through the program's prompt in force at the time.
    explicit ResultListWindow(QWidget* parent = nullptr);

    void setCaption(const QString& caption) { setWindowTitle(caption); }
    void setMessage(const QString& message);
    QString message() const;

    // Empties the columns and the entries.
    void clear();
    // The columns, titled by the tab-separated fields of the heading line.
    void setHeading(const QString& headingLine);
    void addLine(const QString& line, LineSplit split = LineSplit::Fields);
    void addLines(const QStringList& lines, LineSplit split = LineSplit::Fields);
    // clear, setHeading, addLines, and every column as wide as its content.
    void fill(const QString& headingLine, const QStringList& lines,
              LineSplit split = LineSplit::Fields);
    void fitColumns();

    ResultList content() const;
    QTreeWidget* list() const { return m_list; }
    QAction* wordAction() const { return m_word; }
    QAction* excelAction() const { return m_excel; }
    QAction* pdfAction() const { return m_pdf; }
    QAction* exitAction() const { return m_exit; }

    // "Печатать" -> "В Word", "В Excel"; a failure is shown and the list stays as it was.
    void WordClick();
    void ExcelClick();
    void PdfClick();

private:
    UserPrompt& prompt() const;

    UserPrompt* m_prompt = nullptr;
    QLabel* m_message = nullptr;
    QTreeWidget* m_list = nullptr;
    QAction* m_word = nullptr;
    QAction* m_excel = nullptr;
    QAction* m_pdf = nullptr;
    QAction* m_exit = nullptr;
};

// The list window of the run, made on first use with the program's prompt and kept until the
// program ends, as the callers expect one shared window (object name "Form1").
ResultListWindow& resultListWindow();

} // namespace kds
