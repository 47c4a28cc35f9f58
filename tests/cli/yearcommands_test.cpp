/*
 * Tests the catalog and create-year commands of kdsctl on a small base. SetUp lets the program
 * create the year 2024 and then inserts one form, one table, one unit and one level straight into
 * the structure database, so the expected output can be written out in full. Commands run through
 * run(), and their effect on any year is read back with scalar(). Both database helpers use the
 * connection name "probe", so each closes it before returning.
 */
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

namespace {

class YearCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto r = run({"--year", "2024", "init", "--name", "Область"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Must be set before the first exec(), which builds the database path from it.
        base = layout::withSlash(tmp.path("b"));
        // The name is stored with a small letter on purpose: the catalog is expected to print it
        // as Ф30.
        exec(2024,
             "INSERT INTO forms (id, formname, decipher, ind) VALUES (7, 'ф30', 'Сведения', 1)");
        exec(2024,
             "INSERT INTO tables (ident, form, tablen, name) VALUES (11, 7, '(1000)', 'Штаты')");
        exec(2024,
             "INSERT INTO administration (id, unit, dependence, ind) VALUES (3, 'ЦРБ', 0, 1)");
        exec(2024, "INSERT INTO subreps (id, name) VALUES (5, 'Полугодие')");
    }
    test::CtlResult run(QStringList args) const
    {
        // The year is not added here, because create-year and the refusals are tested with
        // different ones.
        args = QStringList{"--home", tmp.path("h"), "--base", tmp.path("b")} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    int scalar(int year, const QString& statement) const
    {
        int v = 0;
        {
            // The handle has to be gone before the connection is closed, hence the inner block.
            QSqlDatabase db = database::open("probe", layout::structureDatabase(base, year));
            v = sql::scalar(db, statement).toInt();
        }
        database::close("probe");
        return v;
    }
    void exec(int year, const QString& statement) const
    {
        {
            QSqlDatabase db = database::open("probe", layout::structureDatabase(base, year));
            sql::exec(db, statement);
        }
        database::close("probe");
    }

    test::TempHome tmp;
    QString base;
};

} // namespace

TEST_F(YearCommands, CatalogPrintsIdTabString)
{
    struct Case {
        const char* which;
        const char* expected;
    };
    // A table's label is put together from its form and its own row: form ф30 with table (1000)
    // named Штаты gives Ф30*Т(1000) - Штаты.
    for (const Case& c : {Case{"forms", "7\tФ30 - Сведения\n"},
                          Case{"tables", "11\tФ30*Т(1000) - Штаты\n"}, Case{"units", "3\tЦРБ\n"}}) {
        const auto r = run({"--year", "2024", "catalog", c.which});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, QString(c.expected)) << c.which;
    }
    const auto json = run({"--year", "2024", "--json", "catalog", "forms"});
    EXPECT_TRUE(json.out.contains("\"text\": \"Ф30 - Сведения\"")) << json.out.toStdString();

    // An unknown catalog, a missing catalog name and a year that does not exist all end with exit
    // code 2.
    EXPECT_EQ(run({"--year", "2024", "catalog", "reports"}).exitCode, 2);
    EXPECT_EQ(run({"--year", "2024", "catalog"}).exitCode, 2);
    EXPECT_EQ(run({"--year", "2019", "catalog", "forms"}).exitCode, 2) << "no such year";
}

TEST_F(YearCommands, CreateYearAnswersTheLevelQuestionByOption)
{
    // Without --keep-levels the forms are copied but the level is not, neither as a subreps row
    // nor as a database file for level 5.
    auto r = run({"--year", "2025", "create-year", "--from", "2024"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(scalar(2025, "SELECT count(*) FROM forms"), 1);
    EXPECT_EQ(scalar(2025, "SELECT count(*) FROM subreps"), 0);
    EXPECT_FALSE(QFileInfo::exists(layout::yearDatabase(base, 2025, 5)));
    EXPECT_TRUE(r.out.contains("2025")) << r.out.toStdString();

    r = run({"--year", "2026", "create-year", "--from", "2024", "--keep-levels"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(scalar(2026, "SELECT count(*) FROM subreps WHERE id = 5"), 1);
    // A kept level needs both parts, its row in subreps and its own database file.
    EXPECT_TRUE(QFileInfo(layout::yearDatabase(base, 2026, 5)).isFile());

    EXPECT_EQ(run({"--year", "2027", "create-year"}).exitCode, 2) << "--from is required";
    // A year cannot be created from itself. The count that follows shows that the refusal left the
    // level of 2024 in place.
    EXPECT_EQ(run({"--year", "2024", "create-year", "--from", "2024"}).exitCode, 2);
    EXPECT_EQ(scalar(2024, "SELECT count(*) FROM subreps"), 1);
    // The source year 2010 does not exist.
    EXPECT_EQ(run({"--year", "2028", "create-year", "--from", "2010"}).exitCode, 2);
}
