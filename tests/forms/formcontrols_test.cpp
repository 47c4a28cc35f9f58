#include "enginefixture.h"
#include "forms/formcontrols.h"
#include "storage/sql.h"

using namespace kds;

namespace {

// Forms Ф30 (tables (1000), (2000) and a table numbered without parentheses) and the
// network form Ф47; one institution of type 1 that fills in Ф30 only.
class FormControlsTest : public test::EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        f30 = addForm("Ф30");
        f47 = addForm("Ф47", true);
        t1 = addTable(f30, "(1000)", 4, 4);
        t2 = addTable(f30, "(2000)", 4, 4);
        addTable(f30, "3000", 4, 4);
        t47 = addTable(f47, "(1000)", 4, 4);
        sql::exec(state.mainDb(), "INSERT INTO med_type_forms VALUES (1, ?)", {f30});
        u = addUnit("U", 1);
        state.mode = "Input";
        state.dataTable = "data";
        state.currentUnit = u;
        addFigure(u, t1, 2, 1, 5);
        addFigure(u, t2, 2, 1, 6);
        addFigure(u, t47, 2, 1, 1);
        rebuild();
    }

    QStringList lines() const
    {
        QStringList out;
        for (const ErrorLine& line : state.errorList)
            out << line.text;
        return out;
    }

    int f30 = 0, f47 = 0, t1 = 0, t2 = 0, t47 = 0, u = 0;
};

TEST_F(FormControlsTest, ListedFormsFollowTypeAndNetworkFlag)
{
    const QList<ListedForm> forms = listedForms(state, 1);
    ASSERT_EQ(forms.size(), 1);
    EXPECT_EQ(forms.first().name, "Ф30");
    EXPECT_EQ(forms.first().tables, (QStringList{"(1000)", "(2000)"})); // stops at "3000"
    EXPECT_TRUE(listedForms(state, 2).isEmpty());                       // no forms assigned
    state.networkFlag = true;
    EXPECT_EQ(listedForms(state, -1).first().name, "Ф47");
}

TEST_F(FormControlsTest, AllControlsWithHeadersAndContexts)
{
    const int intra = addControl(f30, "(1000)", "СТР1ГР2", ">", "10", {}, "мало");
    addControl(f30, "(2000)", "СТР1ГР2", "=", "6"); // holds: its header goes again
    addControl(f30, "", "Т[1000]СТР1ГР2", "=", "Т[2000]СТР1ГР2", {}, "разные");
    addControl(0, {}, "Ф30Т[1000]СТР1ГР2", "=", "0", {}, "межформенный");
    addControl(0, {}, "Ф47Т[1000]СТР1ГР2", "=", "0", {}, "сеть"); // only in the network report
    FormControls controls(state);
    const ControlRunResult result = controls.all(listedForms(state, 1), "Ф30");
    EXPECT_EQ(lines(), (QStringList{"Ф30т(1000)", "5.00>10\tФ30Т[1000]\tмало",
                                    "Ф30 - межтабличный контроль", "5.00=6.00\tФ30\tразные",
                                    "Межформенный контроль", "5.00=0\t\tмежформенный"}));
    EXPECT_EQ(state.errorList.at(1).code, intra);
    EXPECT_EQ(result.errorLines, 3);
    EXPECT_EQ(result.message, "Обнаружены ошибки контроля");
}

TEST_F(FormControlsTest, InterFormFilterByNetworkFlag)
{
    addControl(0, {}, "Ф30Т[1000]СТР1ГР2", "=", "0", {}, "обычный");
    addControl(0, {}, "ф47т[1000]СТР1ГР2", "=", "0", {}, "сеть");
    FormControls controls(state);
    controls.interForm("Ф30");
    EXPECT_EQ(lines(), (QStringList{"Межформенный контроль", "5.00=0\t\tобычный"}));
    state.networkFlag = true;
    controls.interForm("Ф47");
    EXPECT_EQ(lines(), (QStringList{"Межформенный контроль", "1.00=0\t\tсеть"}));
}

TEST_F(FormControlsTest, NothingFoundRemovesTheHeader)
{
    addControl(f30, "", "Т[1000]СТР1ГР2", "<", "Т[2000]СТР1ГР2");
    FormControls controls(state);
    const ControlRunResult result = controls.interTable(f30, "Ф30");
    EXPECT_TRUE(state.errorList.isEmpty());
    EXPECT_EQ(result.message, "Ошибок контроля нет");
}

} // namespace

namespace {

// The controls and plans kept between runs must never hide a change: of a control's text, of
// a figure, made on this connection or through another one, or of a table's size.
TEST_F(FormControlsTest, RepeatedRunsSeeEveryChange)
{
    const int code = addControl(f30, "(1000)", "СТР1ГР2", ">", "10", {}, "мало");
    FormControls controls(state);
    const QList<ListedForm> forms = listedForms(state, 1);
    controls.all(forms, "Ф30");
    EXPECT_EQ(lines(), (QStringList{"Ф30т(1000)", "5.00>10\tФ30Т[1000]\tмало"}));

    sql::exec(state.mainDb(), "UPDATE int_control SET rght = '4' WHERE \"Код\" = ?", {code});
    controls.all(forms, "Ф30");
    EXPECT_TRUE(lines().isEmpty()) << lines().join('\n').toStdString();

    // Another connection to the same structure database changes the comment and the relation.
    {
        QSqlDatabase other = QSqlDatabase::cloneDatabase(state.mainDb(), "formcontrols-other");
        ASSERT_TRUE(other.open());
        sql::exec(other,
                  "UPDATE int_control SET reltion = '<', commnt = 'много' WHERE "
                  "\"Код\" = ?",
                  {code});
        other.close();
    }
    QSqlDatabase::removeDatabase("formcontrols-other");
    controls.all(forms, "Ф30");
    EXPECT_EQ(lines(), (QStringList{"Ф30т(1000)", "5.00<4\tФ30Т[1000]\tмного"}));

    sql::exec(state.dataDb(), "UPDATE data SET data = 7 WHERE hospital = ? AND \"table\" = ?",
              {u, t1});
    controls.all(forms, "Ф30");
    EXPECT_EQ(lines(), (QStringList{"Ф30т(1000)", "7.00<4\tФ30Т[1000]\tмного"}));

    // The table loses its first graphs: the same control now names a cell outside it.
    sql::exec(state.mainDb(), "UPDATE tables SET fixcols = 2 WHERE ident = ?", {t1});
    rebuild();
    controls.all(forms, "Ф30");
    ASSERT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines().at(1).startsWith("ВПТ ")) << lines().at(1).toStdString();
}

} // namespace
