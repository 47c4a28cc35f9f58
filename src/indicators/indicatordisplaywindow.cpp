/*
 * Computes the indicators of one set when the window is built and shows them as a grid with charts
 * below it. The grid and the Word, Excel and PDF outputs are filled from the stored model and
 * values. Moving to another row redraws the row charts. A breakdown is worked out on request and
 * then kept, because the column chooser and the PNG export both draw from it again. Menu,
 * save-button and start-up work goes through one wrapper that shows a KdsError as a message.
 */
#include "indicators/indicatordisplaywindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "indicators/indicatorchart.h"
#include "indicators/indicatoroutput.h"
#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"
#include "office/tabulardocument.h"
#include "shell/programstate.h"
#include "shell/shelltexts.h"
#include "table/resultlistwindow.h"

#include <QChart>
#include <QChartView>
#include <QScrollArea>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kds {

namespace {

// The pair is replaced before the single characters, so "a\r\nb" becomes "a b" with one space
// instead of two.
QString withoutLineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    return text;
}

// The page is created without a parent; the tab widget it is added to takes ownership. extra may
// be null, and then the button row holds only the save button.
QWidget* chartPage(QWidget* view, QWidget* extra, const std::function<void()>& save)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 1);
    auto* buttons = new QHBoxLayout;
    if (extra)
        buttons->addWidget(extra);
    buttons->addStretch();
    auto* png = new QPushButton(QStringLiteral("Сохранить как PNG"));
    // Push buttons in a QDialog are auto-default, so without this Enter could press the save
    // button.
    png->setAutoDefault(false);
    // The page is the context object, so the connection ends when the page is destroyed.
    QObject::connect(png, &QPushButton::clicked, page, save);
    buttons->addWidget(png);
    layout->addLayout(buttons);
    return page;
}

} // namespace

// state is kept by reference and must outlive the window, while the source is copied. A KdsError
// from the computation does not leave the constructor; it is shown and the window still exists.
IndicatorDisplayWindow::IndicatorDisplayWindow(ProgramState& state, const IndicatorSource& source,
                                               const QString& caption, int term, QWidget* parent)
    : QDialog(parent), m_state(state), m_source(source), m_caption(caption), m_term(term)
{
    setWindowTitle(
        shelltext::applicationTitle(state.workingYear, state.configName, state.reportLevel.name)
        + u' ' + caption);
    resize(1100, 780);
    auto* layout = new QVBoxLayout(this);
    // Needs the layout created just above, since the menu bar is attached to layout().
    buildMenu();
    m_setName = indicatorSetName(state.mainDb(), term);
    m_label = new QLabel(m_setName);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    layout->addWidget(m_label);

    m_grid = new QTableWidget;
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setWordWrap(true);

    m_charts = new QTabWidget;
    m_rowChartPanel = new QWidget;
    // A layout constructed with a widget installs itself on it; showRowChart() relies on this when
    // it casts the panel's layout back to a grid.
    new QGridLayout(m_rowChartPanel);
    m_breakdownChart = new QChartView;
    m_breakdownChart->setRenderHint(QPainter::Antialiasing);
    m_breakdownColumn = new QComboBox;
    m_charts->addTab(
        chartPage(m_rowChartPanel, nullptr, [this] { run([this] { SaveChartClick(); }); }),
        QStringLiteral("Строка"));
    // A bar a unit: the chart keeps the height its bars need and scrolls in the tab.
    auto* breakdownScroll = new QScrollArea;
    breakdownScroll->setWidgetResizable(true);
    breakdownScroll->setFrameShape(QFrame::NoFrame);
    breakdownScroll->setWidget(m_breakdownChart);
    m_charts->addTab(chartPage(breakdownScroll, m_breakdownColumn,
                               [this] { run([this] { SaveChartClick(); }); }),
                     QStringLiteral("Разрез"));
    // Tab 1 stays disabled until breakDown() has a breakdown to draw.
    m_charts->setTabEnabled(1, false);

    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(m_grid);
    split->addWidget(m_charts);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // Only the new row matters: moving between cells of one row keeps its charts. Row 0 holds the
    // titles and -1 means no current cell, so neither is drawn.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 1 && row != m_chartRow)
            showRowChart(row);
    });
    // The index is -1 when the box has no current item, and showBreakdownChart() dereferences
    // m_breakdown, so both are checked.
    connect(m_breakdownColumn, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && m_breakdown)
            showBreakdownChart(index);
    });
    // Comes after the connections because compute() selects cell (1, 1), and that change of the
    // current cell is what draws the first row charts.
    run([this] { compute(); });
}

IndicatorDisplayWindow::~IndicatorDisplayWindow() = default;

QString IndicatorDisplayWindow::captionText() const { return m_caption; }

void IndicatorDisplayWindow::buildMenu()
{
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    const auto item = [this](QMenu* menu, const QString& text,
                             void (IndicatorDisplayWindow::*slot)()) {
        // slot is captured by value below because the action fires long after this helper has
        // returned.
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this,
                [this, slot] { run([this, slot] { (this->*slot)(); }); });
    };
    QMenu* print = bar->addMenu(QStringLiteral("Печать"));
    item(print, QStringLiteral("В Word"), &IndicatorDisplayWindow::WordClick);
    item(print, QStringLiteral("В Excel"), &IndicatorDisplayWindow::ExcelClick);
    item(print, QStringLiteral("В PDF"), &IndicatorDisplayWindow::PdfClick);
    QMenu* cut = bar->addMenu(QStringLiteral("Разрезать"));
    item(cut, QStringLiteral("Ячейку"), &IndicatorDisplayWindow::BreakCellClick);
    item(cut, QStringLiteral("Строку"), &IndicatorDisplayWindow::BreakRowClick);
    QAction* exit = bar->addAction(QStringLiteral("Выход"));
    connect(exit, &QAction::triggered, this, &QDialog::reject);
}

// Only KdsError is turned into a message; other exceptions pass through. The public click methods
// do not use this wrapper themselves, so a direct caller receives their KdsError.
void IndicatorDisplayWindow::run(const std::function<void()>& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void IndicatorDisplayWindow::compute()
{
    m_model = readIndicatorGrid(m_state.mainDb(), m_term);
    IndicatorCalculator calculator(m_state, m_source);
    m_values = calculator.compute(m_model);
    fillGrid();
    // Row 0 and column 0 are titles, so a set without at least one further row and column gets no
    // current cell here and no row chart.
    if (m_model.rowCount > 1 && m_model.columnCount > 1)
        m_grid->setCurrentCell(1, 1);
}

void IndicatorDisplayWindow::fillGrid()
{
    const QList<QStringList> table = indicatorTable(m_model, m_values);
    m_grid->setRowCount(m_model.rowCount);
    m_grid->setColumnCount(m_model.columnCount);
    const QColor fixed = palette().color(QPalette::Button);
    for (int r = 0; r < m_model.rowCount; ++r) {
        for (int c = 0; c < m_model.columnCount; ++c) {
            auto* cell = new QTableWidgetItem(table.at(r).at(c));
            if (r == 0 || c == 0) {
                cell->setBackground(fixed);
                // Enabled but not selectable, so title cells are never highlighted as a selection.
                cell->setFlags(Qt::ItemIsEnabled);
            } else {
                cell->setTextAlignment(Qt::AlignCenter);
            }
            m_grid->setItem(r, c, cell);
        }
    }
    // A column without a stored width gets the default; the row heights below work the same way.
    for (int c = 0; c < m_model.columnCount; ++c)
        m_grid->setColumnWidth(c, m_model.widths.value(c, IndicatorGrid::kDefaultWidth));
    for (int r = 0; r < m_model.rowCount; ++r)
        m_grid->setRowHeight(r, m_model.heights.value(r, IndicatorGrid::kDefaultHeight));
}

QString IndicatorDisplayWindow::rowChartTitle(int row) const
{
    return m_setName + QStringLiteral(" - ") + withoutLineBreaks(m_model.rowTitles.value(row));
}

// Starts at column 1, as columnTitles() does, so value i and title i belong to the same grid
// column, i + 1.
QStringList IndicatorDisplayWindow::rowValues(int row) const
{
    QStringList values;
    for (int c = 1; c < m_model.columnCount; ++c)
        values << m_values.cell(row, c);
    return values;
}

QStringList IndicatorDisplayWindow::columnTitles() const
{
    // Drops the corner title: with a columnCount of 4 this gives titles 1 to 3.
    return m_model.columnTitles.mid(1, m_model.columnCount - 1);
}

void IndicatorDisplayWindow::showRowChart(int row)
{
    // Remembered so that the same row is not redrawn and SaveChartClick() can build its charts
    // again.
    m_chartRow = row;
    qDeleteAll(m_rowChartViews); // each view owns its chart
    // The pointers were just deleted, and the list is both handed out by rowChartViews() and
    // tested for emptiness on saving.
    m_rowChartViews.clear();
    auto* layout = static_cast<QGridLayout*>(m_rowChartPanel->layout());
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<std::unique_ptr<QChart>> charts =
        indicatorchart::rowCharts(rowChartTitle(row), columnTitles(), rowValues(row));
    // At most three charts stand side by side: of five, the one with index 4 goes to row 1, column
    // 1. With no charts this is 0, but the loop that divides by it does not run.
    const int across = int(std::min<size_t>(3, charts.size()));
    for (size_t i = 0; i < charts.size(); ++i) {
        // The view takes over the released chart, so deleting the view later deletes the chart
        // too.
        auto* view = new QChartView(charts[i].release());
        view->setRenderHint(QPainter::Antialiasing);
        layout->addWidget(view, int(i) / across, int(i) % across);
        m_rowChartViews << view;
    }
}

void IndicatorDisplayWindow::showBreakdownChart(int columnIndex)
{
    // setChart() hands ownership of the previous chart back to the caller, so it is kept here and
    // deleted once the new one is in place. m_breakdown must hold a value.
    QChart* old = m_breakdownChart->chart();
    m_breakdownChart->setChart(
        indicatorchart::breakdownChart(m_breakdownTitle, *m_breakdown, columnIndex));
    // The scroll area resizes the view to its viewport but not below this minimum, which is what
    // makes a tall chart scroll.
    m_breakdownChart->setMinimumHeight(indicatorchart::breakdownSize(*m_breakdown).height());
    delete old;
}

// A column from 1 up cuts one cell, and -1 cuts the whole row. The breakdown and its label are
// complete before any member changes, so an error in the calculation leaves the earlier breakdown
// and its chart as they were.
void IndicatorDisplayWindow::breakDown(int column)
{
    const int row = m_grid->currentRow();
    if (row < 1)
        throw KdsError(kNoRowChosen);
    // The breakdown runs on a source of its own: program state is never changed, so the
    // working unit, mode, data table and selection are as they were whatever happens.
    IndicatorCalculator calculator(m_state, m_source);
    IndicatorBreakdown breakdown = calculator.breakdown(m_model, m_values, row, column);
    QString label =
        m_setName + QStringLiteral(" - ") + withoutLineBreaks(m_model.rowTitles.value(row));
    if (column >= 1)
        label += QStringLiteral(" - ") + withoutLineBreaks(m_model.columnTitles.value(column));
    m_breakdown = std::move(breakdown);
    m_breakdownTitle = label;
    // Clearing, filling and selecting would each report an index change and redraw the chart; with
    // the signals blocked it is drawn once, below.
    m_breakdownColumn->blockSignals(true);
    m_breakdownColumn->clear();
    m_breakdownColumn->addItems(m_breakdown->columnTitles);
    // A row cut starts on the column under the cursor if it was broken down: with columns 1, 3, 4
    // and the cursor in 3 this is index 1. A column not found gives -1, which becomes 0.
    const int current =
        column >= 1 ? 0 : std::max(0, int(m_breakdown->columns.indexOf(m_grid->currentColumn())));
    m_breakdownColumn->setCurrentIndex(current);
    m_breakdownColumn->blockSignals(false);
    m_breakdownColumn->setVisible(m_breakdown->columns.size() > 1);
    showBreakdownChart(current);
    m_charts->setTabEnabled(1, true);
    m_charts->setCurrentIndex(1);

    // The chart is in place before exec(), which returns only when the list is closed.
    ResultListWindow& list = resultListWindow();
    list.setCaption(windowTitle());
    list.setMessage(label);
    list.fill(m_breakdown->heading(), m_breakdown->listLines());
    list.exec();
}

void IndicatorDisplayWindow::BreakCellClick()
{
    // Refuses the row titles (column 0) and no current cell (-1); the row itself is checked in
    // breakDown().
    if (m_grid->currentColumn() < 1)
        throw KdsError(kNoCellChosen);
    breakDown(m_grid->currentColumn());
}

void IndicatorDisplayWindow::BreakRowClick() { breakDown(-1); }

void IndicatorDisplayWindow::WordClick()
{
    showTabularDocument(indicatorDocument(windowTitle(), m_label->text(), m_model, m_values),
                        windowTitle());
}

void IndicatorDisplayWindow::ExcelClick()
{
    const QString path = newOutputFile(windowTitle(), QStringLiteral("xlsx"));
    indicatorWorkbook(windowTitle(), m_label->text(), m_model, m_values).save(path);
    documentViewer().show(path);
}

void IndicatorDisplayWindow::PdfClick()
{
    // The workbook prints one page wide with the titles on every page.
    const QString path = newOutputFile(windowTitle(), QStringLiteral("xlsx"));
    // The PDF is made from the saved workbook, so the save must come before writePdfBeside().
    indicatorWorkbook(windowTitle(), m_label->text(), m_model, m_values).save(path);
    documentViewer().show(writePdfBeside(path));
}

void IndicatorDisplayWindow::SaveChartClick()
{
    // The tab in front decides which chart is saved.
    const bool breakdown = m_charts->currentIndex() == 1 && m_breakdown;
    if (breakdown ? !m_breakdownChart->chart() : m_rowChartViews.isEmpty())
        return;
    const QString stem = breakdown ? m_breakdownTitle : rowChartTitle(m_chartRow);
    const std::optional<QString> path = m_state.ask().saveFile(
        QStringLiteral("Сохранить как PNG"), newOutputFile(stem, QStringLiteral("png")),
        QStringLiteral("Рисунок PNG (*.png)"));
    // Without a chosen path nothing is written.
    if (!path)
        return;
    QString file = *path;
    // Case is ignored: "a.PNG" stays as it is, "a" becomes "a.png" and "a.jpg" becomes
    // "a.jpg.png".
    if (!file.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        file += QStringLiteral(".png");
    // A chart of its own for the picture, drawn at the picture's size.
    std::unique_ptr<QChart> chart;
    if (breakdown) {
        chart.reset(indicatorchart::breakdownChart(m_breakdownTitle, *m_breakdown,
                                                   std::max(0, m_breakdownColumn->currentIndex())));
        indicatorchart::savePng(chart.get(), file, indicatorchart::breakdownSize(*m_breakdown));
    } else {
        // All charts of the row are built again and passed in one call, with one title and one
        // file name.
        indicatorchart::savePng(indicatorchart::rowCharts(rowChartTitle(m_chartRow), columnTitles(),
                                                          rowValues(m_chartRow)),
                                rowChartTitle(m_chartRow), file);
    }
}

} // namespace kds
