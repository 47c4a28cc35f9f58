/*
 * Runs kdsctl through its exchange commands: figures, forms and controls are written to files,
 * read back and compared. The fixture builds a fresh demo base for each test, and the commands
 * that follow share its home folder and year. Results are judged by exit code, by the Russian text
 * printed and by the state left behind, read either from the SQLite files or by exporting again
 * and comparing bytes. In these tests 0 means that everything went through, 1 that part was left
 * out, and 2 that the command was refused.
 */
#include "common/codec.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/crashinjection.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kds;

namespace {

class KdsctlExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only this call names the base; later commands pass just the home and the year, so they
        // rely on the home to lead them to the same base.
        const auto demo = run({"demo", "--institutions", "12", "--base", tmp.path("b")});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    }
    test::CtlResult run(QStringList args)
    {
        args = QStringList{"--home", tmp.path("h"), "--year", "2024"} + args;
        return test::runKdsctl(KDSCTL_PATH, args);
    }
    test::TempHome tmp;
};

} // namespace

TEST_F(KdsctlExchange, UnloadLoadAndGroupLoad)
{
    const auto unload = run({"unload", "--unit", "4", tmp.path("a.kdd")});
    ASSERT_EQ(unload.exitCode, 0) << unload.err.toStdString();
    EXPECT_TRUE(unload.out.contains("год выгружены в файл")) << unload.out.toStdString();
    const QByteArray unit4 = test::readBytes(tmp.path("a.kdd"));
    ASSERT_FALSE(unit4.isEmpty());

    // The name a.kdd points to no institution, so the figures of unit 4 may go into unit 5 without
    // --force. The form is given in lower case, and the load must still find Ф101.
    const auto load =
        run({"load", "--unit", "5", tmp.path("a.kdd"), "--forms", "ф101", "--clear-selected"});
    // The lines of the other forms were not loaded.
    EXPECT_EQ(load.exitCode, 1) << load.err.toStdString();
    EXPECT_TRUE(load.out.contains("загружены из файла"));

    // A group load picks the institution by the file name, so valid content under an unknown name
    // is skipped and listed without its extension.
    test::writeBytes(tmp.path("Нет такого.kdd"), unit4);
    const auto group = run({"load-group", tmp.path("Нет такого.kdd")});
    EXPECT_EQ(group.exitCode, 1);
    EXPECT_TRUE(group.out.contains("Пропущенные ЛПУ\nНет такого\t\n")) << group.out.toStdString();

    // Whole content followed by a row of just two fields: the load must end with 2 and say in
    // which file and row.
    test::writeBytes(tmp.path("bad.kdd"), unit4 + "\"1\",\"2024\"");
    const auto bad = run({"load", "--unit", "5", tmp.path("bad.kdd")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains("bad.kdd, строка")) << bad.err.toStdString();
    EXPECT_EQ(run({"load", "--unit", "5", "--report", "1", tmp.path("a.kdd")}).exitCode, 2);
}

TEST_F(KdsctlExchange, TheFileNameTellsWhoseFiguresTheFileHolds)
{
    QString name4;
    // Each catalog line is an id, a tab and the name, so everything after the first tab is the
    // name of unit 4.
    for (const QString& line : run({"catalog", "units"}).out.split('\n'))
        if (line.section('\t', 0, 0) == "4")
            name4 = line.section('\t', 1);
    ASSERT_FALSE(name4.isEmpty());
    const QString ofUnit4 = tmp.path(name4 + " - Годовой - 2024.kdd");
    ASSERT_EQ(run({"unload", "--unit", "4", ofUnit4}).exitCode, 0);
    // Count and sum as one string, such as 3/6.5 for the values 1, 2 and 3.5. On no rows total()
    // gives 0.0, where sum() would give NULL and turn the whole string into NULL.
    const auto figuresOf5 = [this] {
        return test::rowsOf(tmp.path("b/2024/data0.mdb"),
                            "SELECT count(*) || '/' || total(data) FROM data WHERE hospital = 5")
            .value(0);
    };
    const QString before = figuresOf5();

    // Another institution's file is refused, naming both, unless forced.
    const auto refused = run({"load", "--unit", "5", ofUnit4});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("указывает на учреждение \"" + name4 + "\"")
                && refused.err.contains("--force"))
        << refused.err.toStdString();
    EXPECT_EQ(figuresOf5(), before);
    const auto forced = run({"load", "--unit", "5", ofUnit4, "--force"});
    // A forced load may still leave lines out and end with 1, so the proof that it wrote something
    // is the changed figures of unit 5.
    EXPECT_LE(forced.exitCode, 1) << forced.err.toStdString();
    EXPECT_NE(figuresOf5(), before);

    // Two institutions of one name: a file without the id is not loaded, one with it is.
    {
        // The braces destroy db before its connection is closed by name, since Qt wants no live
        // handle on a connection being removed.
        QSqlDatabase db = database::open("cli_rename", tmp.path("b/2024/kdsmain.mdb"));
        sql::exec(db, "UPDATE administration SET unit = ? WHERE id = 5", {name4});
    }
    database::close("cli_rename");
    const QString bare = tmp.path(name4 + ".kdd");
    QFile::copy(ofUnit4, bare);
    const auto shared = run({"load-group", bare});
    EXPECT_EQ(shared.exitCode, 1);
    EXPECT_TRUE(shared.out.contains("Пропущенные ЛПУ\n" + name4 + " (коды 4, 5)\t\n"))
        << shared.out.toStdString();
    // The trailing 5 settles which of the two namesakes is meant, although the content still comes
    // from unit 4.
    const QString withId = tmp.path(name4 + " - Годовой - 2024 - 5.kdd");
    QFile::copy(ofUnit4, withId);
    const auto byId = run({"load-group", withId});
    EXPECT_EQ(byId.exitCode, 0) << byId.out.toStdString() << byId.err.toStdString();
    EXPECT_TRUE(byId.out.contains("Загружено файлов: 1")) << byId.out.toStdString();
}

// A region's group unload gives a folder tree that load-group takes back whole as a folder,
// however many files it holds.
TEST_F(KdsctlExchange, AGroupUnloadedToAFolderLoadsBackFromThatFolder)
{
    // The first field of the first catalog line, so this relies on the region being listed ahead
    // of its districts and institutions.
    const QString region = run({"catalog", "units"}).out.section('\t', 0, 0);
    int institutions = 0;
    {
        // An institution without figures still gets its file.
        QSqlDatabase db = database::open("cli_group_units", tmp.path("b/2024/kdsmain.mdb"));
        // Counts the units that no other unit depends on: if 4 depends on 2 and 2 on 1, only 4 is
        // counted. The unload must write that many files.
        institutions = sql::scalar(db, "SELECT count(*) FROM administration a WHERE NOT EXISTS "
                                       "(SELECT 1 FROM administration c WHERE c.dependence = a.id)")
                           .toInt();
    }
    database::close("cli_group_units");
    {
        QSqlDatabase db = database::open("cli_group_empty", tmp.path("b/2024/data0.mdb"));
        sql::exec(db, "DELETE FROM data WHERE hospital = 4");
    }
    database::close("cli_group_empty");
    const auto unload = run({"unload", "--group", region, tmp.path("out")});
    ASSERT_EQ(unload.exitCode, 0) << unload.err.toStdString();
    EXPECT_TRUE(unload.out.contains("Выгрузка закончена")) << unload.out.toStdString();
    QStringList files;
    QDirIterator it(tmp.path("out"), {"*.kdd"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    EXPECT_TRUE(unload.out.contains(QStringLiteral("Выгружено файлов: %1").arg(files.size())))
        << unload.out.toStdString();
    EXPECT_EQ(files.size(), institutions);
    // The demo region's districts are folders of their own.
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [this](const QString& f) {
        return QFileInfo(f).absolutePath() != QFileInfo(tmp.path("out")).absoluteFilePath();
    }));

    const auto figures = [this] {
        // Distinct hospitals are counted too, because the number of rows and the sum alone could
        // stay the same if figures went into the wrong institution.
        return test::rowsOf(tmp.path("b/2024/data0.mdb"),
                            "SELECT count(*) || '/' || total(data) || '/' || "
                            "count(DISTINCT hospital) FROM data")
            .value(0);
    };
    // Taken after the rows of unit 4 were deleted, so the load must bring back that state and
    // accept the file without figures.
    const QString before = figures();
    {
        QSqlDatabase db = database::open("cli_group_clear", tmp.path("b/2024/data0.mdb"));
        sql::exec(db, "DELETE FROM data");
    }
    database::close("cli_group_clear");
    ASSERT_NE(figures(), before);

    const auto load = run({"load-group", tmp.path("out")});
    EXPECT_EQ(load.exitCode, 0) << load.out.toStdString() << load.err.toStdString();
    // The comma closes the number, so an expected 1 cannot match a printed 12.
    EXPECT_TRUE(load.out.contains(QStringLiteral("Загружено файлов: %1,").arg(files.size())))
        << load.out.toStdString();
    EXPECT_EQ(figures(), before);

    // Unit 4 has nothing below it, so it is refused as a group and the message points to --unit.
    const auto leaf = run({"unload", "--group", "4", tmp.path("leaf")});
    EXPECT_EQ(leaf.exitCode, 2);
    EXPECT_TRUE(leaf.err.contains("укажите --unit 4")) << leaf.err.toStdString();
}

// A file cut inside a row line (head -c 150) reads as tables without their graphs and titles.
TEST_F(KdsctlExchange, ACutFormFileIsRefusedUnlessForced)
{
    ASSERT_EQ(run({"export-form", "Ф101", tmp.path("f.frs")}).exitCode, 0);
    ASSERT_EQ(run({"export-form", "Ф101", tmp.path("before.frs")}).exitCode, 0);
    const QByteArray whole = test::readBytes(tmp.path("f.frs"));
    test::writeBytes(tmp.path("cut.frs"), whole.left(150));
    const auto refused = run({"import-form", tmp.path("cut.frs")});
    EXPECT_EQ(refused.exitCode, 2) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.startsWith("В файле " + tmp.path("cut.frs")
                                       + " описаны не все строки и графы таблиц:\r\n  - таблица "
                                         "(1000): строк "))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Форма не импортирована. Чтобы импортировать ее такой, "
                                     "укажите --force."))
        << refused.err.toStdString();
    ASSERT_EQ(run({"export-form", "Ф101", tmp.path("after.frs")}).exitCode, 0);
    EXPECT_EQ(test::readBytes(tmp.path("after.frs")), test::readBytes(tmp.path("before.frs")));

    const auto forced = run({"import-form", tmp.path("cut.frs"), "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    // Writes over after.frs, which until now equals before.frs; if the old file stayed, the next
    // check would fail.
    ASSERT_EQ(run({"export-form", "Ф101", tmp.path("after.frs")}).exitCode, 0);
    EXPECT_NE(test::readBytes(tmp.path("after.frs")), test::readBytes(tmp.path("before.frs")));
}

TEST_F(KdsctlExchange, FormsAndControlsRoundTrip)
{
    ASSERT_EQ(run({"export-form", "Ф101", tmp.path("f.frs")}).exitCode, 0);
    const auto import = run({"import-form", tmp.path("f.frs")});
    EXPECT_EQ(import.exitCode, 0) << import.err.toStdString();
    EXPECT_TRUE(import.out.contains("Обновлена форма Ф101\nГотово")) << import.out.toStdString();
    ASSERT_EQ(run({"export-form", "Ф101", tmp.path("g.frs")}).exitCode, 0);
    EXPECT_EQ(test::readBytes(tmp.path("g.frs")), test::readBytes(tmp.path("f.frs")));

    ASSERT_EQ(run({"export-controls", tmp.path("c.kds")}).exitCode, 0);
    const auto replace = run({"import-controls", tmp.path("c.kds"), "--replace"});
    EXPECT_EQ(replace.exitCode, 0) << replace.err.toStdString();
    EXPECT_TRUE(replace.out.contains("Загрузка контролей закончена!"));
    ASSERT_EQ(run({"export-controls", tmp.path("d.kds")}).exitCode, 0);
    // The demo's expressions are upper case already: the same controls come back.
    EXPECT_EQ(test::readBytes(tmp.path("d.kds")), test::readBytes(tmp.path("c.kds")));

    // One row in Windows-1251 for table (9999) of Ф101, which the import is expected to reject: it
    // ends with 1, and a file of rejected controls appears beside x.kds.
    test::writeBytes(tmp.path("x.kds"),
                     codec::toCp1251("\"Ф101\",\"(9999)\",\"СТР1ГР3\",\"=\",\"0\",\"\",\"\"\r\n"));
    const auto rejected = run({"import-controls", tmp.path("x.kds")});
    EXPECT_EQ(rejected.exitCode, 1);
    EXPECT_TRUE(QFileInfo::exists(tmp.path("Несогласованные контроли.kds")));
    ASSERT_EQ(run({"export-controls", "--form", "Ф101", tmp.path("e.kds")}).exitCode, 0);
}
