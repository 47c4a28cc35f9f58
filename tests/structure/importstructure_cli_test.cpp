/*
 * Runs the command line program as a separate process and imports a table layout from an
 * OpenDocument text into a demo database. The steps share one home folder and build on each other:
 * the first import stores the layout and the fixed columns and rows that the second falls back on.
 * Exit code 0 means done, 1 done with something to report, 2 failed.
 */
#include "structurefixture.h"

#include "office/officeconverter.h"
#include "support/kdsctlrun.h"

using namespace kds;

namespace {

class KdsctlStructure : public ::testing::Test {
protected:
    test::CtlResult run(QStringList args)
    {
        // The options for home and year go before the subcommand and its own arguments.
        args = QStringList{"--home", tmp.path("h"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    test::TempHome tmp;
};

TEST_F(KdsctlStructure, ImportTableStructureReplacesTheLayoutOfTheNamedTable)
{
    if (!OfficeConverter().isAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    // An ASSERT, because without the demo database none of the later steps can work.
    ASSERT_EQ(run({"demo", "--institutions", "4", "--base", tmp.path("b")}).exitCode, 0);
    const QString odt = tmp.path("form.odt");
    test::writeFormOdt(odt);

    const auto joined =
        run({"import-table-structure", odt, "--form", "Ф103", "--table", "(1000)", "--doc-table",
             "1", "--join", "2", "--fixed-columns", "2", "--fixed-rows", "4"});
    EXPECT_EQ(joined.exitCode, 0) << joined.err.toStdString();
    // The second table loses its 2 fixed columns when joined: 5 + (4 - 2) = 7 columns. The first
    // brings 12 non-empty cells and the second 5 more, 17 titles in all.
    EXPECT_TRUE(joined.out.contains("Размер таблицы: 5 строк, 7 столбцов\nНайдено заголовков: 17\n"
                                    "Структура таблицы обновлена в базе данных!"))
        << joined.out.toStdString();
    EXPECT_TRUE(joined.err.contains("Структура таблицы (1000) формы Ф103"))
        << joined.err.toStdString();
    const auto tables = run({"catalog", "tables"});
    EXPECT_TRUE(tables.out.contains("Ф103*Т(1000) - Дневные стационары"))
        << tables.out.toStdString();

    // A second table of other rows is left out: done, with something to report.
    const auto refused =
        run({"import-table-structure", odt, "--form", "Ф103", "--table", "(1000)", "--join", "3"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(
        "Вторая таблица не импортирована, тк в таблицах разное количество строк"));
    EXPECT_TRUE(refused.out.contains("Фиксированные столбцы: 2\nФиксированные строки: 4"))
        << "the table's own fixed columns and rows by default: " << refused.out.toStdString();

    const auto missing =
        run({"import-table-structure", odt, "--form", "Ф103", "--table", "(9000)"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("Таблица (9000) формы Ф103 не найдена!"));
}

} // namespace
