/*
 * Checks the editing of forms and tables in the structure database and the cascades that deletions
 * set off there and in the year database. The fixture builds two forms with three fully populated
 * tables, and footprint() counts what is left of a table in both databases, so one comparison
 * shows what a deletion took and what it spared. Further tests look at the audit trail of removed
 * figures, at the rollback when a statement in either database fails, and at texts and order read
 * back after saving.
 */
#include "structurefixture.h"
#include "support/audittrail.h"

#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/figureaudit.h"
#include "storage/schema.h"
#include "storage/sql.h"
#include "structure/formdefinitionfile.h"
#include "structure/formseditor.h"

#include <QSqlQuery>
#include <functional>

using namespace kds;
using namespace kds::structure;

namespace {

// Form holds t1 and t2; other holds kept, which has the same number (1000) as t1. A cascade that
// selected by table number instead of ident would damage kept and be noticed.
class FormsEditorCore : public test::StructureFixture {
protected:
    void SetUp() override
    {
        // Must run first: addForm() and addTable() write through the databases that the base class
        // sets up.
        StructureFixture::SetUp();
        form = addForm(QStringLiteral("Ф30"));
        t1 = addTable(form, QStringLiteral("(1000)"));
        t2 = addTable(form, QStringLiteral("(2000)"));
        other = addForm(QStringLiteral("Ф31"));
        kept = addTable(other, QStringLiteral("(1000)"));
        sql::exec(main(), "INSERT INTO med_type_forms VALUES (1, ?), (1, ?)", {form, other});
    }
    // Everything a cascade may touch, per table, in both files.
    QList<int> footprint(int ident) const
    {
        // The order of the counts is tables, rows, columns, titles, conditions, data, repdata. A
        // table fresh from addTable() gives 1, 2, 2, 1, 1, 1, 1.
        QList<int> counts;
        for (const char* t : {"tables", "rows", "columns", "titles", "conditions"})
            counts << count(main(), QString::fromLatin1(t), ident);
        for (const char* t : {"data", "repdata"})
            counts << count(data(), QString::fromLatin1(t), ident);
        return counts;
    }

    int form = 0, t1 = 0, t2 = 0, other = 0, kept = 0;
};

TEST_F(FormsEditorCore, DeletingAFormTakesItsLayoutAndThisYearsFiguresAndKeepsItsCellRules)
{
    deleteForm(main(), data(), form);
    EXPECT_EQ(formCount(form), 0);
    EXPECT_EQ(sql::scalar(main(), "SELECT count(*) FROM med_type_forms WHERE formsid = ?", {form})
                  .toInt(),
              0);
    // The single 1 left is the cell rule in conditions, which deleting a whole form keeps.
    for (const int ident : {t1, t2})
        EXPECT_EQ(footprint(ident), (QList<int>{0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(footprint(kept), (QList<int>{1, 2, 2, 1, 1, 1, 1}));
    EXPECT_EQ(formCount(other), 1);
}

TEST_F(FormsEditorCore, DeletingATableTakesItsCellRulesLayoutAndFigures)
{
    // Unlike the deletion of a form, this also removes the cell rule, so all seven counts drop to
    // 0.
    formdef::deleteTable(main(), data(), t1);
    EXPECT_EQ(footprint(t1), (QList<int>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(footprint(t2), (QList<int>{1, 2, 2, 1, 1, 1, 1}));
}

TEST_F(FormsEditorCore, DeletionsRecordTheFiguresTheyTook)
{
    struct Case {
        const char* command;
        std::function<void()> remove;
        QList<int> gone;
    };
    // The cases run one after the other on the same databases. The second needs kept, which
    // belongs to the other form and so survives the first.
    const QList<Case> cases = {
        {"Удаление формы", [this] { deleteForm(main(), data(), form); },
         {t1, t2}},
        {"Удаление таблицы",
         [this] { formdef::deleteTable(main(), data(), kept); },
         {kept}},
    };
    figureaudit::ensureTables(data()); // as the program's year connection has them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const int before = sql::scalar(data(), "SELECT count(*) FROM figure_events").toInt();
        c.remove();
        for (const char* figures : {"data", "repdata"}) {
            QStringList expected;
            // Each table has one figure per figures table, value 5 at column 3 and row 3. The
            // expected entry is the command, then ident/3/3, then 5 going to nothing, written as a
            // dash.
            for (int ident : c.gone)
                expected << QString("%1|%2/3/3:5>-").arg(c.command).arg(ident);
            QStringList trail = test::auditTrail(data(), 7, figures);
            // The trail grows from case to case, so it is narrowed to the current command. Both
            // lists are sorted because the order of entries is not under test.
            trail = trail.filter(c.command);
            trail.sort();
            expected.sort();
            EXPECT_EQ(trail, expected) << figures;
        }
        // One event for data and one for repdata, however many tables are deleted: the form
        // deletion takes two tables and still adds 2.
        EXPECT_EQ(sql::scalar(data(), "SELECT count(*) FROM figure_events").toInt(), before + 2);
    }
    // A table without figures removes nothing and records nothing.
    const int empty = addTable(other, QStringLiteral("(3000)"));
    // addTable() puts a figure into both tables, so they are emptied by hand before the deletion.
    sql::exec(data(), "DELETE FROM data WHERE \"table\" = ?", {empty});
    sql::exec(data(), "DELETE FROM repdata WHERE \"table\" = ?", {empty});
    formdef::deleteTable(main(), data(), empty);
    // Still the 2 + 2 events of the two cases above.
    EXPECT_EQ(sql::scalar(data(), "SELECT count(*) FROM figure_events").toInt(), 4);
}

// A statement that fails halfway through a cascade, in either file, leaves both files as they
// were: the structure database's statements run after the year database's, and the year
// database commits last.
struct InjectedFailure {
    const char* name;
    // Selects the database in which the trigger is created: the year database or the structure
    // database.
    bool inYearDatabase;
    const char* trigger;
};

// The parameter pairs a failure with a flag: true deletes the whole form, false only table t1.
class CascadeFailure : public FormsEditorCore,
                       public ::testing::WithParamInterface<std::tuple<InjectedFailure, bool>> {};

TEST_P(CascadeFailure, LeavesTheFormOrTableWhole)
{
    const auto& [failure, wholeForm] = GetParam();
    const QSqlDatabase db = failure.inYearDatabase ? data() : main();
    // An SQLite trigger fires per affected row, so it needs a row to refuse. addTable() gives each
    // table a title and a report figure, which makes the failure certain to occur.
    sql::exec(db, QString::fromLatin1(failure.trigger));
    const QList<int> before1 = footprint(t1), before2 = footprint(t2);
    EXPECT_THROW(wholeForm ? deleteForm(main(), data(), form)
                           : formdef::deleteTable(main(), data(), t1),
                 KdsError);
    EXPECT_EQ(formCount(form), 1);
    EXPECT_EQ(footprint(t1), before1);
    EXPECT_EQ(footprint(t2), before2);
    // The links to both forms must be back too, the deleted form's included.
    EXPECT_EQ(sql::scalar(main(), "SELECT count(*) FROM med_type_forms").toInt(), 2);
}

const InjectedFailure kFailures[] = {
    {"titles", false,
     "CREATE TRIGGER refuse BEFORE DELETE ON titles BEGIN SELECT RAISE(ABORT, 'отказ'); END"},
    {"tables", false,
     "CREATE TRIGGER refuse BEFORE DELETE ON tables BEGIN SELECT RAISE(ABORT, 'отказ'); END"},
    {"repdata", true,
     "CREATE TRIGGER refuse BEFORE DELETE ON repdata BEGIN SELECT RAISE(ABORT, 'отказ'); END"},
};

// Three failures times two kinds of deletion make six tests. The generator gives each a unique
// name, such as titles_form or repdata_table.
INSTANTIATE_TEST_SUITE_P(EitherFile, CascadeFailure,
                         ::testing::Combine(::testing::ValuesIn(kFailures), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "_form" : "_table");
                         });

TEST_F(FormsEditorCore, FiguresOfOtherLevelsStayWhenAFormIsDeleted)
{
    // A sub-report's year database beside the annual one.
    const QString level = home.base() + QStringLiteral("2024/data5.mdb");
    {
        // The handle is confined to this block, while the connection stays registered as level5
        // and is looked up by that name after the deletion.
        QSqlDatabase sub = database::create(QStringLiteral("level5"), level);
        schema::createYearDatabase(sub);
        sql::exec(sub, "INSERT INTO data VALUES (7, 1, 2024, ?, 3, 3)", {t1});
    }
    // The deletion is given the annual database only, so the figure stored under the same table
    // ident in the other file has to stay.
    deleteForm(main(), data(), form);
    QSqlDatabase sub = QSqlDatabase::database(QStringLiteral("level5"));
    EXPECT_EQ(count(sub, QStringLiteral("data"), t1), 1);
}

TEST_F(FormsEditorCore, TextsAreStoredAsTypedAndTheOrderAsListed)
{
    // The quotes, semicolon and comment dashes would break or change a statement assembled from
    // text, so reading the name back unchanged shows that it was passed as a value.
    const QString quoted = QStringLiteral("Ф'99\"; DROP TABLE forms; --");
    const int added =
        structure::addForm(main(), quoted, QStringLiteral("Сведения 'о' \"сети\""), true);
    EXPECT_EQ(listForms(main()).last(),
              (FormEntry{added, quoted, QStringLiteral("Сведения 'о' \"сети\""), true}));
    // Nearly the reverse of creation order, so the list cannot come out right by following the
    // ids.
    saveFormOrder(main(), {added, other, form});
    QList<int> order;
    for (const FormEntry& f : listForms(main()))
        order << f.id;
    EXPECT_EQ(order, (QList<int>{added, other, form}));

    // Changes several fields and compares the whole entry, so a field that updateTable() failed to
    // write, or overwrote wrongly, would show.
    TableEntry t = listTables(main(), form).first();
    t.number = QStringLiteral("(1'0)");
    t.name = QStringLiteral("Койки: \"всего\"");
    t.floatType = true;
    t.scan = 1;
    updateTable(main(), t);
    EXPECT_EQ(listTables(main(), form).first(), t);
}

} // namespace
