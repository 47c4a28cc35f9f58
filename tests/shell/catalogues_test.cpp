/*
 * Checks the lists that Catalogues builds from the structure database and the lookups that search
 * them. The fixture inserts forms, tables, units and indicator sets in an order that differs from
 * the sorted one and then calls rebuild, so the tests start from filled lists. The unit lists are
 * parallel: one position addresses the name, id, dependence and tree position of the same unit.
 * Where a test needs changed rows to appear in the lists, it rebuilds them first; formIdByName is
 * handed the connection instead.
 */
#include "common/kdserror.h"
#include "shell/catalogues.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {

// Three forms (one stored in lower case, one a net form, two with the same ind) and tables of
// which "100" is a prefix of "1000" and "10" of both.
class CataloguesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, because the kMain connection fetched on the next line must already
        // exist.
        test::makeConfiguration(tmp, 2024);
        db = QSqlDatabase::database(database::kMain);
        auto form = [&](const QString& name, const QString& decipher, int ind, int net) {
            return sql::lastId(sql::exec(
                db, "INSERT INTO forms (formname, decipher, ind, net) VALUES (?, ?, ?, ?)",
                {name, decipher, ind, net}));
        };
        // Ф30 and Ф12 share ind 2, so the id decides and Ф30, inserted first, precedes Ф12. ф14дс
        // has ind 1 and goes before both although it is inserted second.
        f30 = form("Ф30", "Сведения о медицинской организации", 2, 0);
        f14 = form("ф14дс", "Дневные стационары", 1, -1);
        f12 = form("Ф12", "Заболеваемость", 2, 0);
        auto table = [&](qint64 formId, const QString& n, const QString& name, int cols, int rows,
                         int floattype) {
            return sql::lastId(
                sql::exec(db,
                          "INSERT INTO tables (form, tablen, name, colcount, rowcount, "
                          "fixcols, fixrows, floattype, scan) "
                          "VALUES (?, ?, ?, ?, ?, 2, 3, ?, 7)",
                          {formId, n, name, cols, rows, floattype}));
        };
        // "1000" goes in before "100", so a list in insertion order would fail the tests. Its
        // floattype of -1 is there to be read back as 1.
        t1000 = table(f30, "1000", "Штаты", 10, 20, -1);
        t100 = table(f30, "100", "Кадры", 5, 6, 0);
        t2000 = table(f30, "2000", "Коечный фонд", 4, 4, 0);
        t2000bis = table(f30, "2000", "Коечный фонд (повтор)", 9, 9, 0);
        t14 = table(f14, "(1000)", "Стационар", 3, 3, 0);
        auto unit = [&](const QString& name, qint64 dependence, int ind) {
            return sql::lastId(
                sql::exec(db, "INSERT INTO administration (unit, dependence, ind) VALUES (?, ?, ?)",
                          {name, dependence, ind}));
        };
        // Область is inserted before Город but has the higher ind, and Северный before Южный
        // likewise, so sorting by ind has to swap both pairs.
        region = unit("Область", 0, 1);
        city = unit("Город", 0, 0);
        north = unit("Северный район", region, 2);
        south = unit("Южный район", region, 1);
        hospital = unit("ЦРБ", south, 1);
        sql::exec(db, "INSERT INTO tree (part, depend) VALUES ('Яслинезависимый', 0), "
                      "('Кадры', 0), ('Врачи', 1)");
        // Must follow the inserts, since the lists are filled from the rows present at this
        // moment.
        cat.rebuild(db);
    }
    void TearDown() override
    {
        // Drops the fixture's handle before the connection is closed; Qt expects no QSqlDatabase
        // copy to be left when a connection is removed.
        db = QSqlDatabase();
        database::close(database::kMain);
        database::close(database::kData);
    }

    test::TempHome tmp;
    QSqlDatabase db;
    Catalogues cat;
    qint64 f30 = 0, f14 = 0, f12 = 0;
    qint64 t1000 = 0, t100 = 0, t2000 = 0, t2000bis = 0, t14 = 0;
    qint64 region = 0, city = 0, north = 0, south = 0, hospital = 0;
};

} // namespace

TEST_F(CataloguesTest, StringsHaveTheSharedFormats)
{
    EXPECT_EQ(cat.forms,
              (QStringList{"Ф14ДС - Дневные стационары", "Ф30 - Сведения о медицинской организации",
                           "Ф12 - Заболеваемость"}))
        << "ordered by ind, ties by id; names upper-cased";
    EXPECT_EQ(cat.formIds, (QList<int>{int(f14), int(f30), int(f12)}));
    EXPECT_EQ(cat.netForms, QStringList{"ф14дс"}) << "net forms keep the stored spelling";

    EXPECT_EQ(cat.tables,
              (QStringList{"Ф30*Т100 - Кадры", "Ф30*Т1000 - Штаты", "Ф30*Т2000 - Коечный фонд",
                           "Ф30*Т2000 - Коечный фонд (повтор)", "Ф14ДС*Т(1000) - Стационар"}))
        << "ordered by form id then table number as text";
    // Position 1 is Ф30*Т1000, because "100" sorts before "1000" as text. The matrix row must
    // describe the same table as the string at that position.
    const auto& m = cat.tableMatrix.at(1);
    EXPECT_EQ(m[Catalogues::Ident], t1000);
    EXPECT_EQ(m[Catalogues::ColCount], 10);
    EXPECT_EQ(m[Catalogues::RowCount], 20);
    EXPECT_EQ(m[Catalogues::FixCols], 2);
    EXPECT_EQ(m[Catalogues::FixRows], 3);
    EXPECT_EQ(m[Catalogues::FloatType], 1) << "a stored -1 counts as true";
    EXPECT_EQ(m[Catalogues::Scan], 7);
    EXPECT_EQ(cat.tableMatrix.at(0)[Catalogues::FloatType], 0);

    EXPECT_EQ(cat.units, (QStringList{"Город", "Область", "Южный район", "Северный район", "ЦРБ"}))
        << "ordered by dependence then ind";
    EXPECT_EQ(cat.unitIds,
              (QList<int>{int(city), int(region), int(south), int(north), int(hospital)}));
    // ЦРБ is last because its parent Южный район has a higher id than Область, the parent of the
    // two districts; top-level units carry 0.
    EXPECT_EQ(cat.unitDependence, (QList<int>{0, 0, int(region), int(region), int(south)}));
    EXPECT_EQ(cat.unitCount(), 5);

    EXPECT_EQ(cat.indicatorSets, (QStringList{"Кадры", "Яслинезависимый", "Врачи"}))
        << "ordered by depend then part";
    EXPECT_EQ(cat.indicatorSetDepend, (QList<int>{0, 0, 1}));
}

TEST_F(CataloguesTest, TableLookups)
{
    struct Case {
        const char* form;
        const char* table;
        qint64 expected;
    };
    // The form name must match apart from letter case, while the table key is compared as a
    // beginning. "10" therefore finds "100", the first entry in list order that starts with it,
    // and a key without a match gives -1.
    const Case cases[] = {
        {"Ф30", "100", t100},                             // a prefix of "1000" finds itself first
        {"Ф30", "1000", t1000},   {"ф30", "1000", t1000}, // form name typed in lower case
        {"Ф30", "10", t100},                              // prefix rule: first in text order
        {"Ф30", "2000", t2000},                           // ties: catalogue order
        {"Ф14дс", "(1000)", t14}, {"ф14ДС", "(1000)", t14}, {"Ф30", "3000", -1},
        {"Ф12", "100", -1},       {"Ф99", "100", -1},
        {"Ф30", "1000 - шТАТ", t1000}, // the key may run on into the name, any letter case
    };
    for (const Case& c : cases)
        EXPECT_EQ(cat.tableId(c.form, c.table), c.expected) << c.form << " " << c.table;

    EXPECT_EQ(cat.tableIdByFormId(QString::number(f30), "1000"), t1000);
    EXPECT_EQ(cat.tableIdByFormId(QString::number(f12), "1000"), -1);
    // An id of -1, which a failed form lookup returns, passes through as another -1 instead of an
    // error.
    EXPECT_EQ(cat.tableIdByFormId("-1", "1000"), -1);

    // The bounds are one larger than the stored counts: 10 columns and 20 rows give 11 and 21. The
    // fixed columns and rows, 2 and 3, stay as stored.
    EXPECT_EQ(cat.tableBounds("ф30", "1000"), (TableBounds{11, 21, 2, 3}));
    EXPECT_EQ(cat.tableBounds("Ф30", "2000"), (TableBounds{5, 5, 2, 3}));
    EXPECT_FALSE(cat.tableBounds("Ф30", "9").found());
    EXPECT_EQ(cat.tableBounds("Ф30", "9").columns, 0);
    EXPECT_EQ(cat.tableBoundsByFormId(int(f30), "100"), (TableBounds{6, 7, 2, 3}));
    // Three failures are told apart: -1 and a form without tables both give bounds that are not
    // found, while an id that belongs to no form throws.
    EXPECT_FALSE(cat.tableBoundsByFormId(-1, "100").found());
    EXPECT_FALSE(cat.tableBoundsByFormId(int(f12), "100").found());
    EXPECT_THROW(cat.tableBoundsByFormId(9999, "100"), KdsError);
}

TEST_F(CataloguesTest, FormAndUnitLookups)
{
    EXPECT_EQ(cat.formNameOfId(int(f14)), "Ф14ДС");
    EXPECT_EQ(cat.formNameOfId(int(f30)), "Ф30");
    EXPECT_EQ(cat.formNameOfId(9999), "");

    EXPECT_EQ(formIdByName(db, "Ф30"), f30);
    EXPECT_EQ(formIdByName(db, "ф30"), f30);
    EXPECT_EQ(formIdByName(db, "Ф14ДС"), f14) << "Cyrillic folds both ways";
    EXPECT_EQ(formIdByName(db, "Ф3"), -1) << "whole names only";
    EXPECT_EQ(formIdByName(db, ""), -1);
    // The twin differs from Ф30 in letter case alone and has the lower ind of 0, so a lookup that
    // preferred the lowest ind would return it.
    const qint64 twin = sql::lastId(
        sql::exec(db, "INSERT INTO forms (formname, decipher, ind) VALUES ('ф30', 'копия', 0)"));
    EXPECT_EQ(formIdByName(db, "Ф30"), f30) << "the first row wins over " << twin;

    EXPECT_EQ(cat.unitPosition(int(city)), 0);
    EXPECT_EQ(cat.unitPosition(int(hospital)), 4);
    EXPECT_EQ(cat.unitPosition(9999), -1);
    // Index 3 is the second of the two "2000" tables. A search by ident reaches it, whereas a
    // search by number stops at the first.
    EXPECT_EQ(cat.tableIndexOfIdent(int(t2000bis)), 3);
    EXPECT_EQ(cat.tableIndexOfIdent(9999), -1);
}

TEST_F(CataloguesTest, UnitTreeStoresPreOrderPositions)
{
    // A unit whose parent is missing and a cycle stay out of the tree.
    const qint64 orphan = sql::lastId(sql::exec(
        db, "INSERT INTO administration (unit, dependence, ind) VALUES ('Без отца', 9999, 0)"));
    // SetUp built the unit lists before the orphan was inserted, so they are refreshed before the
    // tree is made from them.
    cat.rebuildUnits(db);
    // Besides returning the roots, this call fills unitTreePosition, which is compared further
    // down.
    const QList<UnitNode> roots = cat.buildUnitTree();
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0].text, "Город");
    EXPECT_EQ(roots[0].id, city);
    EXPECT_TRUE(roots[0].children.isEmpty());
    EXPECT_EQ(roots[1].text, "Область");
    ASSERT_EQ(roots[1].children.size(), 2);
    EXPECT_EQ(roots[1].children[0].text, "Южный район");
    EXPECT_EQ(roots[1].children[0].children.at(0).id, hospital);
    EXPECT_EQ(roots[1].children[1].text, "Северный район");

    // Positions: Город 0, Область 1, Южный 2, ЦРБ 3, Северный 4; at the catalogue positions.
    QList<int> expected;
    // The lists run by dependence, so ЦРБ stands at 4 after Северный at 3, while the tree visits
    // ЦРБ first as a child of Южный. The expected positions are thus 0, 1, 2, 4, 3, with -1 for
    // the orphan.
    for (int i = 0; i < cat.unitCount(); ++i) {
        const int id = cat.unitIds.at(i);
        expected << (id == city       ? 0
                     : id == region   ? 1
                     : id == south    ? 2
                     : id == hospital ? 3
                     : id == north    ? 4
                                      : -1);
    }
    EXPECT_EQ(cat.unitTreePosition, expected);
    EXPECT_EQ(cat.unitTreePosition.at(cat.unitPosition(int(orphan))), -1);
    EXPECT_EQ(roots[1].children[1].position, 4);
}

TEST_F(CataloguesTest, RebuildReplacesEverything)
{
    sql::exec(db, "DELETE FROM tables");
    // The new name ends in a small letter, so the expected "Ф30-Н" shows both that the row was
    // read again and that it was upper-cased. Its ind is unchanged, which keeps it at position 1.
    sql::exec(db, "UPDATE forms SET formname = 'Ф30-н' WHERE id = ?", {f30});
    cat.rebuild(db);
    EXPECT_TRUE(cat.tables.isEmpty());
    EXPECT_TRUE(cat.tableMatrix.isEmpty());
    EXPECT_EQ(cat.forms.at(1), "Ф30-Н - Сведения о медицинской организации");
    EXPECT_EQ(cat.tableId("Ф30", "1000"), -1);
    EXPECT_EQ(cat.unitCount(), 5);
}
