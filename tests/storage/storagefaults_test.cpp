// How the storage layer behaves when the file under it is damaged or held by another program.
#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kds;

namespace {

class StorageFaults : public ::testing::Test {
protected:
    // Closes both names whichever of them a test used, so a test that stops early at a failed
    // assertion does not leave a connection to the next one.
    void TearDown() override
    {
        for (const char* name : {"faults_a", "faults_b"})
            database::close(QString::fromLatin1(name));
    }
    // A database of one table big enough to spread over many pages.
    QString makeFile(int rows)
    {
        const QString path = tmp.path("t.mdb");
        {
            // Uses faults_a and closes it again before returning, so that a test can open the
            // finished file under the same name.
            QSqlDatabase db = database::create("faults_a", path);
            sql::exec(db, "CREATE TABLE t (n INTEGER, pad TEXT)");
            // One transaction holds all the inserts; otherwise SQLite would commit each row
            // separately, which is slow for thousands of them.
            Transaction tx(db);
            QSqlQuery insert = sql::prepare(db, "INSERT INTO t VALUES (?, ?)");
            // Each row carries 200 characters of padding, so 3000 rows take some 600,000 bytes, or
            // more than 140 pages of 4096 bytes.
            for (int i = 0; i < rows; ++i)
                sql::run(insert, {i, QString(200, u'x')});
            tx.commit();
        }
        database::close("faults_a");
        return path;
    }
    test::TempHome tmp;
};

// Relies on sql::next() throwing on a read error. A plain false would look the same as the end of
// the rows.
int countRows(QSqlQuery& q)
{
    int n = 0;
    while (sql::next(q))
        ++n;
    return n;
}

} // namespace

TEST_F(StorageFaults, ZeroedPageInTheMiddleOfAScanIsAnErrorNamingTheFile)
{
    const QString path = makeFile(3000);
    {
        QSqlDatabase db = database::open("faults_a", path);
        QSqlQuery q = sql::exec(db, "SELECT n FROM t");
        EXPECT_EQ(countRows(q), 3000);
    }
    // Closed before the file is changed, so that no cached page can hide the damage.
    database::close("faults_a");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pages = file.size() / 4096;
    ASSERT_GT(pages, 20);
    // Overwrites one page halfway through. The header at the start stays whole, so the file still
    // opens and the scan meets the damage on its way.
    file.seek((pages / 2) * 4096);
    file.write(QByteArray(4096, '\0'));
    file.close();

    QSqlDatabase db = database::open("faults_a", path);
    QSqlQuery q = sql::exec(db, "SELECT n FROM t");
    // Opening the file and starting the query stand outside the try because both must succeed;
    // only reading on may fail.
    try {
        const int n = countRows(q);
        FAIL() << "the scan ended after " << n << " rows as if the table ended there";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("поврежден")) << e.message().toStdString();
    }
}

TEST_F(StorageFaults, ReadersGoOnWhileAWriterHoldsTheFileAndASecondWriterIsToldItIsBusy)
{
    const QString path = makeFile(10);
    QSqlDatabase writer = database::open("faults_a", path);
    QSqlDatabase other = database::open("faults_b", path);
    Transaction tx(writer);
    sql::exec(writer, "DELETE FROM t");
    // The reader sees the last committed state and does not wait.
    EXPECT_EQ(sql::scalar(other, "SELECT count(*) FROM t").toInt(), 10);
    // Cuts the wait for the lock to 50 milliseconds, so that the refusal comes quickly.
    sql::exec(other, "PRAGMA busy_timeout = 50");
    try {
        // The constructor itself has to throw, which means that a transaction claims the write
        // lock when it begins and not at its first change.
        Transaction second(other);
        FAIL() << "a second writer got in";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().startsWith("База данных " + path + " занята другой программой"))
            << e.message().toStdString();
    }
    tx.commit();
    EXPECT_EQ(sql::scalar(other, "SELECT count(*) FROM t").toInt(), 0);
}

TEST_F(StorageFaults, InnerTransactionsCommitOnlyWithTheOuterOne)
{
    const QString path = makeFile(3);
    QSqlDatabase db = database::open("faults_a", path);
    {
        Transaction outer(db);
        for (int i = 0; i < 2; ++i) {
            Transaction inner(db);
            sql::exec(db, "DELETE FROM t WHERE n = ?", {i});
            inner.commit();
        }
        // outer not committed: both deletions go
    }
    EXPECT_EQ(sql::scalar(db, "SELECT count(*) FROM t").toInt(), 3);
    {
        Transaction outer(db);
        {
            // Ends without a commit, so only its own deletion of row 0 is undone and the outer
            // transaction can go on. Of the rows 0, 1 and 2 the committed deletion of 1 then
            // leaves 0 and 2.
            Transaction failed(db);
            sql::exec(db, "DELETE FROM t WHERE n = 0");
        }
        Transaction kept(db);
        sql::exec(db, "DELETE FROM t WHERE n = 1");
        kept.commit();
        outer.commit();
    }
    EXPECT_EQ(sql::scalar(db, "SELECT group_concat(n) FROM t").toString(), QString("0,2"));
}

TEST_F(StorageFaults, EngineFailuresAboutTheFileNameItInRussian)
{
    // The first case has no folder to open a file in. The second starts with the proper 16-byte
    // SQLite signature and continues with rubbish, so it is reported as damaged and not as a
    // foreign file.
    struct Case {
        const char* name;
        QByteArray bytes; // what the file holds; empty: no file, its folder missing
        const char* expected;
    } cases[] = {
        {"missing/x.mdb", {}, "Ошибка при открытии базы данных"},
        {"garbage.mdb", QByteArray("SQLite format 3\0", 16) + QByteArray(8192, '\x7f'),
         "поврежден"},
    };
    for (const Case& c : cases) {
        const QString path = tmp.path(c.name);
        if (!c.bytes.isEmpty())
            test::writeBytes(path, c.bytes);
        try {
            QSqlDatabase db = database::open("faults_a", path);
            // Forces a read in case open() has not yet noticed the damage; the error may come from
            // either call.
            sql::scalar(db, "SELECT count(*) FROM sqlite_master");
            FAIL() << c.name;
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected)))
                << e.message().toStdString();
        }
        database::close("faults_a");
    }
}

TEST_F(StorageFaults, AFileLeftAloneIsWholeWithoutItsLog)
{
    const QString path = makeFile(5);
    QSqlDatabase db = database::open("faults_a", path);
    EXPECT_EQ(sql::scalar(db, "PRAGMA journal_mode").toString(), QString("wal"));
    // In WAL mode a commit can stay in the separate log until a checkpoint. The copy below takes
    // the main file alone, so the deletion must already have been moved there.
    sql::exec(db, "DELETE FROM t WHERE n < 2");
    // Copied while open, the file alone already holds the commit.
    QFile::copy(path, tmp.path("copy.mdb"));
    db = QSqlDatabase();
    database::close("faults_a");
    // SQLite removes the log when the last connection closes properly, so a leftover would mean
    // that something still held the file.
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    QSqlDatabase copy = database::openReadOnly("faults_b", tmp.path("copy.mdb"));
    // Of the rows 0 to 4 the two below 2 were deleted, which leaves three.
    EXPECT_EQ(sql::scalar(copy, "SELECT count(*) FROM t").toInt(), 3);
}

namespace {

// True when a process other than this one sees a lock on the file in the range where the
// engine's connections hold their shared locks: a child looks, as another program would.
bool lockedForOthers(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000002; // the engine's shared-lock bytes
        lock.l_len = 510;
        const bool seen = fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        _exit(seen ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST_F(StorageFaults, OpeningAFileAgainKeepsTheLocksOfItsOtherConnections)
{
    // A connection in write-ahead logging holds a shared lock from its first read until it
    // closes: that lock is what keeps other programs from taking the file as unused.
    const QString path = makeFile(5);
    QSqlDatabase first = database::open("faults_a", path);
    sql::scalar(first, "SELECT count(*) FROM t");
    ASSERT_TRUE(lockedForOthers(path));
    for (int i = 0; i < 2; ++i) {
        QSqlDatabase second =
            i == 0 ? database::open("faults_b", path) : database::openReadOnly("faults_b", path);
        sql::scalar(second, "SELECT count(*) FROM t");
        second = QSqlDatabase();
        database::close("faults_b");
        EXPECT_TRUE(lockedForOthers(path)) << "a second connection dropped the first one's lock";
    }
}
