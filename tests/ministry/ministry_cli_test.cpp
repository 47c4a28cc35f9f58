/*
 * Runs the command-line program on a demo region in a temporary home and compares exit codes and
 * output. The runs pass data to each other through the files under that home, so order matters:
 * describing, matching and exporting controls work on the rows that the import stored. In these
 * runs 0 stands for success, 1 for a finished command with something to report and 2 for a
 * refusal.
 */
#include "ministryfixture.h"

#include "support/kdsctlrun.h"

#include <QFileInfo>

using namespace kds;

namespace {

class KdsctlMinistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto demo = run({"demo", "--institutions", "4", "--base", tmp.path("b")});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing runs on a
        // half-built region.
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    test::CtlResult run(QStringList args)
    {
        // The same home and year go before each command, which is what lets one run see the
        // results of the one before.
        args = QStringList{"--home", tmp.path("h"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    test::TempHome tmp;
};

TEST_F(KdsctlMinistry, ImportDescribeMatchAndExportOnTheDemo)
{
    const auto import = run({"ministry-import", tmp.path("b/demo-ministry-controls.txt")});
    EXPECT_EQ(import.exitCode, 1) << "a skipped line is something found";
    EXPECT_EQ(import.out, "Пропущено контролей: 1\nФормы без сопоставления (1): 47\n"
                          "Импорт завершен. Импортировано строк: 14\n");
    // 15 rows from 14 imported lines, because one line of the demo list is split into two
    // conditions.
    EXPECT_EQ(run({"ministry-describe"}).out, "Обновлено описаний: 15\n");

    const auto match = run({"ministry-match", "--kind", "interform", "--scope", "all"});
    EXPECT_EQ(match.exitCode, 1);
    EXPECT_TRUE(match.out.startsWith("Контроли проекта\n[ДУБЛИРУЕТСЯ] Ф103Т(1000)СТР3ГР4 <= "
                                     "Ф102Т(1000)СТР2ГР3\n"))
        << match.out.toStdString();
    // Two project controls and one ministry control with one match leave 2 - 1 = 1 and 1 - 1 = 0
    // new.
    EXPECT_TRUE(match.out.endsWith("Контроли проекта: 2 | Контроли минздрава: 1 | Совпадающие: 1 | "
                                   "Новые в проекте: 1 | Новые в выгрузке минздрава: 0\n"));
    const auto differing = run({"ministry-match", "--kind", "intra", "--scope", "table", "--form",
                                "Ф101", "--table", "(1000)", "--differing"});
    EXPECT_FALSE(differing.out.contains("[ДУБЛИРУЕТСЯ]")) << differing.out.toStdString();
    EXPECT_TRUE(differing.out.contains("[РАЗНЫЙ ЗНАК] ГР4 <= ГР3"));

    const auto controls = run({"ministry-export-controls", "--form", "Ф101", tmp.path("c.kds")});
    EXPECT_EQ(controls.exitCode, 0) << controls.err.toStdString();
    EXPECT_TRUE(controls.out.startsWith("Контроли выгружены в файл "));

    const auto dbf =
        run({"export-dbf", "--report", "1", "--territory", "450100", tmp.path("svod")});
    EXPECT_EQ(dbf.exitCode, 0) << dbf.err.toStdString();
    // The path was given without an extension, and the reported file has .dbf added.
    EXPECT_EQ(dbf.out,
              "Записей: 25\nВыгрузка завершена успешно!\nФайл: " + tmp.path("svod.dbf") + "\n");
    const auto unit = run({"export-dbf", "--unit", "4", "--territory", "450100", "--sections",
                           "3000", tmp.path("unit.dbf")});
    EXPECT_EQ(unit.exitCode, 0) << unit.err.toStdString();
    EXPECT_TRUE(unit.out.startsWith("Записей: 16\n")) << unit.out.toStdString();
    // An unknown territory ends with 2, and its message goes to the error stream.
    const auto missing = run({"export-dbf", "--report", "1", "--territory", "999", tmp.path("x")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("Территория 999 не найдена")) << missing.err.toStdString();
}

} // namespace
