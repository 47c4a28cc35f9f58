/*
 * Checks how a stored table layout becomes pixel sizes, column edges and title boxes. The first
 * two tests do plain arithmetic on TableLayout; the others write a small table through
 * TableFixture, load it with loadTableLayout and compare the boxes, or use failureOf to compare
 * the message of a failed load. One pixel of grid line separates neighbouring columns and rows,
 * which explains the odd pixels in the expected rectangles.
 */
#include "tablefixture.h"

#include "common/kdserror.h"
#include "storage/sql.h"
#include "table/tablelayout.h"

#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

// An empty result means the load succeeded, so comparing with an expected message also catches a
// failure that was not raised. Exceptions other than KdsError pass through and fail the test.
QString failureOf(const TableFixture& f, int formId, const QString& tablen)
{
    try {
        loadTableLayout(f.main(), formId, tablen);
    } catch (const KdsError& e) {
        return e.message();
    }
    return QString();
}

TEST(TableLayout, StoredSizesBecomeFourThirdsInPixels)
{
    EXPECT_EQ(TableLayout::toPixels(45), 60);
    EXPECT_EQ(TableLayout::toPixels(10), 13); // 13.33
    EXPECT_EQ(TableLayout::toPixels(11), 15); // 14.67
    EXPECT_EQ(TableLayout::toPixels(0), 0);
}

TEST(TableLayout, EdgesCountOnePixelOfGridLinePerColumn)
{
    TableLayout layout;
    layout.widths = {0, 10, 20, 30};
    EXPECT_EQ(layout.left(0), 1);
    EXPECT_EQ(layout.left(1), 12);
    // left(n) is the edge behind column n, where column n + 1 starts: one leading line, then each
    // width plus its own line, 1 + 11 + 21 + 31 = 64.
    EXPECT_EQ(layout.left(3), 1 + 11 + 21 + 31);
    EXPECT_EQ(layout.spanWidth(1, 3), 60 + 2);
}

TEST(TableLayout, MergedHeaderIsOneBoxAsWideAsItsColumnsAndTheirLines)
{
    TableFixture f;
    const int form = f.addForm("Ф30");
    const int t = f.addHeaderTable(form, "(1000)", 5, 2);
    const TableLayout layout = loadTableLayout(f.main(), form, "(1000)");

    QList<TitleBox> merged;
    for (const TitleBox& box : layout.boxes)
        if (box.block == TitleBlock::Header && box.title.row == 1 && box.title.unionEc == 5)
            merged << box;
    ASSERT_EQ(merged.size(), 1) << "drawn once however many records cover it";
    EXPECT_EQ(merged[0].title.column, 3) << "by its left-most record";
    // x is 0 because header boxes are measured from the end of the title columns. The width 182 is
    // three columns of 60 plus the two lines between them.
    EXPECT_EQ(merged[0].rect, QRect(0, 1, 3 * 60 + 2, 20));
    EXPECT_EQ(merged[0].spanFirst, 3);
    EXPECT_EQ(merged[0].spanLast, 5);
    EXPECT_EQ(merged[0].title.regionKey(), "R1C3:R1C5");
    EXPECT_TRUE(layout.drawnRegions.contains("R1C3:R1C5"));
    EXPECT_EQ(merged[0].title.text, "Всего: в том числе") << "code 3 is shown as a colon";
    (void)t;
}

TEST(TableLayout, BoxesArePlacedRelativeToTheirBlock)
{
    TableFixture f;
    const int form = f.addForm("Ф30");
    f.addHeaderTable(form, "(1000)", 5, 2);
    const TableLayout layout = loadTableLayout(f.main(), form, "(1000)");
    // Column 1 is 160 pixels, column 2 40, data columns 60, rows 20.
    EXPECT_EQ(layout.left(2), 1 + 161 + 41);
    auto rectOf = [&](TitleBlock block, int column, int row) {
        for (const TitleBox& box : layout.boxes)
            if (box.block == block && box.title.column == column && box.title.row == row)
                return box.rect;
        return QRect();
    };
    // Column 6 is the fourth data column, so three columns with their lines (3 * 61 = 183) lie
    // before it; row 3 has two rows of 21 and the top line above it.
    EXPECT_EQ(rectOf(TitleBlock::Header, 6, 3), QRect(3 * 61, 1 + 2 * 21, 60, 20));
    EXPECT_EQ(rectOf(TitleBlock::RowTitles, 2, 5), QRect(162, 21, 40, 20))
        << "row titles start below the header";
    // The title covers the three header rows, so its height takes in the two lines between them:
    // 62.
    EXPECT_EQ(rectOf(TitleBlock::Corner, 1, 1), QRect(1, 1, 160, 3 * 20 + 2));
}

TEST(TableLayout, FailuresStopTheBuildWithTheirMessages)
{
    TableFixture f;
    const int form = f.addForm("Ф30");
    const int t = f.addTable(form, "(1000)", 4, 3, 1, 1);
    f.setSizes(t, 4, 3, 45, 15);
    EXPECT_EQ(failureOf(f, form, "(2000)"), "Таблица не определена!");

    f.setWidth(t, 5, 45);
    EXPECT_EQ(failureOf(f, form, "(1000)"),
              QStringLiteral("Ошибка: индекс колонки 5 выходит за границы массива (1..4). "
                             "Таблица: (1000), ID: %1")
                  .arg(t));
    // The stray column has to go first, or its message would hide the one for the row.
    sql::exec(f.main(), "DELETE FROM columns WHERE \"column\" = 5");
    sql::exec(f.main(), "INSERT INTO rows VALUES (?, 0, 15)", {t});
    EXPECT_EQ(failureOf(f, form, "(1000)"),
              QStringLiteral("Ошибка: индекс строки 0 выходит за границы массива (1..3). "
                             "Таблица: (1000), ID: %1")
                  .arg(t));
    sql::exec(f.main(), "DELETE FROM rows WHERE \"row\" = 0");
    // A failing query, unlike the two range errors, is reported inside a general message that
    // names the table and its ID.
    sql::exec(f.main(), "DROP TABLE titles");
    const QString wrapped = failureOf(f, form, "(1000)");
    EXPECT_TRUE(wrapped.startsWith(
        QStringLiteral("Ошибка при открытии таблицы \"(1000)\" (ID: %1):\n").arg(t)))
        << wrapped.toStdString();
    EXPECT_TRUE(wrapped.endsWith("\n\nПроверьте целостность данных в базе данных."));
}

TEST(TableLayout, MissingColumnRecordGivesWidthZeroAndNoTitleColumnsGiveEmptyBlocks)
{
    TableFixture f;
    const int form = f.addForm("Ф30");
    const int t = f.addTable(form, "(1000)", 3, 2, 0, 1);
    // Column 2 gets no record, and no row sizes are stored either; the load must still succeed.
    sql::exec(f.main(), "INSERT INTO columns VALUES (?, 1, 45), (?, 3, 45)", {t, t});
    f.addTitle(t, 1, 1, 1, 1, 1, 1, "1");
    const TableLayout layout = loadTableLayout(f.main(), form, "(1000)");
    EXPECT_EQ(layout.width(2), 0);
    EXPECT_EQ(layout.left(0), 1);
    ASSERT_EQ(layout.boxes.size(), 1);
    // With no title columns there is no corner, so a title at column 1, row 1 belongs to the
    // header.
    EXPECT_EQ(layout.boxes[0].block, TitleBlock::Header);
    EXPECT_EQ(layout.dataColumns(), 3);
}

} // namespace
} // namespace kds
