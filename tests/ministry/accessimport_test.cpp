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

QString accessFile(const QString& name)
{
    // The shared test data lies beside the worktrees.
    for (const QString& candidate :
         {testData(name), QStringLiteral("/work/shared/testdata/access/") + name})
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).absoluteFilePath();
    return {};
}

// What mdb-export itself prints, asked directly.
QString mdbExport(const QString& file, const QString& table)
{
    QProcess p;
    p.start(QStringLiteral("mdb-export"), access::exportOptions() << file << table);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A stored value as the CSV shows it.
bool sameValue(const QVariant& stored, const QString& printed)
{
    if (printed.isNull())
        return stored.isNull();
    if (stored.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(stored.toByteArray().toHex()).toUpper() == printed.toUpper();
    if (stored.typeId() == QMetaType::Double) {
        bool ok = false;
        const double d = printed.toDouble(&ok);
        return ok && std::abs(d - stored.toDouble()) < 1e-9 * std::max(1.0, std::abs(d));
    }
    return stored.toString() == printed;
}

class AccessImport : public ::testing::TestWithParam<const char*> {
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
    const QString file = accessFile(QString::fromLatin1(GetParam()));
    if (file.isEmpty())
        GTEST_SKIP() << "the shared Access test databases are not here";
    const QString out = tmp.path("converted.mdb");
    const test::CtlResult r =
        test::runKdsctl(KDSCTL_PATH, {"--home", tmp.path("h"), "import-mdb", file, out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Преобразовано таблиц: ")) << r.out.toStdString();
    ASSERT_TRUE(database::isSqliteFile(out));
    EXPECT_FALSE(QFileInfo::exists(out + ".part"));

    QSqlDatabase db = database::openReadOnly(QStringLiteral("converted"), out);
    const QStringList tables =
        access::runTool(QStringLiteral("mdb-tables"), {"-1", file}).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(tables.isEmpty());
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        QList<QStringList> expected = access::parseCsv(mdbExport(file, table));
        ASSERT_FALSE(expected.isEmpty());
        const QStringList header = expected.takeFirst();
        EXPECT_EQ(sql::columnNames(db, table), header);
        QSqlQuery q =
            sql::exec(db, QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table));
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

INSTANTIATE_TEST_SUITE_P(
    TestDatabases, AccessImport, ::testing::Values("DateTestDatabase.mdb", "nwind.mdb"),
    [](const auto& info) {
        return std::string(info.param).substr(0, std::string(info.param).find('.'));
    });

TEST(AccessCsv, QuotedFieldsNullsAndLineBreaks)
{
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
