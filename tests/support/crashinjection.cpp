/*
 * Runs programs as child processes, to the end or up to a forced kill, and reads the database
 * files they leave. A crash test can copy a folder, measure a full run with timeRun, cut another
 * short with runAndKill and then check the files with integrityOf and rowsOf. Both checks go
 * through onFile, which gives each call its own short-lived connection.
 */
#include "support/crashinjection.h"

#include "storage/database.h"
#include "storage/sql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>
#include <filesystem>
#include <gtest/gtest.h>

namespace kds::test {

bool runAndKill(const QString& program, const QStringList& args, int delayMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "not started: " << program.toStdString();
        // This false looks like "ended in time" to the caller, but the failure added above already
        // marks the test.
        return false;
    }
    const bool ended = p.waitForFinished(delayMs);
    if (!ended)
        p.kill();
    // kill() does not wait, so without this the caller could read the files while the child is
    // still going down.
    p.waitForFinished(30000);
    return !ended;
}

int timeRun(const QString& program, const QStringList& args)
{
    QElapsedTimer timer;
    // The clock starts before the process, so launch time counts here, while the delay in
    // runAndKill counts from the moment the program has started.
    timer.start();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(300000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return static_cast<int>(timer.elapsed());
}

void copyFolder(const QString& from, const QString& to)
{
    namespace fs = std::filesystem;
    const fs::path target(to.toStdU16String());
    // The target goes first, so nothing that `from` lacks survives in it, and fs::copy meets no
    // existing file, which it would refuse to overwrite. `from` must therefore not lie inside
    // `to`.
    fs::remove_all(target);
    fs::copy(fs::path(from.toStdU16String()), target, fs::copy_options::recursive);
}

namespace {
template <typename F> auto onFile(const QString& path, F&& f)
{
    const QString name = QStringLiteral("probe-") + QUuid::createUuid().toString();
    // Declared before db and so destroyed after it: the connection is closed by name once the
    // handle and the queries of f are gone, also when f throws.
    struct Closer {
        QString name;
        ~Closer() { database::close(name); }
    } closer{name};
    QSqlDatabase db = database::open(name, path);
    return f(db);
}
} // namespace

QString integrityOf(const QString& path)
{
    return onFile(path, [](QSqlDatabase& db) {
        QStringList lines;
        QSqlQuery q = sql::exec(db, QStringLiteral("PRAGMA integrity_check"));
        while (sql::next(q))
            lines << q.value(0).toString();
        return lines.join(u'\n');
    });
}

QStringList rowsOf(const QString& path, const QString& statement)
{
    return onFile(path, [&](QSqlDatabase& db) {
        QStringList rows;
        QSqlQuery q = sql::exec(db, statement);
        while (sql::next(q)) {
            // A NULL field becomes an empty string, the same as an empty text.
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << q.value(i).toString();
            rows << fields.join(u'\t');
        }
        return rows;
    });
}

} // namespace kds::test
