#include "indicatorfixture.h"
#include "qstringprint.h"

#include "common/kdserror.h"
#include "engine/formulaparser.h"
#include "indicators/indicatorcalculator.h"
#include "indicators/indicatorexpression.h"
#include "indicators/indicatorset.h"
#include "storage/sql.h"

using namespace kds;

namespace {

TEST(IndicatorExpression, OperandsAreClassifiedInOrder)
{
    using K = indicatorexpr::OperandKind;
    struct Case {
        QString operand;
        K kind;
    } cases[] = {
        {"12.5", K::Number},
        {"Ф1Т[100]СТР1ГР3", K::TableReference},
        {"НАСЕЛЕНИЕ0", K::Population},
        {"КОЙКИ", K::Name},
        {"ФЕЛЬДШЕРЫ", K::TableReference}, // a name with "Ф" is taken as a reference
        {"НАСЕЛЕНИ", K::Name},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indicatorexpr::classify(c.operand), c.kind) << c.operand.toStdString();
    // The cut is at the first semicolon, so later ones stay in the suffix.
    EXPECT_EQ(indicatorexpr::splitSuffix("A/B;%;x").expression, "A/B");
    EXPECT_EQ(indicatorexpr::splitSuffix("A/B;%;x").suffix, "%;x");
    // The name is trimmed and put in upper case; text without an equals sign is no identifier.
    const auto id = indicatorexpr::parseIdentifier("койки = Ф1Т(100)СТР1ГР3");
    EXPECT_TRUE(id.valid);
    EXPECT_EQ(id.name, "КОЙКИ");
    EXPECT_FALSE(indicatorexpr::parseIdentifier("Неопределенный идентификатор").valid);
    EXPECT_EQ(indicatorexpr::leadingNumber("12.50%"), 12.5);
    // Digits further on do not count: the text has to begin with the number.
    EXPECT_EQ(indicatorexpr::leadingNumber("ВПТ Ф1(100) гр3стр9"), std::nullopt);
}

TEST(IndicatorExpression, PlainArithmeticOnNumbersGivesWhatTheTextReductionGives)
{
    // Operator order, rounding to two decimals after every step, division by zero and results
    // that turn negative on the way.
    const QString plain[] = {"12.345*3/7-1+2", "1/3*3",   "10-20+5", "5/0+1", "2+3*4-5/2",
                             "0.005+0.005",    "100*1.15", "1-2-3",   "7/2/2", "99999999*1000"};
    for (const QString& text : plain) {
        SCOPED_TRACE(text.toStdString());
        const indicatorexpr::PlainExpression e = indicatorexpr::plainExpression(text);
        ASSERT_TRUE(e.arithmetic.usable);
        QVarLengthArray<double, 32> values;
        for (const QString& operand : e.operands)
            values.append(FormulaParser::toNumber(operand));
        double value = 0;
        ASSERT_TRUE(arithmeticValue(e.arithmetic, values, value));
        EXPECT_EQ(twoDecimalsText(value), indicatorexpr::reduce(text));
    }
    // Brackets, signs, empty operands and single operands stay with the text evaluation.
    for (const QString text : {"(1+2)*3", "-1+2", "1+", "12.5", "1+ВПТ Ф1(100) гр3стр9"})
        EXPECT_FALSE(indicatorexpr::plainExpression(text).arithmetic.usable) << text.toStdString();
}

class CalculatorTest : public test::IndicatorFixture {
protected:
    void SetUp() override
    {
        IndicatorFixture::SetUp();
        figure("repdata", 1, "(100)", 3, 1, 250);
        figure("repdata", 1, "(100)", 4, 1, 50);
        figure("repdata", 1, "(100)", 3, 2, 10);
        figure("repdata", 1, "(200)", 3, 1, 40);
        population("populations", 1, 50000, 12000, 3000, 9000);
        // Unit 3 has by far the largest figures, so adding it by mistake would be obvious.
        for (auto [unit, beds, other] :
             {std::tuple{1, 100, 8}, {2, 30, 4}, {3, 1000, 5}, {123456, 7, 1}}) {
            figure("data", unit, "(100)", 3, 1, beds);
            figure("data", unit, "(200)", 3, 1, other);
        }
        population("populations1", 1, 1000);
        population("populations1", 2, 3000);
        population("populations1", 3, 99999);
        population("populations1", 123456, 700);
        // The empty first title fills index 0, so that "Г1" and "С1" get number 1 like the cells.
        // The last two identifiers refer to each other on purpose.
        term = makeSet("Набор", 0, {"", "Г1", "Г2"}, {"", "С1", "С2", "С3", "С4", "С5", "С6"},
                       {{1, 1, "Ф1Т(100)СТР1ГР3*1000/НАСЕЛЕНИЕ0;‰"},
                        {1, 2, "ф1т(100)стр1гр3/Ф1Т(200)СТР1ГР3"},
                        {2, 1, "КОЙКИ*2"},
                        {2, 2, "КОЙКИ"},
                        {3, 1, "Ф1Т(100)СТР5ГР3"},
                        {3, 2, "Ф9Т(100)СТР1ГР3+1"},
                        {4, 1, "НАСЕЛЕНИЕ1+НАСЕЛЕНИЕ2+НАСЕЛЕНИЕ3"},
                        {4, 2, "НЕТТАКОГО*2"},
                        {5, 1, "Ф1Т(100)СТР1..2ГР3..4"},
                        {5, 2, "А+1"},
                        {6, 1, "Ф1Т(100)СТР1..ЯГР3+Ф1Т(200)СТР1ГР3"}},
                       {"КОЙКИ=Ф1Т(100)СТР1ГР3+Ф1Т(100)СТР1ГР4", "А=Б+1", "Б=А+1"});
        // The grid is read from the database, so the set must be stored first.
        grid = readIndicatorGrid(main(), term);
    }

    IndicatorValues compute(const IndicatorSource& source, int* loads = nullptr)
    {
        IndicatorCalculator calculator(state, source);
        IndicatorValues values = calculator.compute(grid);
        // The counter belongs to the local calculator and has to be read before it goes away.
        if (loads)
            *loads = calculator.tableLoads();
        return values;
    }

    int term = 0;
    IndicatorGrid grid;
};

TEST_F(CalculatorTest, GridOfAReport)
{
    int loads = 0;
    const IndicatorValues v = compute({IndicatorSource::Mode::Svod, 1, {1, 2, 3}}, &loads);
    struct Case {
        int row, column;
        QString value;
        const char* why;
    } cases[] = {
        {1, 1, "5.00‰", "a rate per 1000 with its suffix"},
        {1, 2, "6.25", "two tables in one cell, over two passes"},
        {2, 1, "600.00", "an identifier reduced first"},
        {2, 2, "300", "the same identifier in a second cell; a count reads whole"},
        {3, 1, "ВПТ Ф1(100) гр3стр5", "a row outside the data area"},
        {3, 2, "Ф9Т[100]СТР1ГР3+1", "a table not in the catalogue stays text"},
        {4, 1, "24000", "adults, adolescents and children"},
        {4, 2, "НЕТТАКОГО*2", "a name without identifier stays text"},
        {5, 1, "310", "ranges of rows and graphs"},
        {5, 2, "А+1", "identifiers that need each other never become numbers"},
        {6, 1, "Ф1Т[100]СТР1..ЯГР3+40.00", "a list that cannot be read stays; the passes end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v.cell(c.row, c.column), c.value) << c.why;
    EXPECT_EQ(v.identifiers.value(0), "КОЙКИ=300.00");
    EXPECT_EQ(loads, 2); // each table once
}

TEST_F(CalculatorTest, ModesReadTheirOwnFiguresAndPopulations)
{
    // "Types": the figures of the chosen institutions added, their populations summed.
    IndicatorValues v = compute(IndicatorSource::forTypes({1, 2}));
    EXPECT_EQ(v.cell(1, 1), "32.50‰"); // 130 * 1000 / 4000
    EXPECT_EQ(v.cell(2, 2), "130");
    // A report without a population row counts 0; the division by zero gives 0.
    v = compute({IndicatorSource::Mode::Single, 2, {1}});
    EXPECT_EQ(v.cell(1, 1), "0.00‰");
    EXPECT_EQ(v.cell(4, 1), "0");
    // "Terrain" reads the report itself from repdata, as "Svod" does.
    const IndicatorSource terrain =
        IndicatorSource::forReport(main(), IndicatorSource::Mode::Terrain, 1);
    EXPECT_EQ(terrain.selection, (idset::Ids{2, 3}));
    EXPECT_EQ(compute(terrain).cell(1, 2), "6.25");
}

TEST_F(CalculatorTest, BreakdownListsEveryUnitWithWholeIdsThenTheTotal)
{
    // The order is deliberately unsorted and must be kept. The six-digit id would show any
    // rounding or exponent form.
    const IndicatorSource source{IndicatorSource::Mode::Svod, 1, {1, 123456, 2}};
    IndicatorCalculator calculator(state, source);
    const IndicatorValues values = calculator.compute(grid);
    const IndicatorBreakdown b = calculator.breakdown(grid, values, 1);
    EXPECT_EQ(b.heading(), "Подразделение\tГ1\tГ2");
    // Unit 1 has 100 * 1000 / 1000 = 100 and 100 / 8 = 12.5. The total is the report's own value,
    // not a sum of the lines.
    EXPECT_EQ(b.listLines(), (QStringList{"ЛПУ 1\t100.00‰\t12.50", "ЛПУ 123456\t10.00‰\t7.00",
                                          "ЛПУ 2\t10.00‰\t7.50", "Всего\t5.00‰\t6.25"}));
    // One grouped query per table and one for the populations, however many units.
    EXPECT_EQ(calculator.breakdownQueries(), 3);

    const IndicatorBreakdown cell = calculator.breakdown(grid, values, 2, 1);
    EXPECT_EQ(cell.heading(), "Подразделение\tГ1");
    // Unit 1 has 100 in graph 3 and nothing in graph 4, so the identifier is 100 and the cell 200.
    EXPECT_EQ(cell.listLines().value(0), "ЛПУ 1\t200.00"); // the identifier computed per unit
}

TEST_F(CalculatorTest, BreakdownOfIdentifiersThatNeedEachOtherEnds)
{
    // The point is that both calls return: neither identifier can be reduced, and the text is left
    // as it is.
    IndicatorCalculator calculator(state, {IndicatorSource::Mode::Svod, 1, {1}});
    const IndicatorValues values = calculator.compute(grid);
    const IndicatorBreakdown b = calculator.breakdown(grid, values, 5, 2);
    EXPECT_EQ(b.listLines(), (QStringList{"ЛПУ 1\tА+1", "Всего\tА+1"}));
}

TEST_F(CalculatorTest, TerrainBreakdownGoesByIncomingReports)
{
    // Report 2 gives 60 * 1000 / 20000 = 3 and report 3 gives 190 * 1000 / 30000 = 6.33.
    figure("repdata", 2, "(100)", 3, 1, 60);
    figure("repdata", 3, "(100)", 3, 1, 190);
    population("populations", 2, 20000);
    population("populations", 3, 30000);
    const IndicatorSource source =
        IndicatorSource::forReport(main(), IndicatorSource::Mode::Terrain, 1);
    IndicatorCalculator calculator(state, source);
    const IndicatorValues values = calculator.compute(grid);
    const IndicatorBreakdown b = calculator.breakdown(grid, values, 1, 1);
    EXPECT_EQ(b.listLines(), (QStringList{"Район А\t3.00‰", "Район Б\t6.33‰", "Всего\t5.00‰"}));
}

TEST_F(CalculatorTest, BreakdownNeverTouchesProgramState)
{
    state.mode = "Svod";
    state.dataTable = "repdata";
    state.currentUnit = 1;
    state.selection = "1,2,3";
    IndicatorCalculator calculator(state, {IndicatorSource::Mode::Svod, 1, {1, 2, 3}});
    const IndicatorValues values = calculator.compute(grid);
    // Dropped after compute(), which takes the report's population from another table, so the
    // failure happens inside breakdown(). The state must be unchanged even when it ends by an
    // exception.
    sql::exec(main(), "DROP TABLE populations1");
    EXPECT_THROW(calculator.breakdown(grid, values, 1), KdsError);
    EXPECT_EQ(state.mode, "Svod");
    EXPECT_EQ(state.dataTable, "repdata");
    EXPECT_EQ(state.currentUnit, 1);
    EXPECT_EQ(state.selection, "1,2,3");
}

} // namespace
