/*
 * Shows a list of results in a window with a message line, a list of columns and a menu for
 * sending the content to Word or Excel. Headings are split at tabs and lines by splitListLine;
 * content() reads the texts back from the widgets, so an export holds what the window holds at
 * that moment. fill() does the whole sequence of clearing, heading, lines and column widths, while
 * the separate methods let a caller add lines step by step and call fitColumns() last.
 */
#include "table/Unit1.h"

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

// Only the address is kept, so the prompt must outlive the window.
TForm1::TForm1(UserPrompt& prompt, QWidget* parent) : TForm1(parent) { m_prompt = &prompt; }

TForm1::TForm1(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Система формирования и контроля статистических отчетных форм"));
    resize(700, 450);

    auto* menu = new QMenuBar(this);
    QMenu* print = menu->addMenu(QStringLiteral("Печатать"));
    m_word = print->addAction(QStringLiteral("В Word"));
    m_excel = print->addAction(QStringLiteral("В Excel"));
    m_exit = menu->addAction(QStringLiteral("Выход"));
    connect(m_word, &QAction::triggered, this, &TForm1::WordClick);
    connect(m_excel, &QAction::triggered, this, &TForm1::ExcelClick);
    connect(m_exit, &QAction::triggered, this, &QDialog::accept);

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setMargin(4);
    m_message->setAutoFillBackground(true);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::Window, QColor(0, 255, 255)); // aqua
    m_message->setPalette(palette);

    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without this the last column would fill the remaining width instead of keeping the one
    // fitColumns() gives it.
    m_list->header()->setStretchLastSection(false);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_message);
    layout->addWidget(m_list, 1);
    setObjectName(QStringLiteral("Form1"));
}

void TForm1::setMessage(const QString& message) { m_message->setText(message); }
QString TForm1::message() const { return m_message->text(); }

void TForm1::clear()
{
    // QTreeWidget::clear() removes the lines but keeps the header, hence the two resets that
    // follow.
    m_list->clear();
    m_list->setColumnCount(0);
    m_list->setHeaderLabels({});
}

void TForm1::setHeading(const QString& headingLine)
{
    // The number of headings sets the number of columns: two tabs give three columns, and an empty
    // line still gives one.
    const QStringList titles = headingLine.split(QLatin1Char('\t'));
    m_list->setColumnCount(int(titles.size()));
    m_list->setHeaderLabels(titles);
}

void TForm1::addLine(const QString& line, LineSplit split)
{
    // Passing the list as parent appends the item and hands over its ownership.
    auto* item = new QTreeWidgetItem(m_list);
    const QStringList fields = splitListLine(line, split);
    for (qsizetype i = 0; i < fields.size(); ++i)
        item->setText(int(i), fields.at(i));
}

void TForm1::addLines(const QStringList& lines, LineSplit split)
{
    for (const QString& line : lines)
        addLine(line, split);
}

void TForm1::fill(const QString& headingLine, const QStringList& lines, LineSplit split)
{
    clear();
    setHeading(headingLine);
    addLines(lines, split);
    fitColumns();
}

void TForm1::fitColumns()
{
    for (int c = 0; c < m_list->columnCount(); ++c)
        m_list->resizeColumnToContents(c);
}

ResultList TForm1::content() const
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
        // Runs over the item's own columns, so a line with fewer or more fields than there are
        // headings is exported with the fields it has.
        for (int c = 0; c < item->columnCount(); ++c)
            fields << item->text(c);
        list.lines << fields;
    }
    return list;
}

// The program state is asked at each call, and only when no prompt was given to the constructor.
UserPrompt& TForm1::prompt() const { return m_prompt ? *m_prompt : programState().ask(); }

void TForm1::WordClick()
{
    // Qt calls this as a slot, and exceptions must not pass through its signal delivery, so the
    // failure ends here as a message.
    try {
        showResultListDocument(content());
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

void TForm1::ExcelClick()
{
    try {
        showResultListWorkbook(content());
    } catch (const KdsError& e) {
        prompt().message(e.message());
    }
}

// All callers share one window, so what an earlier caller put in stays until clear() or fill() is
// called.
TForm1& resultListWindow()
{
    // Not owned by anything: the window lives to the end of the run.
    static QPointer<TForm1> window;
    // QPointer turns null when the window is deleted, and the next call then makes a new one
    // instead of returning a dangling reference.
    if (!window)
        window = new TForm1();
    return *window;
}

} // namespace kds
