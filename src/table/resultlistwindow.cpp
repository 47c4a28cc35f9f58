/*
 * Shows a result list under a coloured message line and hands it to the output functions from the
 * menu. Callers set caption and message, then use fill, or clear, setHeading and addLine in that
 * order. The widgets themselves hold the data: content reads caption, message, titles and entries
 * back from them, and the menu handlers export that snapshot. A KdsError raised on the way is
 * shown through the prompt, and the window stays open.
 */
#include "table/resultlistwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kds {

ResultListWindow::ResultListWindow(UserPrompt& prompt, QWidget* parent) : ResultListWindow(parent)
{
    // The prompt is kept as a pointer, so it must outlive the window. With the other constructor
    // it stays null and prompt() falls back to the program's.
    m_prompt = &prompt;
}

ResultListWindow::ResultListWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Система формирования и контроля статистических отчетных форм"));
    resize(700, 450);

    auto* menu = new QMenuBar(this);
    QMenu* print = menu->addMenu(QStringLiteral("Печатать"));
    m_word = print->addAction(QStringLiteral("В Word"));
    m_excel = print->addAction(QStringLiteral("В Excel"));
    m_pdf = print->addAction(QStringLiteral("В PDF"));
    m_exit = menu->addAction(QStringLiteral("Выход"));
    connect(m_word, &QAction::triggered, this, &ResultListWindow::WordClick);
    connect(m_excel, &QAction::triggered, this, &ResultListWindow::ExcelClick);
    connect(m_pdf, &QAction::triggered, this, &ResultListWindow::PdfClick);
    // Leaving by the menu closes the dialog with the Accepted result.
    connect(m_exit, &QAction::triggered, this, &QDialog::accept);

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setMargin(4);
    // A label does not paint its own background by default; without this the palette colour set
    // below would not show.
    m_message->setAutoFillBackground(true);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 255)); // aqua
    m_message->setPalette(palette);

    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Otherwise the last column would be stretched to the window's edge and not keep the width
    // fitColumns gives it.
    m_list->header()->setStretchLastSection(false);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_message);
    layout->addWidget(m_list, 1);
    setObjectName(QStringLiteral("Form1"));
}

void ResultListWindow::setMessage(const QString& message) { m_message->setText(message); }
QString ResultListWindow::message() const { return m_message->text(); }

void ResultListWindow::clear()
{
    m_list->clear();
    m_list->setColumnCount(0);
    m_list->setHeaderLabels({});
}

void ResultListWindow::setHeading(const QString& headingLine)
{
    // An empty heading line still gives one column, with an empty title, because split returns one
    // empty field.
    const QStringList titles = headingLine.split(QLatin1Char('\t'));
    m_list->setColumnCount(int(titles.size()));
    m_list->setHeaderLabels(titles);
}

void ResultListWindow::addLine(const QString& line, LineSplit split)
{
    // Constructing the item with the tree as parent appends it and gives the tree ownership.
    auto* item = new QTreeWidgetItem(m_list);
    const QStringList fields = splitListLine(line, split);
    for (qsizetype i = 0; i < fields.size(); ++i)
        item->setText(int(i), fields.at(i));
}

void ResultListWindow::addLines(const QStringList& lines, LineSplit split)
{
    for (const QString& line : lines)
        addLine(line, split);
}

void ResultListWindow::fill(const QString& headingLine, const QStringList& lines, LineSplit split)
{
    clear();
    setHeading(headingLine);
    addLines(lines, split);
    // Must come last, since widths are measured from the titles and entries present at that
    // moment.
    fitColumns();
}

void ResultListWindow::fitColumns()
{
    for (int c = 0; c < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
}

ResultList ResultListWindow::content() const
{
    ResultList list;
    list.caption = windowTitle();
    list.message = message();
    const QTreeWidgetItem* header = m_list->headerItem();
    for (int c = 0; c < m_list->columnCount(); ++c)
        list.headings << header->text(c);
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = m_list->topLevelItem(r);
        QStringList fields;
        // Counts the item's own columns and not the header's, so a line shorter or longer than the
        // heading is exported with just the fields it was given.
        for (int c = 0; c < item->columnCount(); ++c)
            fields << item->text(c);
        list.lines << fields;
    }
    return list;
}

// The program's prompt is looked up at each call, so a prompt replaced after the window was made
// is still respected.
UserPrompt& ResultListWindow::prompt() const { return m_prompt ? *m_prompt : programState().ask(); }

void ResultListWindow::WordClick()
{
    // The export works on a copy of the content, so a failure leaves the list untouched.
    try {
        showResultListDocument(content());
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

void ResultListWindow::ExcelClick()
{
    try {
        showResultListWorkbook(content());
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

void ResultListWindow::PdfClick()
{
    try {
        showResultListPdf(content());
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

ResultListWindow& resultListWindow()
{
    // Not owned by anything: the window lives to the end of the run.
    static QPointer<ResultListWindow> window;
    // The QPointer turns null if the window gets deleted, and the next call then makes a new one
    // instead of returning a dangling reference.
    if (!window)
        window = new ResultListWindow();
    return *window;
}

} // namespace kds
