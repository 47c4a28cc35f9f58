#include "common/kdserror.h"
#include "storage/serverconnection.h"
#include "storage/serverlayout.h"

#include <gtest/gtest.h>

using namespace kds;
using namespace kds::server;

TEST(ServerLayout, SchemasOfFilesAndBack)
{
    EXPECT_EQ(structureSchema("2024"), "y2024");
    EXPECT_EQ(levelSchema("2024", 0), "y2024_l0");
    EXPECT_EQ(levelSchema("2024.1", 3), "y2024.1_l3");
    struct Case {
        const char* schema;
        bool ours;
        const char* year;
        int level; // -1: the structure
    };
    const Case cases[] = {
        {"y2024", true, "2024", -1},
        {"y2024_l0", true, "2024", 0},
        {"y2024_l17", true, "2024", 17},
        {"y2024.1", true, "2024.1", -1}, // a year folder with a dot
        {"kds", false, "", 0},
        {"public", false, "", 0},
        {"y2024_lx", false, "", 0},
        {"y2024; DROP", false, "", 0},
        {"Y2024", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto parsed = parseSchema(c.schema);
        ASSERT_EQ(parsed.has_value(), c.ours) << c.schema;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->yearFolder, c.year) << c.schema;
        EXPECT_EQ(parsed->level.value_or(-1), c.level) << c.schema;
    }
}

TEST(ServerLayout, IdentifiersAreQuotedWithTheirQuotesDoubled)
{
    EXPECT_EQ(quoted("table"), "\"table\"");
    EXPECT_EQ(quoted("Код"), "\"Код\"");
    EXPECT_EQ(quoted("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(qualified("y2024", "forms"), "\"y2024\".\"forms\"");
}

TEST(ServerLayout, KnowsTheProgramsTablesWithKeysAndCounters)
{
    const KnownTable* forms = knownTable(FileKind::Structure, "forms");
    ASSERT_NE(forms, nullptr);
    ASSERT_NE(forms->generatedKey(), nullptr);
    EXPECT_EQ(forms->generatedKey()->name, "id");
    EXPECT_TRUE(forms->autoincrement);
    const KnownTable* control = knownTable(FileKind::Structure, "int_control");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->generatedKey()->name, "Код");
    const KnownTable* versions = knownTable(FileKind::Structure, "installed_form_versions");
    ASSERT_NE(versions, nullptr);
    EXPECT_EQ(versions->generatedKey(), nullptr); // a text key
    const KnownTable* data = knownTable(FileKind::Year, "data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->column("data")->affinity, Affinity::Real);
    EXPECT_EQ(data->indexes.size(), 1);
    EXPECT_NE(knownTable(FileKind::Year, "figure_changes"), nullptr);
    EXPECT_EQ(knownTable(FileKind::Year, "forms"), nullptr);
    EXPECT_EQ(knownTable(FileKind::Structure, "mine"), nullptr);
    EXPECT_EQ(knownTables(FileKind::Structure).size(), 3); // the base, ministry, updates
}

TEST(ServerLayout, AffinityFollowsSqlitesRules)
{
    const std::pair<const char*, Affinity> cases[] = {
        {"INTEGER", Affinity::Integer},
        {"BIGINT", Affinity::Integer},
        {"VARCHAR(12)", Affinity::Text},
        {"TEXT", Affinity::Text},
        {"REAL", Affinity::Real},
        {"DOUBLE", Affinity::Real},
        {"", Affinity::Blob},
        {"BLOB", Affinity::Blob},
        {"DATETIME", Affinity::Numeric},
        {"NUMERIC", Affinity::Numeric},
    };
    for (const auto& [type, affinity] : cases)
        EXPECT_EQ(affinityOf(type), affinity) << type;
}

TEST(ServerAddress, UriTakenApartWithoutShowingThePassword)
{
    const ServerAddress a =
        ServerAddress::parse("postgresql://centre:p%40ss@db.local:6543/region?sslmode=require");
    EXPECT_EQ(a.host, "db.local");
    EXPECT_EQ(a.port, 6543);
    EXPECT_EQ(a.user, "centre");
    EXPECT_EQ(a.password, "p@ss");
    EXPECT_EQ(a.database, "region");
    EXPECT_EQ(a.options, "sslmode='require'");
    EXPECT_EQ(a.shown, "postgresql://centre@db.local:6543/region?sslmode=require");

    const ServerAddress s =
        ServerAddress::parse("postgres:///region?host=/run/postgresql&password=x&user=u");
    EXPECT_EQ(s.host, "/run/postgresql");
    EXPECT_EQ(s.user, "u");
    EXPECT_EQ(s.password, "x");
    EXPECT_FALSE(s.shown.contains("password")) << s.shown.toStdString();

    const ServerAddress quotes = ServerAddress::parse("postgresql://h/db?application_name=a'b%5Cc");
    EXPECT_EQ(quotes.options, "application_name='a\\'b\\\\c'");

    for (const char* bad : {"/var/lib/kds", "postgresql://host", "postgresql://host/",
                            "postgresql://host/db?options=a;b", "postgresql://host/db?Bad-Key=1",
                            "postgresql://host/db?port=x"})
        EXPECT_THROW(ServerAddress::parse(bad), KdsError) << bad;
    EXPECT_FALSE(ServerAddress::isUri("/home/centre/region"));
}
