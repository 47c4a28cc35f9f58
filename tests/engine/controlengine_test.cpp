#include "common/kdserror.h"
#include "engine/controlengine.h"
#include "engine/controlplan.h"
#include "engine/formulaparser.h"
#include "enginefixture.h"

using namespace kds;

namespace {

// Form Ф30 with tables (1000) (colcount 8: graphs 2..8, rows 1..10) and (2000); one
// institution u with a few figures.
class ControlEngineTest : public test::EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        form = addForm("Ф30");
        t1000 = addTable(form, "(1000)", 8, 11);
        t2000 = addTable(form, "(2000)", 4, 6);
        u = addUnit("U", 1);
        v = addUnit("V", 1);
        state.mode = "Input";
        state.dataTable = "data";
        state.currentUnit = u;
        addFigure(u, t1000, 3, 1, 12);
        addFigure(u, t1000, 4, 1, 13);
        addFigure(u, t1000, 3, 2, 5);
        addFigure(u, t1000, 4, 2, 5);
        addFigure(u, t1000, 3, 3, 1);
        addFigure(u, t1000, 4, 3, 7);
        addFigure(u, t1000, 6, 1, 5.004);
        addFigure(u, t2000, 3, 1, 20);
        addFigure(v, t1000, 3, 1, 30);
        rebuild();
    }

    // Runs one control and returns the error lines it gave.
    QStringList check(const QString& lft, const QString& rel, const QString& rght,
                      const QString& cycl = {}, const QString& context = "Ф30Т[1000]")
    {
        state.errorList.clear();
        ControlEngine engine(state);
        engine.addControl({7, lft, rght, rel, "комм", cycl, form, "(1000)"});
        engine.checkBatch(context);
        loads = engine.tableLoads();
        QStringList lines;
        for (const ErrorLine& line : state.errorList) {
            EXPECT_EQ(line.code, 7);
            lines << line.text;
        }
        return lines;
    }

    int form = 0, t1000 = 0, t2000 = 0, u = 0, v = 0;
    int loads = 0;
};

TEST_F(ControlEngineTest, CycleGivesOneCheckPerRow)
{
    EXPECT_EQ(
        check("ГР3", ">=", "ГР4", "СТР[1..3]"),
        (QStringList{"12.00>=13.00\tСТР1Ф30Т[1000]\tкомм", "1.00>=7.00\tСТР3Ф30Т[1000]\tкомм"}));
    EXPECT_EQ(check("СТР1", "<", "СТР2", "гр[3,4]").size(), 2); // any letter case
    EXPECT_EQ(loads, 1);
}

TEST_F(ControlEngineTest, Arithmetic)
{
    struct Case {
        const char* lft;
        const char* rel;
        const char* rght;
        const char* cycle;
        const char* line; // nullptr: holds
    };
    const Case cases[] = {
        {"8/2*2", "=", "2", "", nullptr}, // * before /
        {"8/2*2", "=", "8", "", "2.00=8\tФ30Т[1000]\tкомм"},
        {"10+2-3", "=", "9", "", nullptr},       // 2-3 first, then 10 + -1.00
        {"-ГР3+ГР4", "=", "1", "СТР1", nullptr}, // a leading sign takes 0
        {"ГР3-ГР4", "<=", "0", "СТР1", nullptr}, // -1.00<=0 holds
        {"ГР3/ГР5", "=", "0", "СТР1", nullptr},  // division by zero is 0.00
        {"ГР6", "=", "5", "СТР1", nullptr},      // 5.004 becomes 5.00
        {"(ГР3+ГР4)*2", "=", "50", "СТР1", nullptr},
        {"(2-5)+10", "=", "7", "", nullptr},                        // a negative group at the start
        {"10+(2-5)", "=", "7", "", "10+-3.00=7\tФ30Т[1000]\tкомм"}, // two operators meet
        {"ГР3", "<>", "ГР4", "СТР2", "5.00<>5.00\tСТР2Ф30Т[1000]\tкомм"},
        {"ГР3", "=>", "100", "СТР1", nullptr}, // an unknown relation never fails
    };
    for (const Case& c : cases) {
        const QStringList lines = check(QString::fromUtf8(c.lft), QString::fromUtf8(c.rel),
                                        QString::fromUtf8(c.rght), QString::fromUtf8(c.cycle));
        if (c.line)
            EXPECT_EQ(lines, QStringList{QString::fromUtf8(c.line)}) << c.lft;
        else
            EXPECT_TRUE(lines.isEmpty()) << c.lft << " " << lines.join("|").toStdString();
    }
}

TEST_F(ControlEngineTest, CellOutsideTheTableIsReported)
{
    EXPECT_EQ(check("ГР9", ">", "0", "СТР5"),
              QStringList{"ВПТ Ф30(1000) гр9стр5>0\tСТР5Ф30Т[1000]\tкомм"});
    EXPECT_EQ(check("ГР3", ">", "ГР1", "СТР11").size(), 1); // title graph, row past the end
}

TEST_F(ControlEngineTest, TablesAreLoadedOncePerPass)
{
    EXPECT_EQ(check("Т[1000]СТР1ГР3+Т(1000)СТР1ГР4", "<", "т(2000)СТР1ГР3", "", "Ф30"),
              QStringList{"25.00<20.00\tФ30\tкомм"});
    EXPECT_EQ(loads, 2);
}

TEST_F(ControlEngineTest, OperandPartsWinOverTheContext)
{
    EXPECT_TRUE(check("Т[2000]СТР1ГР3", "=", "20").isEmpty());
    EXPECT_TRUE(check("Ф30Т(1000)СТР1ГР3", "=", "12").isEmpty()); // completed by the editor
}

TEST_F(ControlEngineTest, UnresolvedReferencesAreReported)
{
    EXPECT_EQ(check("Т[9999]СТР1ГР3", "=", "0", "", "Ф30"),
              QStringList{"Т[9999]СТР1ГР3=0\tФ30\tкомм"});
    EXPECT_EQ(check("Ф99Т[1]СТР1ГР3+1", "=", "0", "", ""),
              QStringList{"Ф99Т[1]СТР1ГР3+1=0\t\tкомм"});
    // A list that cannot be expanded in an operand reports the control; in a cycle it stops.
    EXPECT_EQ(check("СТР1..xГР3", "=", "0").size(), 1);
    EXPECT_THROW(check("ГР3", "=", "0", "СТР1..x"), KdsError);
}

TEST_F(ControlEngineTest, FiguresOutsideTheTableAreNotLoaded)
{
    // Left behind when the table was made smaller: past the last column and the last row.
    addStored(u, t1000, 10, 3, 1000);
    addStored(u, t1000, 4, 13, 1000);
    addStored(u, t1000, 2, 3, 1000); // the title column
    EXPECT_EQ(check("СТР[1..10]", "=", "0", "ГР3"), QStringList{"18.00=0\tГР3Ф30Т[1000]\tкомм"});
    state.mode = "Types";
    state.selection = QString::number(u);
    EXPECT_EQ(check("СТР[1..10]", "=", "0", "ГР3"), QStringList{"18.00=0\tГР3Ф30Т[1000]\tкомм"});
}

TEST_F(ControlEngineTest, TypesModeAddsTheSelection)
{
    state.mode = "Types";
    state.selection = QStringLiteral("%1,%2").arg(u).arg(v);
    EXPECT_EQ(check("ГР3", "=", "0", "СТР1"), QStringList{"42.00=0\tСТР1Ф30Т[1000]\tкомм"});
}

TEST_F(ControlEngineTest, ReadsControlsByKind)
{
    addControl(form, "(1000)", "ГР3", ">=", "ГР4");
    addControl(form, "", "Т[1000]ГР3", "=", "Т[2000]ГР3");
    addControl(form, " ", "x", "=", "y"); // blanks: neither intra nor inter-table of (1000)
    addControl(0, {}, "Ф30Т[1000]СТР1ГР3", "=", "0");
    EXPECT_EQ(ControlEngine::tableControls(state.mainDb(), form, "(1000)").size(), 1);
    EXPECT_EQ(ControlEngine::interTableControls(state.mainDb(), form).size(), 1);
    EXPECT_EQ(ControlEngine::interFormControls(state.mainDb()).size(), 1);
}

} // namespace

namespace {

// The reduction on numbers must give what the reduction of the text gives, for every mix of
// operators and of whole, fractional, tie-rounding and zero values.
TEST(ControlArithmetic, NumbersReduceAsTheTextDoes)
{
    const double values[] = {0, 1, 2, 3, 7, 10, 0.5, 0.125, 2.675, 1.005, 33.333, 1e9, 123456.78};
    const char ops[] = {'+', '-', '*', '/'};
    quint32 seed = 12345;
    auto next = [&seed](quint32 n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 3000; ++round) {
        const int terms = 1 + int(next(6));
        ControlPlan::Arithmetic a;
        QVarLengthArray<double, 32> pieces;
        QString text;
        for (int i = 0; i < terms; ++i) {
            if (i > 0) {
                const char op = ops[next(4)];
                a.ops << op;
                text += QLatin1Char(op);
                pieces.append(std::nan(""));
            }
            const double v = values[next(std::size(values))];
            const QString term = twoDecimalsText(v);
            text += term;
            a.items << int(pieces.size());
            a.literal << std::nan("");
            pieces.append(roundedToTwoDecimals(v));
        }
        a.usable = true;
        double value = 0;
        QString reduced = text;
        ControlEngine::reduceSide(reduced);
        ASSERT_TRUE(arithmeticValue(a, pieces, value)) << text.toStdString();
        ASSERT_EQ(std::llround(value * 100), std::llround(FormulaParser::toNumber(reduced) * 100))
            << text.toStdString() << " -> " << reduced.toStdString();
    }
    // A negative sum is left to the text: its sign reads as an operator there.
    ControlPlan::Arithmetic a;
    a.usable = true;
    a.items = {0, 2};
    a.literal = {std::nan(""), std::nan("")};
    a.ops = {'*'};
    double value = 0;
    EXPECT_FALSE(arithmeticValue(a, {5.0, std::nan(""), -3.0}, value));
}

} // namespace
