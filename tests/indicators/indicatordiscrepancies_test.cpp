/*
 * Checks the search for formulas whose references mean something else than a year ago. SetUp
 * copies this year's structure database to the previous year and renames graph 3 there, so
 * references to graph 3 differ and those to graph 4 do not. Four sets cover a changed reference,
 * an unchanged one, a formula without references and a set with no formulas. The cases ask about
 * one set, a single formula or the whole tree.
 */
#include "indicatorfixture.h"
#include "qstringprint.h"

#include "common/kdserror.h"
#include "indicators/indicatordiscrepancies.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>
#include <QFile>

using namespace kds;

namespace {

class DiscrepancyTest : public test::IndicatorFixture {
protected:
    void SetUp() override
    {
        IndicatorFixture::SetUp();
        // Both titles must be stored before the file is copied, or last year would lack them.
        title(main(), 3, "Койки");
        title(main(), 4, "Врачи");
        // Last year: the same structure, graph 3 titled differently.
        QDir().mkpath(layout::yearDir(state.baseDir, kYear - 1));
        const QString previous = layout::structureDatabase(state.baseDir, kYear - 1);
        ASSERT_TRUE(QFile::copy(layout::structureDatabase(state.baseDir, kYear), previous));
        {
            QSqlDatabase db = database::open("discrepancy-prev", previous);
            sql::exec(db, "UPDATE titles SET txt = 'Койки на начало года' WHERE \"column\" = 3");
        }
        database::close("discrepancy-prev");
        root = makeSet("Корень", 0, {}, {});
        // The cell refers to graph 3 and the identifier to graph 4, so exactly one of the two
        // references is reported.
        changed = makeSet("Меняется", root, {"", "Г"}, {"", "С"}, {{1, 1, "Ф1Т(100)СТР1ГР3/2;%"}},
                          {"X=Ф1Т(100)СТР2ГР4"});
        same = makeSet("Не меняется", root, {"", "Г"}, {"", "С"}, {{1, 1, "Ф1Т(100)СТР1ГР4"}});
        none = makeSet("Без ссылок", root, {"", "Г"}, {"", "С"}, {{1, 1, "1+2"}});
    }
    // Adds a title of a single cell in row 1: the merged area starts and ends at the same graph.
    void title(const QSqlDatabase& db, int graph, const QString& text)
    {
        sql::exec(db,
                  "INSERT INTO titles (\"table\", \"column\", \"row\", union_sc, union_sr, "
                  "union_ec, union_er, txt) VALUES (?, ?, 1, ?, 1, ?, 1, ?)",
                  {table100, graph, graph, graph, text});
    }
    int root = 0, changed = 0, same = 0, none = 0;
};

TEST_F(DiscrepancyTest, ReferencesWhoseDecipherChangedAreListed)
{
    IndicatorDiscrepancies check(state);
    const QStringList refs = check.differingReferences(changed);
    ASSERT_EQ(refs.size(), 1) << refs.join(',').toStdString();
    EXPECT_TRUE(refs[0].contains("ГР3"));
    EXPECT_TRUE(check.differingReferences(same).isEmpty());
    // Graph 3 is enough to make the formula differ, whatever the row.
    EXPECT_TRUE(check.formulaDiffers("Ф1Т(100)СТР2ГР3+1"));
    EXPECT_FALSE(check.formulaDiffers("Ф1Т(100)СТР2ГР4+1"));
    EXPECT_TRUE(check.formulaDiffers("Ф1Т(100)СТР2ГР4/Ф1Т(100)СТР1ГР3;%")); // suffix left out
    // A reference whose decipher fails is not counted.
    EXPECT_FALSE(check.formulaDiffers("Ф7Т(100)СТР1ГР3"));
}

TEST_F(DiscrepancyTest, SetsWithoutFormulasOrReferencesSaySo)
{
    IndicatorDiscrepancies check(state);
    // The message is part of the check, so the exception is caught by hand. FAIL() returns from
    // the test if nothing was thrown.
    try {
        check.differingReferences(root);
        FAIL();
    } catch (const KdsError& e) {
        EXPECT_EQ(e.message(), "Не найдено формул для таблицы");
    }
    try {
        check.differingReferences(none);
        FAIL();
    } catch (const KdsError& e) {
        EXPECT_EQ(e.message(), "Не найдено формул в выражениях");
    }
}

TEST_F(DiscrepancyTest, AllSetsAreListedByTheirPathWithProgress)
{
    IndicatorDiscrepancies check(state);
    QStringList progress;
    const auto lines = check.setsWithDiscrepancies([&](const QString& name, int n, int total) {
        progress << QStringLiteral("%1 %2/%3").arg(name).arg(n).arg(total);
    });
    // The two sets that raise an error when asked alone are passed over here without one.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, QStringLiteral("Корень -> Меняется (ID: %1)").arg(changed));
    // Progress is reported for every set, including those without a discrepancy.
    EXPECT_EQ(progress.size(), 4);
    // Set names contain spaces, so the counter is taken from the last word.
    EXPECT_EQ(progress.last().section(' ', -1), "4/4");
}

TEST_F(DiscrepancyTest, NoPreviousYearMeansNoDiscrepancy)
{
    // SetUp has closed its connection to this file. With the file gone the result is empty, not an
    // error.
    QFile::remove(layout::structureDatabase(state.baseDir, kYear - 1));
    IndicatorDiscrepancies check(state);
    EXPECT_TRUE(check.differingReferences(changed).isEmpty());
}

} // namespace
