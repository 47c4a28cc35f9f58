/*
 * Checks kdsctl's compare-controls command, which compares the controls of the year asked with
 * those of the year before. The fixture makes a 2024 demo base and copies its structure file to
 * 2023, so a difference can come only from what a test changes. Each test alters the titles table
 * of one year through a direct connection, closes it and runs the command. Exit code 0 stands for
 * no differences, 1 for differences and 2 for a form that is not found.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kds;

namespace {

class CompareControls : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(run({"demo"}).exitCode, 0);
        // Last year: the same structure as this year's.
        QDir().mkpath(tmp.path("b/2023"));
        // QFile::copy creates no folders, so the 2023 folder has to exist by now.
        ASSERT_TRUE(QFile::copy(tmp.path("b/2024/kdsmain.mdb"), tmp.path("b/2023/kdsmain.mdb")));
    }
    // Fixed to 2024, which makes 2023 the year compared with; the test for 2025 calls runKdsctl
    // with options of its own.
    test::CtlResult run(QStringList args)
    {
        args =
            QStringList{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    test::TempHome tmp;
};

TEST_F(CompareControls, ARetitledRowMakesItsControlsDiffer)
{
    // The baseline: the two structures are still identical, so the differences found later are due
    // to the new title.
    const auto same = run({"compare-controls", "--form", "Ф101"});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_EQ(same.out, "Расхождений не найдено\n");
    {
        QSqlDatabase db = database::open("retitle", tmp.path("b/2024/kdsmain.mdb"));
        // Row 1 of Ф101 table (1000) ("Врачи — всего") gets another title this year.
        sql::exec(db, "UPDATE titles SET txt = 'Врачи, включая совместителей' WHERE \"table\" = "
                      "(SELECT ident FROM tables WHERE tablen = '(1000)' AND form = (SELECT id "
                      "FROM forms WHERE formname = 'Ф101')) AND \"column\" = 1 AND \"row\" = 5");
    }
    database::close("retitle");
    const auto changed = run({"compare-controls", "--form", "Ф101"});
    EXPECT_EQ(changed.exitCode, 1) << changed.err.toStdString();
    EXPECT_TRUE(changed.out.contains("Контролей с расхождениями: ")) << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("Строка 1")) << changed.out.toStdString();
    const auto json = run({"--json", "compare-controls", "--form", "Ф101"});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonArray records = QJsonDocument::fromJson(json.out.toUtf8()).array();
    // Output that is not a JSON array also ends up as an empty array here, and at(0) below needs a
    // record.
    ASSERT_FALSE(records.isEmpty()) << json.out.toStdString();
    EXPECT_GT(records.at(0)["code"].toInt(), 0);
    // Looks through all records, so the test does not depend on their order.
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const QJsonValue& r) {
        return r["comment"].toString().contains("Строка 1");
    })) << json.out.toStdString();
    // Without --form the JSON is one object for the whole search, not the array of records given
    // for a single form. The exact comparison below also proves that no other table is listed.
    const QJsonObject search =
        QJsonDocument::fromJson(run({"--json", "compare-controls"}).out.toUtf8()).object();
    EXPECT_EQ(search["intraTable"]["tables"].toArray(), QJsonArray{"Ф101 - (1000)"});
    const auto report = run({"compare-controls"});
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_TRUE(report.out.contains("   Есть расхождения в таблицах:\n   - Ф101 - (1000)\n"))
        << report.out.toStdString();
    EXPECT_EQ(run({"compare-controls", "--form", "Ф999"}).exitCode, 2);
}

// The previous year is the one before --year, whatever year the window opened last.
TEST_F(CompareControls, ThePreviousYearIsTheOneBeforeTheYearAsked)
{
    const QStringList at2025{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2025"};
    // The 2025 base is created from 2024 before the title is changed, so that title is what sets
    // the two years apart.
    const auto created =
        test::runKdsctl(KDSCTL_PATH, at2025 + QStringList{"create-year", "--from", "2024"});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    {
        QSqlDatabase db = database::open("retitle", tmp.path("b/2025/kdsmain.mdb"));
        sql::exec(db, "UPDATE titles SET txt = 'Врачи, включая совместителей' WHERE \"table\" = "
                      "(SELECT ident FROM tables WHERE tablen = '(1000)' AND form = (SELECT id "
                      "FROM forms WHERE formname = 'Ф101')) AND \"column\" = 1 AND \"row\" = 5");
    }
    database::close("retitle");
    // The window last worked on 2024: its year is in the settings file.
    SettingsFile settings = SettingsFile::load(tmp.path("h/kds"));
    settings.setYear(2024);
    settings.save();
    // Must compare 2025 with 2024. Were the year taken from the settings file instead, 2024 would
    // be compared with its unchanged copy in 2023 and nothing would be found.
    const auto differing =
        test::runKdsctl(KDSCTL_PATH, at2025 + QStringList{"compare-controls", "--form", "Ф101"});
    EXPECT_EQ(differing.exitCode, 1) << differing.err.toStdString();
    EXPECT_TRUE(differing.out.contains("Строка 1")) << differing.out.toStdString();
    EXPECT_TRUE(differing.out.contains("Контролей с расхождениями: "))
        << differing.out.toStdString();
}

// A reference that last year's structure cannot decipher is no difference.
TEST_F(CompareControls, AFailingDecipherOfLastYearIsPassedOver)
{
    {
        // Only the titles of 2023 are dropped; its other tables stay, so the command still has a
        // previous year to read.
        QSqlDatabase db = database::open("broken", tmp.path("b/2023/kdsmain.mdb"));
        sql::exec(db, "DROP TABLE titles");
    }
    database::close("broken");
    const auto result = run({"compare-controls", "--form", "Ф101"});
    // Neither 1 nor 2: a reference that cannot be deciphered counts as no difference and does not
    // fail the command.
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Расхождений не найдено\n");
}

} // namespace
