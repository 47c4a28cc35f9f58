/*
 * Holds the tables of a new configuration against column lists written out here, so a change to
 * the schema has to be made in both places. One list covers the structure tables that exist from
 * the start, the other those added on demand. Further tests check counter keys and the names
 * accepted for figures tables.
 */
#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {
// One table with its expected columns from left to right, the form in which sql::columnNames() is
// compared.
struct TableColumns {
    const char* table;
    QStringList columns;
};

// Rows are inserted positionally into several of these tables, so the order is part of the
// file format.
const TableColumns kStructure[] = {
    {"forms", {"id", "formname", "decipher", "ind", "net"}},
    {"tables",
     {"ident", "form", "tablen", "name", "colcount", "rowcount", "fixcols", "fixrows", "floattype",
      "scan"}},
    {"columns", {"table", "column", "width"}},
    {"rows", {"table", "row", "height"}},
    {"titles",
     {"table", "column", "row", "union_sc", "union_sr", "union_ec", "union_er", "fontname",
      "fontsize", "fontbold", "fontitalic", "tchars", "txt"}},
    {"conditions",
     {"tid", "row", "column", "type", "formula", "condition", "koeff", "country", "lft", "rght",
      "midle", "types"}},
    {"int_control", {"Код", "formid", "tble", "lft", "reltion", "rght", "cycl", "commnt"}},
    {"administration", {"id", "unit", "dependence", "medicaltype", "country", "ind"}},
    {"medicaltypes", {"id", "type", "parent", "ind"}},
    {"med_type_forms", {"medicalsid", "formsid"}},
    {"reports", {"id", "report", "net", "include", "ind"}},
    {"statistics", {"base", "include"}},
    {"subreps", {"id", "name"}},
    {"populations", {"unit", "year", "common", "olds", "teens", "childs"}},
    {"populations1", {"unit", "year", "common", "olds", "teens", "childs"}},
    {"tree", {"ident", "part", "depend"}},
    {"formulas", {"term", "row", "column", "formula"}},
    {"row_titles", {"term", "row", "title", "height"}},
    {"col_titles", {"term", "column", "title", "width"}},
};

// A new structure database does not have these tables; the two schema::ensure calls add them. They
// must stay out of kStructure, because the test first requires that they are absent.
const TableColumns kCreatedWhenMissing[] = {
    {"epokaz_controls",
     {"id", "original_line", "epokaz_id", "book_number", "condition_number", "error_type",
      "form_code", "table_num", "lft", "rght", "reltion", "cycl", "commnt", "project_formid",
      "project_tble", "control_type"}},
    {"updates",
     {"id", "update_id", "version", "year", "install_date", "status", "description",
      "archive_checksum", "archive_size"}},
    {"update_forms",
     {"id", "update_id", "form_name", "form_version", "form_file", "controls_version",
      "controls_file", "has_print_doc", "has_print_txt", "install_date"}},
    {"update_global_controls",
     {"id", "update_id", "version", "file_name", "checksum", "install_date"}},
    {"installed_form_versions",
     {"form_name", "form_version", "controls_version", "last_update_id", "last_update_date"}},
};
} // namespace

class SchemaTest : public ::testing::Test {
protected:
    test::TempHome tmp;
    // Comes before main and data, which look up the connections that makeConfiguration() sets up.
    QString base = test::makeConfiguration(tmp, 2024);
    QSqlDatabase main = QSqlDatabase::database(database::kMain);
    QSqlDatabase data = QSqlDatabase::database(database::kData);
};

TEST_F(SchemaTest, StructureTablesHaveTheirColumnsInOrder)
{
    // Comparing whole lists covers number and order as well, so an added, dropped or moved column
    // fails, and the message names its table.
    for (const TableColumns& t : kStructure)
        EXPECT_EQ(sql::columnNames(main, t.table), t.columns) << t.table;
    EXPECT_EQ(sql::scalar(main, "SELECT count(*) FROM forms").toInt(), 0);
}

TEST_F(SchemaTest, YearTablesHaveTheirColumnsInOrder)
{
    // Both tables share one layout, and inserts without column names depend on it: VALUES (1, 5,
    // 2024, 1, 2, 3) means hospital 1, figure 5, year 2024, table 1, column 2, row 3.
    const QStringList figures{"hospital", "data", "year", "table", "column", "row"};
    EXPECT_EQ(sql::columnNames(data, "data"), figures);
    EXPECT_EQ(sql::columnNames(data, "repdata"), figures);
}

TEST_F(SchemaTest, SystemTablesAreCreatedWhenMissingAndLeftAloneAfterwards)
{
    for (const TableColumns& t : kCreatedWhenMissing)
        EXPECT_FALSE(sql::tableExists(main, t.table)) << t.table;
    schema::ensureEpokazControls(main);
    schema::ensureUpdateTables(main);
    // The row is written between two rounds of the same calls. If the second round made the tables
    // anew, the count at the end would be 0 instead of 1.
    sql::exec(main, "INSERT INTO updates (update_id) VALUES (?)", {"u1"});
    schema::ensureEpokazControls(main);
    schema::ensureUpdateTables(main);
    for (const TableColumns& t : kCreatedWhenMissing)
        EXPECT_EQ(sql::columnNames(main, t.table), t.columns) << t.table;
    EXPECT_EQ(sql::scalar(main, "SELECT count(*) FROM updates").toInt(), 1);
}

TEST_F(SchemaTest, CounterKeysAreReadBack)
{
    // The id is left out so that the engine assigns it. The ind of 999 differs from the expected
    // key 1, so one cannot pass for the other.
    auto q = sql::exec(main, "INSERT INTO forms (formname, decipher, ind, net) VALUES (?,?,?,?)",
                       {"Ф30", "Сведения", 999, 0});
    EXPECT_EQ(sql::lastId(q), 1);
    EXPECT_EQ(sql::scalar(main, "SELECT max(id) FROM forms").toInt(), 1);
    sql::exec(main, "INSERT INTO int_control (formid, tble) VALUES (?, ?)", {1, "(1000)"});
    // The insert gave no value for this column, so the 1 read back shows that it counts by itself
    // like the id of forms.
    EXPECT_EQ(sql::scalar(main, "SELECT \"Код\" FROM int_control").toInt(), 1);
}

TEST(FiguresTable, OnlyDataAndRepdataPass)
{
    EXPECT_EQ(schema::checkedFiguresTable("data"), QString("data"));
    EXPECT_EQ(schema::checkedFiguresTable("repdata"), QString("repdata"));
    // The comparison is exact: "forms" is a real table but holds no figures, and "DATA" is refused
    // although SQLite ignores case in table names. A table name cannot be bound as a parameter, so
    // it has to be checked before it goes into a statement.
    for (const char* bad : {"forms", "data; DROP TABLE data", "", "DATA"})
        EXPECT_THROW(schema::checkedFiguresTable(bad), KdsError) << bad;
}
