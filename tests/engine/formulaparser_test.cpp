/*
 * Checks the text handling of FormulaParser through its static functions, with no database and no
 * program state. Most groups are table-driven: a struct holds one input and its expected result,
 * the TEST_P body converts the UTF-8 literals and compares, and the instantiation lists the cases,
 * so a new case is usually one more entry there. The path covered runs from whole expressions
 * (splitting, completing) down to single references, lists and numbers. Cases share nothing and
 * may run in any order.
 */
#include "common/kdserror.h"
#include "engine/formulaparser.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

struct ListCase {
    const char* list;
    const char* expanded; // nullptr: an error naming the bad text
    // Read only when expanded is null. An error case has to give some text here, because an empty
    // string is contained in every message and the check would pass whatever was thrown.
    const char* bad;
};

class ExpandList : public testing::TestWithParam<ListCase> {};

TEST_P(ExpandList, Expands)
{
    const ListCase& c = GetParam();
    // The pointer decides, not the text: "" is a successful expansion to nothing, as for 5..3,
    // while nullptr demands a KdsError.
    if (c.expanded) {
        EXPECT_EQ(FormulaParser::expandList(QString::fromUtf8(c.list)),
                  QString::fromUtf8(c.expanded));
        return;
    }
    try {
        FormulaParser::expandList(QString::fromUtf8(c.list));
        // Reached only if nothing was thrown. FAIL records the failure and returns, so the catch
        // below sees only errors from the parser.
        FAIL() << "no error for " << c.list;
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.bad))) << e.what();
    }
}

// The oversized ranges fail in two ways: 3333333334 does not fit a 32-bit int, so the message
// quotes the range, while 2147483647 just fits and is refused for its length. The last entry lists
// 60000 + 60000 = 120000 numbers and must be refused too, although its ranges are far shorter.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExpandList,
    testing::Values(ListCase{"1..3", "1,2,3", nullptr},     // a range
                    ListCase{"1,4..6", "1,4,5,6", nullptr}, // items keep their order
                    ListCase{"5..3", "", nullptr},          // b < a is empty
                    ListCase{"3..3", "3", nullptr},         // a single number
                    ListCase{"2,1,2", "2,1,2", nullptr},    // duplicates kept, no sorting
                    ListCase{"", "", nullptr},              // nothing listed
                    ListCase{"1..x", nullptr, "x"},         // a range end that is not a number
                    ListCase{"1.5..3", nullptr, "1.5"},     // nor a whole number
                    ListCase{"2,ГР3", nullptr, "ГР3"},      // an item that is no number
                    // ranges beyond any table, which would hang and take the memory
                    ListCase{"2..3333333334", nullptr, "2..3333333334"},
                    ListCase{"1..2147483647", nullptr, "слишком длинный"},
                    ListCase{"1..60000,1..60000", nullptr, "слишком длинный"}));

TEST(FormulaParser, IsNumber)
{
    // The predicates judge which characters a text has, not whether it converts. They differ at
    // the edges: isNumber refuses both an empty text and a sign, isNumberOrEmpty lets the empty
    // text through, and isSignedNumberOrEmpty also takes one leading minus.
    EXPECT_TRUE(FormulaParser::isNumber("12.50"));
    EXPECT_TRUE(FormulaParser::isNumber("1.2.3")); // passes the test, fails the conversion
    EXPECT_FALSE(FormulaParser::isNumber(""));
    EXPECT_TRUE(FormulaParser::isNumberOrEmpty(""));
    EXPECT_FALSE(FormulaParser::isNumber("-5"));
    EXPECT_TRUE(FormulaParser::isSignedNumberOrEmpty("-5.00"));
    EXPECT_FALSE(FormulaParser::isSignedNumberOrEmpty("--5"));
    EXPECT_FALSE(FormulaParser::isNumber("1e5"));
    EXPECT_FALSE(FormulaParser::isNumber("ГР3"));
}

TEST(FormulaParser, ToNumberNamesWhatCannotBeConverted)
{
    EXPECT_DOUBLE_EQ(FormulaParser::toNumber("-1.25"), -1.25);
    // An empty text passes isNumberOrEmpty but throws here, so a caller has to deal with emptiness
    // before converting. For it the message must hold two adjacent quotation marks.
    for (const char* bad : {"1.2.3", ""}) {
        try {
            FormulaParser::toNumber(QString::fromUtf8(bad));
            FAIL() << bad;
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"%1\"").arg(bad))) << e.what();
        }
    }
}

TEST(FormulaParser, OffsetList)
{
    // The offset is added to each item: 1+3, 2+3 and 5+3 give 4,5,8. An item that is no number
    // throws instead of being skipped.
    EXPECT_EQ(FormulaParser::offsetList("1,2,5", 3), "4,5,8");
    EXPECT_EQ(FormulaParser::offsetList("", 3), "");
    EXPECT_THROW(FormulaParser::offsetList("1,x", 1), KdsError);
}

struct SplitCase {
    const char* expression;
    // Terms and operators in turn, beginning and ending with a term. Joined together they give the
    // expression back exactly, which is why blanks stay on the operator and an operator may need
    // trimming before it is compared.
    QStringList items;
};

class SplitTerms : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTerms, Splits)
{
    EXPECT_EQ(FormulaParser::splitTerms(QString::fromUtf8(GetParam().expression)),
              GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Expressions, SplitTerms,
    testing::Values(SplitCase{"ГР3-ГР4", {"ГР3", "-", "ГР4"}},
                    SplitCase{"-5+ГР3", {"-5", "+", "ГР3"}},       // leading sign stays
                    SplitCase{"ГР3 - ГР4", {"ГР3", " - ", "ГР4"}}, // blanks kept on the operator
                    SplitCase{"ГР3 -ГР4", {"ГР3", " -", "ГР4"}},
                    SplitCase{"(ГР3+ГР4)*2", {"(ГР3+ГР4)", "*", "2"}}, // parentheses are one term
                    SplitCase{"СТР[1-2]ГР3/4", {"СТР[1-2]ГР3", "/", "4"}}, // so are brackets
                    SplitCase{"\"a+b\"+ГР1", {"\"a+b\"", "+", "ГР1"}},     // quoted text copied
                    SplitCase{"ГР1*-ГР2", {"ГР1", "*", "-ГР2"}}));         // sign after an operator

struct CompleteCase {
    const char* expression;
    // Says which missing parts are filled in: 0 adds form and table, 1 adds the form only, 2
    // leaves the expression as it is.
    int kind;
    const char* expected;
};

class CompleteReferences : public testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteReferences, Completes)
{
    const CompleteCase& c = GetParam();
    EXPECT_EQ(
        FormulaParser::completeReferences(QString::fromUtf8(c.expression), c.kind, "Ф30", "(1000)"),
        QString::fromUtf8(c.expected));
}

// Later references inherit from the first term before the context given by the caller. In
// т(2000)ГР3+ГР4 the second term takes table (2000) from the first, but form Ф30 from the context,
// since the first names no form. Added markers are upper case; text already there keeps its case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CompleteReferences,
    testing::Values(
        CompleteCase{"ГР3-СТР2ГР4", 0, "Ф30Т(1000)ГР3-Ф30Т(1000)СТР2ГР4"},
        CompleteCase{"Ф31Т(2000)ГР3-ГР4", 0, "Ф31Т(2000)ГР3-Ф31Т(2000)ГР4"}, // first term's own
        CompleteCase{"т(2000)ГР3+ГР4", 0, "Ф30т(2000)ГР3+Ф30Т(2000)ГР4"},    // case ignored
        CompleteCase{"ГР3*2", 0, "Ф30Т(1000)ГР3*2"},                         // numbers stay
        CompleteCase{"12.5", 0, "12.5"}, CompleteCase{"  ", 0, "  "},
        CompleteCase{"Т(2000)ГР3+Т(3000)ГР1", 1, "Ф30Т(2000)ГР3+Ф30Т(3000)ГР1"},
        CompleteCase{"ф31Т(2000)ГР3+Т(3000)ГР1", 1, "ф31Т(2000)ГР3+ф31Т(3000)ГР1"},
        CompleteCase{"Т(2000)ГР3", 2, "Т(2000)ГР3"}));

struct ExtractCase {
    const char* expression;
    const char* cycle;
    // When set, anything but a single term naming a single cell gives two empty lists, not an
    // error.
    bool strict;
    const char* rows;
    const char* columns;
};

class ExtractRowsAndColumns : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractRowsAndColumns, Extracts)
{
    const ExtractCase& c = GetParam();
    const RowsAndColumns got = FormulaParser::extractRowsAndColumns(
        QString::fromUtf8(c.expression), QString::fromUtf8(c.cycle), c.strict);
    EXPECT_EQ(got.rows, QString::fromUtf8(c.rows));
    EXPECT_EQ(got.columns, QString::fromUtf8(c.columns));
}

// A cycle overrides only the part it names: ГР5 turns column 3 into 5 and leaves row 2 alone.
// Columns of several terms are gathered into one list, so ГР3-ГР4 gives 3,4. Unlike expandList, a
// bad list does not throw here; it empties its own part and the other part survives.
INSTANTIATE_TEST_SUITE_P(
    Terms, ExtractRowsAndColumns,
    testing::Values(ExtractCase{"Ф30т(1000)СТР1ГР3", "", false, "1", "3"},
                    ExtractCase{"Ф30т(1000)СТР1..3ГР3,5", "", false, "1,2,3", "3,5"},
                    ExtractCase{"Ф30т(1000)СТР[1,4..6]ГР[3]", "", false, "1,4,5,6", "3"},
                    ExtractCase{"ГР3-ГР4", "СТР[1..3]", false, "1,2,3",
                                "3,4"}, // cycle replaces rows
                    ExtractCase{"СТР2ГР3", "ГР5", false, "2", "5"},
                    ExtractCase{"СТР 7ГР3", "", false, "7", "3"},    // blanks after the marker
                    ExtractCase{"СТР1..xГР3", "", false, "", "3"},   // bad list counts as empty
                    ExtractCase{"СТР[1,Ф2]ГР3", "", false, "", "3"}, // a list naming parts
                    ExtractCase{"СТР1ГР3", "", true, "1", "3"},
                    ExtractCase{"СТР1ГР3+СТР2ГР3", "", true, "", ""}, // strict: one term only
                    ExtractCase{"СТР1..2ГР3", "", true, "", ""}));    // strict: one cell only

// An empty expected field means that the operand does not name that part.
struct PartsCase {
    const char* operand;
    const char* form;
    const char* table;
    const char* rows;
    const char* columns;
};

class ReferenceParts : public testing::TestWithParam<PartsCase> {};

TEST_P(ReferenceParts, Isolates)
{
    const PartsCase& c = GetParam();
    // Upper-casing and bracketing come first, so that т(1000), Т(1000) and Т[1000] reach
    // referenceParts after the same preparation.
    const QString text =
        FormulaParser::bracketTables(FormulaParser::upper(QString::fromUtf8(c.operand)));
    // The kds:: is needed: inside this test the plain name means the fixture class ReferenceParts,
    // not the parser's result type.
    const kds::ReferenceParts p = FormulaParser::referenceParts(text);
    EXPECT_EQ(p.form, QString::fromUtf8(c.form));
    EXPECT_EQ(p.tableCode, QString::fromUtf8(c.table));
    EXPECT_EQ(p.rows, QString::fromUtf8(c.rows));
    EXPECT_EQ(p.columns, QString::fromUtf8(c.columns));
}

// Rows and columns come back as written, so 1..3 is not expanded. Where a part occurs twice the
// first one counts: in Т[2000]СТР2ГР4СТР5Ф30Т[1000] table 2000 and row 2 win, and only the missing
// form is taken from the end.
INSTANTIATE_TEST_SUITE_P(
    Operands, ReferenceParts,
    testing::Values(PartsCase{"Ф30т(1000)СТР1ГР3", "Ф30", "1000", "1", "3"},
                    PartsCase{"Ф30Т[1000]СТР1ГР3", "Ф30", "1000", "1", "3"},
                    PartsCase{"ф30т(1000)стр1..3гр3,5", "Ф30", "1000", "1..3", "3,5"},
                    PartsCase{"Ф30т(1000)СТР[1,4..6]ГР[3]", "Ф30", "1000", "1,4..6", "3"},
                    PartsCase{"ГР3Т(1000)СТР2Ф30", "Ф30", "1000", "2", "3"}, // any order
                    // The operand's own parts win over a context appended after it.
                    PartsCase{"ГР3СТР5Ф30Т[1000]", "Ф30", "1000", "5", "3"},
                    PartsCase{"Т[2000]СТР2ГР4СТР5Ф30Т[1000]", "Ф30", "2000", "2", "4"},
                    PartsCase{"Ф31Т[2000]СТР1ГР3Ф30Т[1000]", "Ф31", "2000", "1", "3"},
                    PartsCase{"ГР3", "", "", "", "3"}));

TEST(FormulaParser, SameTableHoweverWritten)
{
    for (const char* written : {"Т(1000)ГР1", "Т[1000]ГР1", "т(1000)ГР1"}) {
        const auto p = FormulaParser::referenceParts(
            FormulaParser::bracketTables(FormulaParser::upper(QString::fromUtf8(written))));
        // tableNumber puts the parentheses back around the bare code, giving one spelling to
        // compare whichever brackets the operand used.
        EXPECT_EQ(p.tableNumber(), "(1000)") << written;
    }
}

} // namespace
