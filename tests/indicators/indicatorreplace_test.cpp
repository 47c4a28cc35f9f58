/*
 * Checks search and replace in formulas, first on a bare string and then over stored sets. A
 * replacement is repeated on its own result until the search text is gone, so the tests cover both
 * rules that end and rules that would not. ReplaceTest builds two sets with overlapping
 * references, which shows where each scope stops. A request that makes no sense is refused with a
 * KdsError before any formula changes, while a formula that grows without end is listed in the
 * result and the others are still replaced.
 */
#include "indicatorfixture.h"
#include "qstringprint.h"

#include "common/kdserror.h"
#include "indicators/indicatorreplace.h"
#include "indicators/indicatorset.h"
#include "storage/sql.h"

using namespace kds;

namespace {

// The result is empty when the repetition does not end. "1111" goes to "111", "11" and "1", as
// each new text is searched again; "aab" goes to "abbaa", then "bbaabaa", two characters longer
// each time, and comes back as nullopt.
TEST(ReplaceRepeatedly, SearchesEachNewTextFromItsStart)
{
    struct Case {
        const char* why;
        QString text, search, replacement;
        std::optional<QString> result;
    } cases[] = {
        {"both references", "Ф1Т(100)СТР1ГР3+Ф1Т(100)СТР1ГР4", "СТР1", "СТР2",
         "Ф1Т(100)СТР2ГР3+Ф1Т(100)СТР2ГР4"},
        {"1111 shrinks to 1", "1111", "11", "1", "1"},
        {"nothing found", "A+B", "C", "D", "A+B"},
        {"a rule that grows for ever is stopped", "aab", "ab", "bbaa", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(replaceRepeatedly(c.text, c.search, c.replacement), c.result) << c.why;
}

class ReplaceTest : public test::IndicatorFixture {
protected:
    void SetUp() override
    {
        IndicatorFixture::SetUp();
        set = makeSet("Набор", 0, {"", "Г1", "Г2"}, {"", "С1", "С2"},
                      {{1, 1, "Ф1Т(100)СТР1ГР3+Ф1Т(100)СТР1ГР4"},
                       {1, 2, "1111"},
                       {2, 1, "Ф1Т(100)СТР1ГР3"},
                       {2, 2, "Ф1Т(200)СТР2ГР3"}},
                      {"X=Ф1Т(100)СТР1ГР3"});
        // The second set repeats a formula of the first, so a replacement that leaks out of its
        // set shows up here.
        other = makeSet("Другой", 0, {"", "Г1"}, {"", "С1"}, {{1, 1, "Ф1Т(100)СТР1ГР3"}});
    }
    // Row and column default to 1 because the Set and All scopes are tested without a choice of
    // cell; the term is the first set in every call.
    IndicatorReplaceResult replace(IndicatorReplace::Scope scope, const QString& search,
                                   const QString& replacement, int row = 1, int column = 1)
    {
        IndicatorReplace r;
        r.scope = scope;
        r.term = set;
        r.row = row;
        r.column = column;
        r.search = search;
        r.replacement = replacement;
        return replaceInFormulas(main(), r);
    }
    QString cell(int term, int row, int column) const
    {
        return readIndicatorGrid(main(), term).cell(row, column);
    }
    int set = 0, other = 0;
};

TEST_F(ReplaceTest, ScopesCountChangedFormulasOnce)
{
    using S = IndicatorReplace::Scope;
    // The steps build on each other's results. Cell (1, 1) holds СТР1 twice yet counts as one
    // change, since formulas are counted and not occurrences.
    EXPECT_EQ(replace(S::Row, "СТР1", "СТР3", 1).changed, 1);
    EXPECT_EQ(cell(set, 1, 1), "Ф1Т(100)СТР3ГР3+Ф1Т(100)СТР3ГР4");
    EXPECT_EQ(cell(set, 2, 1), "Ф1Т(100)СТР1ГР3");

    EXPECT_EQ(replace(S::Column, "11", "1", 1, 2).changed, 1);
    EXPECT_EQ(cell(set, 1, 2), "1");

    // Cells (1, 1), (2, 1) and (2, 2) hold Ф1Т; (1, 2) is "1" by now and does not count.
    const IndicatorReplaceResult set1 = replace(S::Set, "Ф1Т", "Ф2Т");
    EXPECT_EQ(set1.changed, 3);
    EXPECT_EQ(set1.message(), "Замен произведено: 3");
    EXPECT_EQ(cell(other, 1, 1), "Ф1Т(100)СТР1ГР3");
    // Identifiers are not replaced.
    EXPECT_EQ(readIndicatorGrid(main(), set).identifiers.value(0).text, "X=Ф1Т(100)СТР1ГР3");

    EXPECT_EQ(replace(S::All, "ГР3", "ГР4").changed, 4); // three of this set, one of the other
    EXPECT_EQ(cell(other, 1, 1), "Ф1Т(100)СТР1ГР4");
}

TEST_F(ReplaceTest, RefusalsChangeNothing)
{
    using S = IndicatorReplace::Scope;
    // A row or column of -1 means nothing is chosen, 0 is the title column and 7 lies past the
    // last column. СТР1 to СТР11 is refused beforehand because the new text would be found again
    // on every pass.
    struct Case {
        const char* why;
        S scope;
        QString search, replacement;
        int row, column;
        QString message;
    } cases[] = {
        {"empty search", S::Set, "", "x", 1, 1, "Введите строку для поиска!"},
        {"no column", S::Column, "1", "2", 1, -1, "Выберите графу для замены!"},
        {"no row", S::Row, "1", "2", -1, 1, "Выберите строку для замены!"},
        {"title column", S::Column, "1", "2", 1, 0, "Некорректный диапазон для замены!"},
        {"empty column", S::Column, "1", "2", 1, 7, "Некорректный диапазон для замены!"},
        {"replacement holds the search text", S::Set, "СТР1", "СТР11", 1, 1,
         IndicatorReplace::kSelfContaining},
    };
    // Joins the formulas of all sets, identifiers included, so one comparison covers the whole
    // table.
    const auto snapshot = [&] {
        return sql::scalar(main(), "SELECT group_concat(formula, '|') FROM formulas").toString();
    };
    const QString before = snapshot();
    for (const Case& c : cases) {
        try {
            replace(c.scope, c.search, c.replacement, c.row, c.column);
            // ADD_FAILURE lets the loop go on, so one missing refusal does not hide the cases
            // after it.
            ADD_FAILURE() << c.why;
        } catch (const KdsError& e) {
            EXPECT_EQ(e.message(), c.message) << c.why;
        }
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ReplaceTest, RunawayFormulaIsReportedAndLeftAsItWas)
{
    // "bbaa" does not contain "ab", so the rule passes the check on the replacement text, and the
    // growth shows only when it meets the "a" before "ab" in row 1.
    const int term = makeSet("Рост", 0, {"", "Г"}, {"", "С", "С"}, {{1, 1, "aab"}, {2, 1, "ab"}});
    IndicatorReplace r;
    r.scope = IndicatorReplace::Scope::Set;
    r.term = term;
    r.search = "ab";
    r.replacement = "bbaa";
    const IndicatorReplaceResult result = replaceInFormulas(main(), r);
    EXPECT_EQ(result.changed, 1); // "ab" -> "bbaa" ends at once
    ASSERT_EQ(result.stopped.size(), 1);
    EXPECT_EQ(result.stopped[0].row, 1);
    EXPECT_TRUE(result.message().contains("строка 1, графа 1"));
    EXPECT_EQ(cell(term, 1, 1), "aab");
    EXPECT_EQ(cell(term, 2, 1), "bbaa");
}

TEST_F(ReplaceTest, ColonsAreComparedAsStored)
{
    // Scope, row and column keep their defaults here; the colon is given as a user types it and
    // must still match the one in the stored formula.
    const int term = makeSet("Двоеточия", 0, {"", "Г"}, {"", "С"}, {{1, 1, "A:B"}});
    IndicatorReplace r;
    r.term = term;
    r.search = ":";
    r.replacement = "+";
    EXPECT_EQ(replaceInFormulas(main(), r).changed, 1);
    EXPECT_EQ(cell(term, 1, 1), "A+B");
}

} // namespace
