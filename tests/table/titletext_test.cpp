/*
 * Checks how title text is broken into lines, how those lines are placed in a box and how the four
 * character layout code is read. The measuring function is passed in as a parameter, so a fixed
 * width per character replaces real fonts and the expected pixels can be worked out by hand.
 */
#include "table/titletext.h"

#include <gtest/gtest.h>

namespace kds {
namespace {

// Every character 10 pixels wide keeps the expected breaks readable.
int tenPerChar(const QString& s) { return static_cast<int>(s.size()) * 10; }

// One row of the break table; `reason` is printed when the row fails, and lengths and indent are
// in pixels.
struct BreakCase {
    const char* reason;
    QString text;
    int lineLength;
    int indent;
    QStringList lines;
};

TEST(TitleText, BreaksLinesLikeThePaperForm)
{
    // "ab cd" measures 50 pixels: it fits a length of 60, breaks at exactly 50, and breaks at 60
    // when an indent of 20 leaves 40.
    const BreakCase cases[] = {
        {"fits on one line", "ab cd", 60, 0, {"ab cd"}},
        {"a line must stay narrower than the length", "ab cd", 50, 0, {"ab", "cd"}},
        {"a wide first word follows an empty line", "abcdefgh xy", 40, 0, {"", "abcdefgh", "xy"}},
        {"a wide word stands alone, not split", "ab abcdefgh", 40, 0, {"ab", "abcdefgh"}},
        {"the hyphen stays with its word, no blank added", "ab-cd", 40, 0, {"ab-", "cd"}},
        {"hyphenated word joins when it fits", "ab-cd", 60, 0, {"ab-cd"}},
        {"a line break closes the line", "ab\r\ncd", 100, 0, {"ab", "cd"}},
        {"two line breaks leave an empty line", "ab\n\ncd", 100, 0, {"ab", "", "cd"}},
        {"the indent narrows the line", "ab cd", 60, 20, {"ab", "cd"}},
        {"a blank only text is one empty line", " ", 60, 0, {""}},
        {"several blanks count as one", "ab   cd", 60, 0, {"ab cd"}},
    };
    for (const BreakCase& c : cases)
        EXPECT_EQ(breakTitleLines(c.text, c.lineLength, c.indent, tenPerChar), c.lines) << c.reason;
}

TEST(TitleText, BottomRightIndentedTextEndsOutsideTheBox)
{
    // Box 100 x 60, line height 12, blank 4 pixels: indent 12.
    const auto placed =
        placeTitleText("ab cd", TitleTextCode::parse("BR01"), 100, 60, 12, 4, tenPerChar);
    ASSERT_EQ(placed.size(), 1);
    EXPECT_EQ(placed[0].top, 60 - 12);
    // The left edge is 62 and the text is 50 wide, so it ends at 112: with right alignment the
    // indent pushes the text outward.
    EXPECT_EQ(placed[0].left, 100 - 50 + 12);
    EXPECT_GT(placed[0].left + 50, 100);
}

TEST(TitleText, CentredTurnedTextUsesTheBoxHeightAsLineLength)
{
    const TitleTextCode code = TitleTextCode::parse("CC10");
    EXPECT_TRUE(code.turned);
    // A turned box 30 wide and 100 high: the line runs along the height.
    const auto placed = placeTitleText("abc", code, 100, 30, 12, 4, tenPerChar);
    ASSERT_EQ(placed.size(), 1);
    EXPECT_EQ(placed[0].left, (100 - 30) / 2);
    // The line is centred along the 100 pixels, (100 - 30) / 2 = 35, and its height of 12 across
    // the 30, giving 9.
    EXPECT_EQ(placed[0].top, (30 - 12) / 2);
}

TEST(TitleText, CentringDropsTheRemainderTowardZero)
{
    // Three lines of 12 in a box 20 high: (20 - 36) / 2 = -8, not -9.
    const auto placed =
        placeTitleText("a\nb\nc", TitleTextCode::parse("CL00"), 100, 20, 12, 4, tenPerChar);
    ASSERT_EQ(placed.size(), 3);
    // Text taller than the box starts above its top edge, and the next line follows one line
    // height lower: -8 + 12 = 4.
    EXPECT_EQ(placed[0].top, -8);
    EXPECT_EQ(placed[1].top, 4);
    EXPECT_EQ(placed[0].left, 0);
}

TEST(TitleText, LayoutCodeFallsBackForShortCodes)
{
    // Only the first letter is given; each missing position takes its own default instead of
    // making the parse fail.
    const TitleTextCode code = TitleTextCode::parse("T");
    EXPECT_EQ(code.vertical, QLatin1Char('T'));
    EXPECT_EQ(code.horizontal, QLatin1Char('C'));
    EXPECT_FALSE(code.turned);
    EXPECT_EQ(code.indentSteps, 0);
}

} // namespace
} // namespace kds
