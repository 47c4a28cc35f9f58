/*
 * Checks that kdsctl's compare-controls notices a structural difference between the working year
 * and the year before. The fixture copies the 2024 structure base to 2023, so both years start
 * identical; the test then retitles one row in 2024 and expects the exit code to go from 0 to 1.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>
#include <QFile>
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
        // The copy must follow the demo run, which makes the source file, and mkpath, since
        // QFile::copy creates no folders.
        ASSERT_TRUE(QFile::copy(tmp.path("b/2024/kdsmain.mdb"), tmp.path("b/2023/kdsmain.mdb")));
    }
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
    const auto same = run({"compare-controls", "--form", "Ф101"});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_EQ(same.out, "Расхождений не найдено\n");
    {
        // The inner block destroys the handle before the connection is closed by name.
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
    // Without --form the command covers the forms together and names the tables that differ.
    const auto report = run({"compare-controls"});
    EXPECT_EQ(report.exitCode, 1);
    EXPECT_TRUE(report.out.contains("   Есть расхождения в таблицах:\n   - Ф101 - (1000)\n"))
        << report.out.toStdString();
    EXPECT_EQ(run({"compare-controls", "--form", "Ф999"}).exitCode, 2);
}

} // namespace
