/*
 * Checks how stored titles, column widths and row heights of a table turn into positions on a
 * spreadsheet sheet. One set of records, with duplicates, overlaps and an index of -1, goes
 * through sheetLayout under different TableSheetRules, and the resulting titles are flattened into
 * comparable values. A stored index n that is kept lands on sheet row or column n + 1. Title
 * formats are checked apart from positions.
 */
#include "table/tablesheetlayout.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

TitleRecord title(int column, int row, int ec, int er, const QString& text,
                  const QString& tchars = QStringLiteral("CC00"))
{
    TitleRecord t;
    t.column = t.unionSc = column;
    t.row = t.unionSr = row;
    t.unionEc = ec;
    t.unionEr = er;
    t.text = text;
    t.tchars = tchars;
    return t;
}

struct Placed {
    int row, column;
    QString text;
    XlsxRange range;
    bool merged;
    bool operator==(const Placed&) const = default;
};

QList<Placed> placed(const SheetLayout& layout)
{
    QList<Placed> out;
    for (const SheetTitle& t : layout.titles)
        out << Placed{t.row, t.column, t.text, t.range, t.merged};
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Placed; a failed comparison then lists readable cells.
void PrintTo(const Placed& p, std::ostream* os)
{
    *os << p.text.toStdString() << " at " << p.row << "," << p.column << " over "
        << p.range.firstRow << "," << p.range.firstColumn << ":" << p.range.lastRow << ","
        << p.range.lastColumn << (p.merged ? " merged" : "");
}

StoredSheetLayout stored()
{
    StoredSheetLayout s;
    s.columnWidths = {{-1, 100}, {1, 2}, {4, 100}};
    s.rowHeights = {{-1, 40}, {2, 31.5}};
    TitleRecord offCell = title(2, 3, 5, 3, QStringLiteral("E"));
    offCell.column = 4; // the record does not stand in the first cell of its region
    s.titles = {title(2, 1, 4, 1, QStringLiteral("A")),
                title(2, 1, 4, 1, QStringLiteral("A again")),
                title(3, 1, 5, 2, QStringLiteral("B over A")),
                title(1, 2, 1, 2, QStringLiteral("C")),
                title(1, 2, 1, 2, QStringLiteral("C again")),
                title(0, 0, 0, 0, QStringLiteral("outside")),
                offCell};
    return s;
}

} // namespace

TEST(TableSheetLayout, TitleRulesPlaceTheSameRecordsAsEachFeatureDoes)
{
    TableSheetRules first;
    first.titleRegions = TitleRegions::FirstKept;
    // A covers stored columns 2 to 4 of row 1, so sheet row 2, columns 3 to 5. Later records
    // touching its cells are dropped, as is the one at 0,0. E starts at its region's first column,
    // 2 + 1 = 3.
    EXPECT_EQ(placed(sheetLayout(stored(), first)),
              (QList<Placed>{{2, 3, "A", {2, 3, 2, 5}, true},
                             {3, 2, "C", {3, 2, 3, 2}, false},
                             {4, 3, "E", {4, 3, 4, 6}, true}}));

    TableSheetRules later;
    later.titleRegions = TitleRegions::LaterReplaces;
    // Here overlaps and repeated single cells stay, but a repeat of the same merged region still
    // goes. E starts at its own column, 4 + 1 = 5, and ends with its region at 5 + 1 = 6.
    EXPECT_EQ(placed(sheetLayout(stored(), later)),
              (QList<Placed>{{2, 3, "A", {2, 3, 2, 5}, true},
                             {2, 4, "B over A", {2, 4, 3, 6}, true},
                             {3, 2, "C", {3, 2, 3, 2}, false},
                             {3, 2, "C again", {3, 2, 3, 2}, false},
                             {1, 1, "outside", {1, 1, 1, 1}, false},
                             {4, 5, "E", {4, 5, 4, 6}, true}}));
}

TEST(TableSheetLayout, SizesMoveOneColumnAndRowOnAndNarrowColumnsStopAtTheRule)
{
    const struct {
        double narrowest;
        QList<std::pair<int, double>> widths;
    } cases[] = {{0, {{2, 0}, {5, 18}}}, {1, {{2, 1}, {5, 18}}}};
    for (const auto& c : cases) {
        TableSheetRules rules;
        rules.narrowestColumn = c.narrowest;
        // Index -1 yields no entry. Stored width 2 comes out as 0, or as 1 when the rule sets that
        // floor; 100 gives 18 under both.
        const SheetLayout layout = sheetLayout(stored(), rules);
        EXPECT_EQ(layout.columnWidths, c.widths) << c.narrowest;
        EXPECT_EQ(layout.rowHeights, (QList<std::pair<int, double>>{{3, 31.5}}));
    }
}

TEST(TableSheetLayout, AlignmentLettersInLowerCaseCountOnlyWhenTheRuleSaysSo)
{
    // The digits 13 read the same under both flags, giving rotation 90 and indent 3; the letters t
    // and l depend on the flag.
    const TitleRecord t = title(1, 1, 1, 1, QStringLiteral("x"), QStringLiteral("tl13"));
    const XlsxFormat any = sheetTitleFormat(t, true);
    EXPECT_EQ(any.vertical, XlsxVertical::Top);
    EXPECT_EQ(any.horizontal, XlsxHorizontal::Left);
    const XlsxFormat upper = sheetTitleFormat(t, false);
    EXPECT_FALSE(upper.vertical.has_value());
    EXPECT_FALSE(upper.horizontal.has_value());
    for (const XlsxFormat& f : {any, upper}) {
        EXPECT_EQ(f.rotation, 90);
        EXPECT_EQ(f.indent, 3);
        EXPECT_EQ(f.numberFormat, "@");
        EXPECT_TRUE(f.wrap);
    }
}
