/*
 * Runs kdsctl import-mdb on Access files and compares the SQLite file it makes with what
 * mdb-export prints for the same tables, value by value. accessFile finds the test database,
 * mdbExport and access::parseCsv give the expected rows, and sameValue bridges the types. Further
 * tests cover the default code page, the messages for unusable input and the CSV rules on which
 * the comparison rests. The tests that need mdbtools or the shared databases skip themselves when
 * these are absent.
 */
#include "common/kdserror.h"
#include "ministry/accessimport.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <cmath>
#include <gtest/gtest.h>

using namespace kds;

namespace {

QString testData(const QString& name)
{
    return QDir(qEnvironmentVariable("KDS_SOURCE_DIR"))
        .filePath(QStringLiteral("../../shared/testdata/access/") + name);
}

// Takes the first place where the file exists and returns its absolute path. An empty string means
// that neither place has it, and the tests then skip.
QString accessFile(const QString& name)
{
    // The shared test data lies beside the worktrees.
    for (const QString& candidate :
         {testData(name), QStringLiteral("/work/shared/testdata/access/") + name})
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    return {};
}

// What mdb-export itself prints, asked directly for the same code page.
QString mdbExport(const QString& file, const QString& table, const QString& charset)
{
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable sets the code page for the texts of Access 97 (Jet 3) files. The options passed
    // below come from access::exportOptions(), so the test does not keep a second list of them.
    environment.insert("MDB_JET3_CHARSET", charset);
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral("mdb-export"), access::exportOptions() << file << table);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A stored value as the CSV shows it.
bool sameValue(const QVariant& stored, const QString& printed)
{
    // parseCsv leaves an unquoted empty field null and a quoted one empty but not null, which
    // keeps SQL NULL apart from an empty text.
    if (printed.isNull())
        return stored.isNull();
    if (stored.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(stored.toByteArray().toHex()).toUpper() == printed.toUpper();
    if (stored.typeId() == QMetaType::Double) {
        bool ok = false;
        const double d = printed.toDouble(&ok);
        // The tolerance is relative above 1 and absolute below: 0.002 for 2000000, 1e-9 for 0.5. A
        // text that is no number fails through ok.
        return ok && std::abs(d - stored.toDouble()) < 1e-9 * std::max(1.0, std::abs(d));
    }
    return stored.toString() == printed;
}

struct AccessCase {
    const char* file;
    const char* charset; // nwind is an Access 97 file of West European texts
};

class AccessImport : public ::testing::TestWithParam<AccessCase> {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
            GTEST_SKIP() << "mdbtools is not installed";
    }
    test::TempHome tmp;
};

TEST_P(AccessImport, EveryTableAndRowEqualsWhatMdbExportPrints)
{
    const QString file = accessFile(QString::fromLatin1(GetParam().file));
    const QString charset = QString::fromLatin1(GetParam().charset);
    if (file.isEmpty())
        GTEST_SKIP() << "the shared Access test databases are not here";
    // The converted file keeps the .mdb ending but has to hold SQLite, so its content is checked
    // and not its name.
    const QString out = tmp.path("converted.mdb");
    const test::CtlResult r = test::runKdsctl(
        KDSCTL_PATH, {"--home", tmp.path("h"), "import-mdb", file, out, "--charset", charset});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Преобразовано таблиц: ")) << r.out.toStdString();
    ASSERT_TRUE(database::isSqliteFile(out));
    EXPECT_FALSE(QFileInfo::exists(out + ".part"));

    QSqlDatabase db = database::openReadOnly(QStringLiteral("converted"), out);
    // With -1 mdb-tables prints one table name to a line; the empty part after the last line break
    // is dropped.
    const QStringList tables = access::runTool(QStringLiteral("mdb-tables"), {"-1", file}, charset)
                                   .split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(tables.isEmpty());
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        QList<QStringList> expected = access::parseCsv(mdbExport(file, table, charset));
        ASSERT_FALSE(expected.isEmpty());
        // The first CSV row holds the column names. Taking it off makes expected[row] match the
        // database record of the same number.
        const QStringList header = expected.takeFirst();
        EXPECT_EQ(sql::columnNames(db, table), header);
        // The rows must have been stored in the order in which mdb-export prints them, as they are
        // compared by position. The table name is quoted since it can contain blanks.
        QSqlQuery q =
            sql::exec(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
        // The counter outlives the loop for the check afterwards: a surplus row stops at
        // ASSERT_LT, a missing one shows when row ends below expected.size().
        int row = 0;
        for (; q.next(); ++row) {
            ASSERT_LT(row, expected.size());
            for (int c = 0; c < header.size(); ++c)
                EXPECT_TRUE(sameValue(q.value(c), expected[row][c]))
                    << "row " << row << " " << header[c].toStdString() << ": "
                    << q.value(c).toString().left(60).toStdString() << " vs "
                    << expected[row][c].left(60).toStdString();
        }
        EXPECT_EQ(row, expected.size());
    }
    // Both sides above were read with the same charset and the expected one through the program's
    // CSV parser, so a literal city name checks the letters independently.
    if (charset == "CP1252") {
        EXPECT_GT(sql::scalar(db, "SELECT count(*) FROM Orders WHERE ShipCity = ?",
                              {QStringLiteral("Montréal")})
                      .toInt(),
                  0)
            << "letters beyond ASCII intact";
    }
    // Qt wants no QSqlDatabase copy or query alive when a connection is removed. The queries ended
    // with their blocks, and the handle is emptied before close.
    db = QSqlDatabase();
    database::close(QStringLiteral("converted"));

    // The program refuses the Access file and names the command that converts it.
    try {
        database::open(QStringLiteral("refused"), file);
        ADD_FAILURE() << "an Access file was opened";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("kdsctl import-mdb")) << e.message().toStdString();
    }
    const test::CtlResult again =
        test::runKdsctl(KDSCTL_PATH, {"--home", tmp.path("h"), "import-mdb", file, out});
    EXPECT_EQ(again.exitCode, 2) << "an existing file is never overwritten";
}

INSTANTIATE_TEST_SUITE_P(TestDatabases, AccessImport,
                         ::testing::Values(AccessCase{"DateTestDatabase.mdb", "CP1251"},
                                           AccessCase{"nwind.mdb", "CP1252"}),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in a test name,
                             // so the ending goes: "nwind.mdb" becomes "nwind".
                             const std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Without --charset the texts of an Access 97 file are read as Russian Windows-1251: the
// byte of "é" of nwind's French city is "й" there.
TEST(AccessCharset, Access97TextsAreRussianUnlessToldOtherwise)
{
    const QString file = accessFile(QStringLiteral("nwind.mdb"));
    if (file.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
        GTEST_SKIP() << "no mdbtools or no test database";
    test::TempHome tmp;
    const QString out = tmp.path("russian.mdb");
    ASSERT_EQ(
        test::runKdsctl(KDSCTL_PATH, {"--home", tmp.path("h"), "import-mdb", file, out}).exitCode,
        0);
    QSqlDatabase db = database::openReadOnly(QStringLiteral("russian"), out);
    // Equal counts show that no city starting with Montr was read in another spelling; the check
    // for more than 0 below rules out that both counts are 0.
    EXPECT_EQ(sql::scalar(db, "SELECT count(*) FROM Orders WHERE ShipCity = ?",
                          {QStringLiteral("Montrйal")})
                  .toInt(),
              sql::scalar(db, "SELECT count(*) FROM Orders WHERE ShipCity LIKE 'Montr%'").toInt());
    EXPECT_GT(sql::scalar(db, "SELECT count(*) FROM Orders WHERE ShipCity = ?",
                          {QStringLiteral("Montrйal")})
                  .toInt(),
              0);
    db = QSqlDatabase();
    database::close(QStringLiteral("russian"));
}

// What goes wrong is said in Russian and names the file; mdbtools' own words follow.
TEST(AccessRefused, ADeviceAMissingFileAndAFileThatIsNoAccessDatabase)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-tables")).isEmpty())
        GTEST_SKIP() << "mdbtools is not installed";
    test::TempHome tmp;
    const QString text = tmp.path("notes.mdb");
    test::writeBytes(text, "not an Access database\r\n");
    // The start of the message depends on what is wrong: the kind of file, its absence, or content
    // on which mdb-tables fails. /dev/zero has no end, so reading it through would never finish.
    const struct {
        QString file;
        QString start;
    } cases[] = {
        {"/dev/zero", "/dev/zero не является обычным файлом"},
        {tmp.path("missing.mdb"), "Файл не найден: " + tmp.path("missing.mdb")},
        {text, "Не удалось прочитать базу данных Access " + text
                   + ": mdb-tables завершилась с ошибкой: "},
    };
    for (const auto& c : cases) {
        const test::CtlResult r = test::runKdsctl(
            KDSCTL_PATH, {"--home", tmp.path("h"), "import-mdb", c.file, tmp.path("out.mdb")});
        EXPECT_EQ(r.exitCode, 2) << c.file.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.start)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(tmp.path("out.mdb")));
    }
    const test::CtlResult r = test::runKdsctl(
        KDSCTL_PATH, {"--home", tmp.path("h"), "import-mdb", text, tmp.path("out.mdb")});
    EXPECT_TRUE(r.err.contains("Couldn't open database")) << "the tool's text is kept";
}

TEST(AccessCsv, QuotedFieldsNullsAndLineBreaks)
{
    // The last field of the second row is empty without quotes, the middle field of the third is
    // empty in quotes, and the line break inside quotes does not start a fourth row. sameValue
    // depends on the first two being told apart.
    const QList<QStringList> rows =
        access::parseCsv(QStringLiteral("a,b,c\n1,\"x \"\"y\"\"\",\n2,\"\",\"two\nlines\"\n"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1][1], "x \"y\"");
    EXPECT_TRUE(rows[1][2].isNull());
    EXPECT_TRUE(rows[2][1].isEmpty());
    EXPECT_FALSE(rows[2][1].isNull());
    EXPECT_EQ(rows[2][2], "two\nlines");
}

} // namespace
