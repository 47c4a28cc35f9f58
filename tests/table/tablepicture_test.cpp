/*
 * Draws the table editor off screen and checks the result by pixel colours. TablePicture builds
 * one table with a known layout and two figures, grab renders the canvas into an image, and the
 * canvas's own boxRect and cellRect say where to look in it; inkIn then finds the text inside such
 * a rectangle. A separate test creates a demo region and opens its tables one after another, where
 * the point is that no message appears. The picture checks take image pixels and widget
 * coordinates as the same thing, which holds at a device pixel ratio of 1.
 */
#include "tablefixture.h"

#include "storage/sql.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

// The drawn picture, checked pixel by pixel. With KDS_SCREENSHOT_DIR set the grabs are also
// written there for a look by eye.
class TablePicture : public ::testing::Test {
protected:
    // The database is filled before the window is created, so that setTable finds the titles and
    // figures in place.
    void SetUp() override
    {
        form = f.addForm("Ф30", "Сведения");
        table = f.addHeaderTable(form, "(1000)", 8, 12);
        // Row 15 is the last one, three header rows plus twelve data rows. Its ordinary title is
        // removed first, so that the long text is the only record for that place.
        sql::exec(f.main(), "DELETE FROM titles WHERE \"column\" = 1 AND \"row\" = 15");
        f.addTitle(table, 1, 15, 1, 15, 1, 15, "Длинное название строки", "BR01");
        // Canvas cells are counted from zero behind the two title columns and three header rows,
        // so column 4, row 5 is cell (1, 1), and column 5, row 6 is cell (2, 2).
        f.addFigure(table, 4, 5, 125);
        f.addFigure(table, 5, 6, 42);
        w = std::make_unique<TableEditorWindow>();
        TableChoice choice;
        choice.formId = form;
        choice.tableNumber = "(1000)";
        choice.formCaption = "Ф30 - Сведения";
        choice.tableCaption = "(1000) - Таблица";
        w->setTable(choice);
        w->resize(900, 600);
        w->show();
    }

    QImage grab(const QString& name)
    {
        // Lets pending layout and paint events run, so that the grab shows the finished window.
        QCoreApplication::processEvents();
        // Only the canvas is grabbed, because boxRect and cellRect count from its corner, not from
        // that of the window.
        const QImage image = w->canvas()->grab().toImage();
        const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            image.save(QDir(dir).filePath(name));
        if (!dir.isEmpty())
            w->grab().save(QDir(dir).filePath(QStringLiteral("window-") + name));
        return image;
    }

    // Finds a box by its block and by the column and row of its title, and returns the index that
    // boxRect takes, or -1 if there is no such box.
    int boxIndex(TitleBlock block, int column, int row) const
    {
        const auto& boxes = w->tableLayout().boxes;
        for (int i = 0; i < boxes.size(); ++i)
            if (boxes[i].block == block && boxes[i].title.column == column
                && boxes[i].title.row == row)
                return i;
        return -1;
    }

    // Bounding rectangle of the dark (text) pixels inside a rectangle.
    static QRect inkIn(const QImage& image, const QRect& area)
    {
        // Starts as a null rectangle, and uniting it with the first dark pixel gives just that
        // pixel. Without any text it stays empty, which is why callers check that first. The limit
        // of 128 keeps the highlight out: aqua has a grey value of 167, black text is near 0.
        QRect ink;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    }

    TableFixture f;
    int form = 0;
    int table = 0;
    std::unique_ptr<TableEditorWindow> w;
};

TEST_F(TablePicture, MergedHeaderHasNoGridLinesInside)
{
    const QImage image = grab("table.png");
    const QRect merged = w->canvas()->boxRect(boxIndex(TitleBlock::Header, 3, 1));
    const QRect single = w->canvas()->boxRect(boxIndex(TitleBlock::Header, 3, 3));
    ASSERT_EQ(merged.width(), 3 * 60 + 2);
    // The pixel right behind column 3. In row 3 it is a grid line; in row 1 the same x lies inside
    // the merged box, 60 pixels from its left edge in a width of 182, and must have the fill
    // colour.
    const int gapX = single.right() + 1;
    EXPECT_NE(image.pixel(gapX, single.top() + 1), qRgb(255, 255, 255)) << "a grid line";
    EXPECT_EQ(image.pixel(gapX, merged.top() + 1), qRgb(0, 255, 255))
        << "the merged box, highlighted for the current graph 3, runs across";
    // This pixel and the next one pin down the right edge: the highlight reaches the last pixel of
    // the box and stops there.
    EXPECT_EQ(image.pixel(merged.right(), merged.top() + 1), qRgb(0, 255, 255));
    EXPECT_NE(image.pixel(merged.right() + 1, merged.top() + 1), qRgb(0, 255, 255));
}

TEST_F(TablePicture, TurnedTextReadsAlongTheBoxHeight)
{
    const QImage image = grab("table.png");
    const QRect box = w->canvas()->boxRect(boxIndex(TitleBlock::Corner, 2, 1));
    const QRect ink = inkIn(image, box);
    ASSERT_FALSE(ink.isEmpty());
    // Text written across would be wider than high, so a height of more than twice the width shows
    // that it is turned.
    EXPECT_GT(ink.height(), ink.width() * 2);
    // Centred both ways within a few pixels.
    EXPECT_NEAR(ink.center().y(), box.center().y(), 3);
    EXPECT_NEAR(ink.center().x(), box.center().x(), 4);
}

TEST_F(TablePicture, BottomRightIndentedTextIsCutAtTheRightEdge)
{
    const QImage image = grab("table.png");
    const QRect box = w->canvas()->boxRect(boxIndex(TitleBlock::RowTitles, 1, 15));
    const QRect ink = inkIn(image, box);
    ASSERT_FALSE(ink.isEmpty());
    // Ink is searched only inside the box, so text that touches the last pixel column has been cut
    // there, not ended before it.
    EXPECT_EQ(ink.right(), box.right()) << "the line's end lies beyond the box and is cut";
    EXPECT_GE(ink.bottom(), box.bottom() - 4) << "drawn at the bottom";
}

TEST_F(TablePicture, CurrentCellIsAquaAndFiguresAreCentred)
{
    const QImage image = grab("table.png");
    const QRect current = w->canvas()->cellRect(0, 0);
    // One pixel in from the corner is clear of both the grid line and the centred figure, so the
    // sample shows the plain background.
    EXPECT_EQ(image.pixel(current.left() + 1, current.top() + 1), qRgb(0, 255, 255));
    const QRect other = w->canvas()->cellRect(1, 1);
    EXPECT_EQ(image.pixel(other.left() + 1, other.top() + 1), qRgb(255, 255, 255));
    const QRect ink = inkIn(image, other);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), other.center().x(), 2);
    EXPECT_EQ(qGray(image.pixel(other.right() + 1, other.top() + 1)) < 255, true) << "grid line";
}

} // namespace
} // namespace kds

#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"

#include <QSqlQuery>

namespace kds {
namespace {

// Every table of the demo region opens cleanly with the figures of an institution that has
// some.
TEST(DemoTables, EveryDemoTableOpensWithoutAMessage)
{
    // This test works without TableFixture, so it opens the databases and sets the program state
    // itself. The temporary home is declared first and therefore outlives everything that uses its
    // files.
    test::TempHome tmp;
    const QString base = tmp.base();
    createDemoRegion(tmp.home(), base, 2024, "Демо", {});
    database::open(database::kMain, layout::structureDatabase(base, 2024));
    database::open(database::kData, layout::yearDatabase(base, 2024));
    ScriptedPrompt prompt;
    ProgramState& state = programState();
    state.workingYear = 2024;
    state.mode = "Input";
    state.dataTable = "data";
    state.selection.clear();
    state.networkFlag = false;
    state.prompt = &prompt;
    // Rebuilt only after the structure database is open, since the catalogues are read from it.
    state.catalogues.rebuild(state.mainDb());

    QSqlQuery tables =
        sql::exec(state.mainDb(), "SELECT t.form, t.tablen, t.ident, f.formname FROM tables t "
                                  "JOIN forms f ON f.id = t.form ORDER BY f.ind, t.tablen");
    int opened = 0;
    while (tables.next()) {
        const int ident = tables.value(2).toInt();
        // Picks the institution with the most figure rows for this table, so that the window opens
        // with as much content as the demo data offers.
        state.currentUnit = sql::scalar(state.dataDb(),
                                        "SELECT hospital FROM data WHERE \"table\" = ? GROUP BY "
                                        "hospital ORDER BY count(*) DESC LIMIT 1",
                                        {ident})
                                .toInt();
        TableEditorWindow w;
        TableChoice choice;
        choice.formId = tables.value(0).toInt();
        choice.tableNumber = tables.value(1).toString();
        choice.formCaption = tables.value(3).toString();
        choice.tableCaption = choice.tableNumber;
        w.setTable(choice);
        w.resize(1000, 650);
        w.show();
        EXPECT_TRUE(w.isVisible()) << choice.tableNumber.toStdString();
        // The prompt is not cleared between tables, so one message also fails the checks for the
        // tables after it; the first failure names the table to look at.
        EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join('|').toStdString();
        const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QCoreApplication::processEvents();
            w.grab().save(QDir(dir).filePath(
                QStringLiteral("demo-%1-%2.png").arg(choice.formCaption, QString::number(ident))));
        }
        ++opened;
    }
    // An empty query result would skip the loop and pass without checking anything.
    EXPECT_GT(opened, 0);
    // The prompt is a local object and the state outlives this test, so the pointer is taken back
    // before the prompt goes away. The catalogues go too, as they describe the demo region.
    state.prompt = nullptr;
    state.catalogues.clear();
}

} // namespace
} // namespace kds

namespace kds {
namespace {

TEST_F(TablePicture, CellDecorationsColourTheBackgroundAndMarkTheText)
{
    // The callback gets the zero-based data column and row. Cell (0, 0) is given a background on
    // purpose: it is the current cell, and the last check shows that its highlight wins.
    w->canvas()->cellDecoration = [](int c, int r) {
        CellDecoration look;
        if (c == 1 && r == 1)
            look.mark = QColor(255, 0, 0);
        if (c == 2 && r == 2)
            look.background = QColor(255, 255, 0);
        if (c == 0 && r == 0)
            look.background = QColor(255, 255, 0);
        return look;
    };
    w->canvas()->update();
    const QImage image = grab("decorated.png");
    const QRect marked = w->canvas()->cellRect(1, 1);
    bool red = false;
    for (int y = marked.top(); y <= marked.bottom(); ++y)
        for (int x = marked.left(); x <= marked.right(); ++x) {
            const QColor px = image.pixelColor(x, y);
            // Smoothed letter edges blend the mark colour with the background, so one clearly red
            // pixel anywhere in the cell is enough.
            red = red || (px.red() > 200 && px.green() < 80 && px.blue() < 80);
        }
    EXPECT_TRUE(red) << "the figure 42 in the mark's colour";
    const QRect coloured = w->canvas()->cellRect(2, 2);
    EXPECT_EQ(image.pixel(coloured.left() + 1, coloured.top() + 1), qRgb(255, 255, 0));
    const QRect current = w->canvas()->cellRect(0, 0);
    EXPECT_EQ(image.pixel(current.left() + 1, current.top() + 1), qRgb(0, 255, 255))
        << "the current cell stays aqua";
}

} // namespace
} // namespace kds
