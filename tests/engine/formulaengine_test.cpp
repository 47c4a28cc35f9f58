#include "common/kdserror.h"
#include "engine/figurechecksum.h"
#include "engine/formulaengine.h"
#include "enginefixture.h"
#include "storage/sql.h"

using namespace kds;

namespace {

// Form Ф30, table (1000): graphs 2..5, rows 1..10. Institutions a, b (type 1, b rural) and
// c (type 2).
class FormulaEngineTest : public test::EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        form = addForm("Ф30");
        table = addTable(form, "(1000)", 5, 11);
        a = addUnit("A", 1);
        b = addUnit("B", 1, true);
        c = addUnit("C", 2);
        state.selection = QStringLiteral("%1,%2,%3").arg(a).arg(b).arg(c);
        addFigure(a, table, 3, 1, 10);
        addFigure(b, table, 3, 1, 5);
        addFigure(c, table, 3, 1, 100);
        addFigure(a, table, 3, 2, 1);
        addFigure(b, table, 3, 3, 2);
        rebuild();
    }

    // The value the engine gives the cell at graph g, row r after recalculating the table.
    double recalculated(int graph, int row)
    {
        FormulaEngine engine(state);
        engine.rounding = rounding;
        engine.recalculateTable(table);
        return engine.cells().value(graph + 1, row + 2);
    }
    // Zero-based rule coordinates of graph g and row r.
    static int col(int graph) { return graph - 2; }
    static int row(int r) { return r - 1; }

    int form = 0, table = 0, a = 0, b = 0, c = 0;
    bool rounding = false;
};

TEST_F(FormulaEngineTest, CellRuleSumsSelectedInstitutions)
{
    addRule(table, row(5), col(4), "Ф30т(1000)СТР1..2ГР3-Ф30т(1000)СТР3ГР3", "1,");
    EXPECT_DOUBLE_EQ(recalculated(4, 5), 10 + 5 + 1 - 2);
}

TEST_F(FormulaEngineTest, CountRuleCountsRuralInstitutionsOfAType)
{
    addRule(table, row(5), col(4), "", "1,", {}, 1, false, true);
    EXPECT_DOUBLE_EQ(recalculated(4, 5), 1);
}

TEST_F(FormulaEngineTest, TypesSelectingNobodyLeaveTheCellUntouched)
{
    addRule(table, row(5), col(4), "Ф30т(1000)СТР1ГР3", "7,");
    FormulaEngine engine(state);
    engine.createCells(state.catalogues.tableBounds("Ф30", "(1000)"));
    engine.cells().set(5, 7, 42);
    engine.recalculateTable(table);
    EXPECT_DOUBLE_EQ(engine.cells().value(5, 7), 42);
}

TEST_F(FormulaEngineTest, ConditionsSelectInstitutions)
{
    struct Case {
        const char* condition;
        double expected; // count of selected institutions
    };
    const Case cases[] = {
        {"Ф30т(1000)СТР1ГР3>0", 3},
        {"Ф30т(1000)СТР2ГР3=0", 2},                        // no figure stored
        {"Ф30т(1000)СТР1ГР3>0ANDФ30т(1000)СТР2ГР3=0", 2},  // the worked example
        {"Ф30т(1000)СТР2ГР3>0 or Ф30т(1000)СТР3ГР3>0", 2}, // blanks removed, any case
        {"50<Ф30т(1000)СТР1ГР3", 1},                       // prefix before the figure
        {"(Ф30т(1000)СТР2ГР3>0ORФ30т(1000)СТР3ГР3>0)ANDФ30т(1000)СТР1ГР3>=10", 1},
        {"Ф30т(1000)СТР2ГР3>0ORФ30т(1000)СТР3ГР3>0ANDФ30т(1000)СТР1ГР3>=10", 1}, // left to right
        {"(Ф30т(1000)СТР2ГР3>0)OR(Ф30т(1000)СТР3ГР3>0)", 2}, // groups side by side
        {"(Ф30т(1000)СТР1ГР3>0)AND(Ф30т(1000)СТР2ГР3=0)", 2},
        {"Ф30т(1000)СТР1ГР3>0)", 0}, // no left parenthesis
    };
    for (const Case& k : cases) {
        sql::exec(state.mainDb(), "DELETE FROM conditions");
        addRule(table, row(5), col(4), "", "*,", QString::fromUtf8(k.condition), 1, false);
        EXPECT_DOUBLE_EQ(recalculated(4, 5), k.expected) << k.condition;
    }
    EXPECT_TRUE(prompt.messages().contains("Не хватает левой скобки"));
}

TEST_F(FormulaEngineTest, CyrillicLettersAreNotConditionWords)
{
    // "АND" typed with a Cyrillic А: one primitive whose comparison cannot be read.
    addRule(table, row(5), col(4), "", "*,", "Ф30т(1000)СТР1ГР3>0АNDФ30т(1000)СТР2ГР3=0", 1, false);
    EXPECT_THROW(recalculated(4, 5), KdsError);
}

TEST_F(FormulaEngineTest, FormulaValueRules)
{
    struct Case {
        const char* formula;
        int koeff;
        bool midle;
        bool round;
        double expected;
    };
    const Case cases[] = {
        {"7", 2, false, false, 7},                        // a bare number: no koeff
        {"Ф30т(1000)СТР1ГР3", 5, false, false, 23},       // 115 / 5
        {"Ф30т(1000)СТР1ГР3", 3, true, false, 115.0 / 9}, // average over three
        {"Ф30т(1000)СТР3ГР3", 4, false, true, 0},         // 0.5 rounds to 0
        {"Ф30т(1000)СТР1ГР3", 46, false, true, 2},        // 2.5 rounds to 2
        {"Ф30т(1000)СТР2ГР3+Ф30т(1000)СТР3ГР3+СТР1", 1, false, false, 118}, // table carried
        {"-Ф30т(1000)СТР1ГР3", 1, false, false, 0}, // empty first term: no state yet
    };
    for (const Case& k : cases) {
        sql::exec(state.mainDb(), "DELETE FROM conditions");
        addRule(table, row(5), col(4), QString::fromUtf8(k.formula), "*,", {}, k.koeff, true, false,
                k.midle);
        rounding = k.round;
        if (std::string(k.formula).starts_with("-")) {
            EXPECT_THROW(recalculated(4, 5), KdsError) << k.formula;
            continue;
        }
        EXPECT_DOUBLE_EQ(recalculated(4, 5), k.expected) << k.formula;
    }
}

TEST_F(FormulaEngineTest, RoundingGoesToTheEvenNeighbour)
{
    addFigure(a, table, 5, 10, 7);
    addRule(table, row(5), col(4), "Ф30т(1000)СТР10ГР5", "*,", {}, 2); // 3.5
    rounding = true;
    EXPECT_DOUBLE_EQ(recalculated(4, 5), 4);
}

TEST_F(FormulaEngineTest, StateCarriesOverFromRuleToRule)
{
    addRule(table, row(5), col(4), "Ф30т(1000)СТР1ГР3", "*,");
    addRule(table, row(6), col(4), "СТР2", "*,"); // form, table and graph 3 carried over
    EXPECT_DOUBLE_EQ(recalculated(4, 6), 1);
}

TEST_F(FormulaEngineTest, FirstRuleNamingNoFormFails)
{
    addRule(table, row(5), col(4), "СТР1ГР3", "*,");
    EXPECT_THROW(recalculated(4, 5), KdsError);
}

TEST_F(FormulaEngineTest, ErrorsNameWhatCannotBeConverted)
{
    struct Case {
        const char* formula;
        const char* named;
    };
    const Case cases[] = {
        {"1.2.3", "\"1.2.3\""},
        {"Ф30т(1000)СТР1..xГР3", "\"X\""}, // upper-cased before parsing
        {"Ф30т(1000)СТР1ГР3", "равен 0"},  // koeff 0
    };
    for (const Case& k : cases) {
        sql::exec(state.mainDb(), "DELETE FROM conditions");
        addRule(table, row(5), col(4), QString::fromUtf8(k.formula), "*,", {},
                std::string(k.named) == "равен 0" ? 0 : 1);
        try {
            recalculated(4, 5);
            ADD_FAILURE() << k.formula;
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.named))) << e.what();
        }
    }
    sql::exec(state.mainDb(), "DELETE FROM conditions");
    addRule(table, row(5), col(4), "", "*,"); // a summing rule without a formula
    EXPECT_THROW(recalculated(4, 5), KdsError);
}

TEST_F(FormulaEngineTest, WholeLineRulesFillCrossingsButNotRuleCells)
{
    // Rows primary (scan 0): the whole-row rule of row 2 gives the formula, whole-column
    // rules of graphs 4 and 5 place it with "*".
    addRule(table, row(2), -1, "Ф30т(1000)СТР1", "*,");
    addRule(table, -1, col(4), "*ГР3", "*,");
    addRule(table, -1, col(5), "*ГР3", "2,");  // own types are not applied
    addRule(table, row(2), col(5), "9", "*,"); // a cell rule wins
    FormulaEngine engine(state);
    engine.recalculateTable(table);
    EXPECT_DOUBLE_EQ(engine.cells().value(5, 1 + 2 + 1), 115);
    EXPECT_DOUBLE_EQ(engine.cells().value(6, 1 + 2 + 1), 9);
}

TEST_F(FormulaEngineTest, SumAndWriteBackSkipFiguresOutsideTheTable)
{
    addStored(a, table, 40, 3, 999); // left behind when the table was made smaller
    addStored(c, table, 3, 40, 999);
    const int report = 77;
    addStored(report, table, 4, 5, 123, "repdata"); // not in the new sums: removed
    FormulaEngine engine(state);
    engine.sumInstitutionsIntoTable(form, "(1000)");
    EXPECT_DOUBLE_EQ(engine.cells().value(4, 3), 115);
    engine.writeTableBack(report, form, "(1000)");
    EXPECT_DOUBLE_EQ(stored(report, table, 3, 1, "repdata"), 115);
    EXPECT_DOUBLE_EQ(stored(report, table, 3, 3, "repdata"), 2);
    EXPECT_EQ(countStored(report, table, "repdata"), 3);
}

TEST_F(FormulaEngineTest, Checksums)
{
    state.dataTable = "data";
    const int empty = addTable(form, "(2000)", 3, 3);
    rebuild();
    EXPECT_EQ(checksum::ofTable(state, a, empty, kYear), 0u);
    EXPECT_EQ(checksum::ofForm(state, 9999, form, kYear), checksum::kSeed);
    const quint32 before = checksum::ofTable(state, a, table, kYear);
    EXPECT_NE(before, 0u);
    EXPECT_EQ(checksum::ofForm(state, a, form, kYear), before); // the second table is empty
    sql::exec(state.dataDb(), "UPDATE data SET data = 11 WHERE hospital = ? AND data = 10", {a});
    EXPECT_NE(checksum::ofTable(state, a, table, kYear), before);
}

} // namespace
