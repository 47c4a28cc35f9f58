/*
 * Sums the figures of the selected institutions into the current report and checks what is stored
 * afterwards. The fixture fills "data" with figures of the institutions and "repdata" with one
 * outdated figure of the report; a recalculation replaces the latter as a whole. With the network
 * flag set, rules give the cells instead of plain sums. When a form or a whole report fails
 * partway, everything has to be as before, so the failure tests look for the outdated figure.
 */
#include "common/kdserror.h"
#include "enginefixture.h"
#include "forms/formcontrols.h"
#include "forms/formrecalculation.h"
#include "storage/sql.h"

using namespace kds;

namespace {

// A report over institutions a and b; form Ф30 with tables (1000) and (2000).
class FormRecalculationTest : public test::EngineFixture {
protected:
    // The base class goes first because the helpers work on the state it prepares. rebuild() comes
    // last, after the forms, units and figures exist; tests that add a form call it again.
    void SetUp() override
    {
        EngineFixture::SetUp();
        form = addForm("Ф30");
        t1 = addTable(form, "(1000)", 4, 4);
        t2 = addTable(form, "(2000)", 4, 4);
        a = addUnit("A", 1);
        b = addUnit("B", 1);
        other = addUnit("C", 1);
        // Only a and b are summed. C has a figure in the same cell as both, so a sum of 107 in
        // place of 7 would show that the selection was ignored.
        state.selection = QStringLiteral("%1,%2").arg(a).arg(b);
        state.currentUnit = report;
        addFigure(a, t1, 2, 1, 3);
        addFigure(b, t1, 2, 1, 4);
        addFigure(other, t1, 2, 1, 100); // not in the report
        addFigure(b, t2, 3, 2, 5);
        // Lies in a cell where no institution has a figure. It vanishes after a successful
        // recalculation and is still 9 after a refused or failed one, so the tests use it as a
        // marker.
        addFigure(report, t1, 4, 3, 9, "repdata"); // stale: nobody has it any more
        rebuild();
    }

    static constexpr int report = 50;
    int form = 0, t1 = 0, t2 = 0, a = 0, b = 0, other = 0;
};

TEST_F(FormRecalculationTest, FormBecomesTheSumOfItsInstitutions)
{
    // Nothing is queued in the prompt, and an unanswered question counts as Yes.
    FormRecalculation recalculation(state);
    EXPECT_TRUE(recalculation.recalculateForm(form, "Ф30"));
    EXPECT_EQ(prompt.questions(), QStringList{"Пересчитать все таблицы формы \"Ф30\"?"});
    EXPECT_EQ(prompt.messages(), QStringList{"Пересчет формы закончен"});
    EXPECT_DOUBLE_EQ(stored(report, t1, 2, 1, "repdata"), 7);
    EXPECT_DOUBLE_EQ(stored(report, t2, 3, 2, "repdata"), 5);
    EXPECT_EQ(countStored(report, t1, "repdata"), 1); // the stale figure is gone
    EXPECT_EQ(countStored(a, t1, "data"), 1);         // institutions are untouched
}

TEST_F(FormRecalculationTest, NoDoesNothing)
{
    prompt.push(false);
    FormRecalculation recalculation(state);
    EXPECT_FALSE(recalculation.recalculateForm(form, "Ф30"));
    EXPECT_EQ(countStored(report, t1, "repdata"), 1);
    EXPECT_DOUBLE_EQ(stored(report, t1, 4, 3, "repdata"), 9);
}

TEST_F(FormRecalculationTest, ReportRecalculatesEveryListedForm)
{
    const int f2 = addForm("Ф31");
    // Has the same number as the first table of Ф30, so the sums come out right only if tables are
    // told apart by id.
    const int t3 = addTable(f2, "(1000)", 3, 3);
    addFigure(a, t3, 2, 1, 1.5);
    rebuild();
    FormRecalculation recalculation(state);
    EXPECT_TRUE(
        recalculation.recalculateReport("2024 - Тест - Годовой: Свод", listedForms(state, -1)));
    // The whole report is asked about once and reported once, not form by form.
    EXPECT_EQ(prompt.questions(), QStringList{"Пересчитать 2024 - Тест - Годовой: Свод?"});
    EXPECT_EQ(prompt.messages(), QStringList{"Пересчет отчета закончен"});
    EXPECT_DOUBLE_EQ(stored(report, t3, 2, 1, "repdata"), 1.5);
    EXPECT_DOUBLE_EQ(stored(report, t1, 2, 1, "repdata"), 7);
}

TEST_F(FormRecalculationTest, NetworkFormUsesRulesAndAsksAboutRounding)
{
    state.networkFlag = true;
    addRule(t1, 0, 0, "Ф30т(1000)СТР1ГР2", "*,", {}, 2); // (3 + 4) / 2 = 3.5
    // The answers are taken in the order of the questions: first whether to recalculate, then
    // whether to round. Rounding turns 3.5 into 4.
    prompt.push(true);
    prompt.push(true); // round
    FormRecalculation recalculation(state);
    recalculation.recalculateForm(form, "Ф30");
    EXPECT_EQ(prompt.questions(),
              (QStringList{"Пересчитать все таблицы формы \"Ф30\"?", "Округлять результат?"}));
    EXPECT_DOUBLE_EQ(stored(report, t1, 2, 1, "repdata"), 4);
    EXPECT_EQ(countStored(report, t1, "repdata"), 1); // a cell without a rule loses its figure
    // (2000) has no rule, so not even the 5 of institution b is summed into it.
    EXPECT_EQ(countStored(report, t2, "repdata"), 0);
}

TEST_F(FormRecalculationTest, FailureLeavesEveryTableAsItWas)
{
    state.networkFlag = true;
    addRule(t1, 0, 0, "Ф30т(1000)СТР1ГР2", "*,");
    // (1000) can be calculated, but a coefficient of 0 makes (2000) fail. The figure added next
    // gives the second table something to lose.
    addRule(t2, 0, 0, "Ф30т(1000)СТР1ГР2", "*,", {}, 0); // koeff 0
    addFigure(report, t2, 2, 1, 8, "repdata");
    prompt.push(true);
    prompt.push(false);
    FormRecalculation recalculation(state);
    EXPECT_THROW(recalculation.recalculateForm(form, "Ф30"), KdsError);
    // Recalculated before the failure, but the form's recalculation failed.
    EXPECT_DOUBLE_EQ(stored(report, t1, 4, 3, "repdata"), 9);
    EXPECT_EQ(countStored(report, t1, "repdata"), 1);
    EXPECT_DOUBLE_EQ(stored(report, t2, 2, 1, "repdata"), 8); // untouched
}

TEST_F(FormRecalculationTest, GroupSummaryWritesUnderTheGroupInData)
{
    // Source and target are now the same table, and only the unit id separates the sum of the
    // group from the figures it is made of.
    state.dataTable = "data";
    const int group = 900;
    state.currentUnit = group;
    FormRecalculation recalculation(state);
    recalculation.recalculateTable(form, "Ф30", t1, "(1000)");
    EXPECT_DOUBLE_EQ(stored(group, t1, 2, 1, "data"), 7);
}

} // namespace

TEST_F(FormRecalculationTest, ReportFailingHalfwayLeavesEveryFormAsItWas)
{
    // Ф30 recalculates, then the database refuses Ф31: the report stays as it was, Ф30
    // included.
    const int f2 = addForm("Ф31");
    const int t3 = addTable(f2, "(1000)", 3, 3);
    addFigure(a, t3, 2, 1, 1.5);
    // RAISE(ABORT) undoes just the refused statement and leaves the transaction open. The sums
    // already written for Ф30 therefore go away only if the recalculation rolls back the report as
    // a whole.
    sql::exec(state.dataDb(), QString("CREATE TRIGGER refuse BEFORE INSERT ON repdata WHEN "
                                      "NEW.\"table\" = %1 BEGIN SELECT RAISE(ABORT, 'refused'); "
                                      "END")
                                  .arg(t3));
    rebuild();
    FormRecalculation recalculation(state);
    EXPECT_THROW(recalculation.recalculateReport("Свод", listedForms(state, -1)), KdsError);
    EXPECT_DOUBLE_EQ(stored(report, t1, 4, 3, "repdata"), 9);
    EXPECT_EQ(countStored(report, t1, "repdata"), 1);
}

// The readers take figures up to 1e15 by absolute value: a larger sum would make a report
// file that the system itself refuses to load.
TEST_F(FormRecalculationTest, SumBeyondTheReadersBoundFailsNamingTheCellAndStoresNothing)
{
    // Both institutions get the figure, so the sums are 2e15, infinity and -1.2e15. The last shows
    // that the bound applies to the absolute value.
    const struct {
        const char* why;
        double each;
    } cases[] = {{"beyond the bound", 1e15},
                 {"beyond what a double holds", 1e308},
                 {"negative beyond the bound", -6e14}};
    for (const auto& c : cases) {
        // Removes the figures of the case before, which would otherwise add to this one. The
        // fixture's own figures are 100 at most and stay.
        sql::exec(state.dataDb(), "DELETE FROM data WHERE abs(data) > 1000");
        addFigure(a, t1, 3, 2, c.each);
        addFigure(b, t1, 3, 2, c.each);
        FormRecalculation recalculation(state);
        try {
            recalculation.recalculateForm(form, "Ф30");
            ADD_FAILURE() << c.why << ": the sum was stored";
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().startsWith("Сумма при пересчете таблицы (1000) формы Ф30 вне "
                                               "допустимых пределов (не более 1e+15 по модулю): "
                                               "строка 2, графа 3"))
                << c.why << ": " << e.what();
        }
        EXPECT_DOUBLE_EQ(stored(report, t1, 4, 3, "repdata"), 9) << c.why;
        EXPECT_EQ(countStored(report, t1, "repdata"), 1) << c.why;
    }
    // The bound itself is a figure.
    sql::exec(state.dataDb(), "DELETE FROM data WHERE abs(data) > 1000");
    // 5e14 + 5e14 is exactly 1e15 in a double, so no rounding error can push the sum over the
    // bound.
    addFigure(a, t1, 3, 2, 5e14);
    addFigure(b, t1, 3, 2, 5e14);
    FormRecalculation(state).recalculateForm(form, "Ф30");
    EXPECT_DOUBLE_EQ(stored(report, t1, 3, 2, "repdata"), 1e15);
}
