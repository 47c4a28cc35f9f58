#include "storage/database.h"

#include "common/kdserror.h"
#include "storage/dialect.h"
#include "storage/figureaudit.h"
#include "storage/figuresum.h"
#include "storage/sql.h"
#include "storage/sqlerror.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <sqlite3.h>
#include <sys/vfs.h>

namespace kds::database {

namespace {

// How long a statement waits for another program's write to end.
constexpr int kBusyTimeoutMs = 5000;

QString fromSqlite(const unsigned char* text, int bytes)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

void upperFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray up =
        fromSqlite(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0])).toUpper().toUtf8();
    sqlite3_result_text(ctx, up.constData(), static_cast<int>(up.size()), SQLITE_TRANSIENT);
}

// LIKE with '%' and '_' and an optional escape character, comparing case-insensitively for
// every script. Iterative with back-tracking on the last '%', linear in practice.
bool likeMatch(const QString& pattern, const QString& text, QChar escape, bool hasEscape)
{
    qsizetype p = 0, t = 0, starP = -1, starT = 0;
    const qsizetype pn = pattern.size(), tn = text.size();
    while (t < tn) {
        if (p < pn) {
            QChar pc = pattern.at(p);
            if (hasEscape && pc == escape && p + 1 < pn) {
                if (pattern.at(p + 1) == text.at(t)) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (pc == u'%') {
                starP = p++;
                starT = t;
                continue;
            } else if (pc == u'_' || pc == text.at(t)) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < pn && pattern.at(p) == u'%')
        ++p;
    return p == pn;
}

void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite calls like(pattern, text[, escape]).
    const QString pattern =
        fromSqlite(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0])).toUpper();
    const QString text =
        fromSqlite(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1])).toUpper();
    QChar escape;
    bool hasEscape = false;
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        const QString e = fromSqlite(sqlite3_value_text(argv[2]), sqlite3_value_bytes(argv[2]));
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e.at(0).toUpper();
        hasEscape = true;
    }
    sqlite3_result_int(ctx, likeMatch(pattern, text, escape, hasEscape) ? 1 : 0);
}

// kds_sum(): the total of figures as the decimals they were typed as, as a server's sum of
// decimals gives it (FigureSum).
void sumStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto* state = static_cast<FigureSum*>(sqlite3_aggregate_context(ctx, sizeof(FigureSum)));
    if (!state)
        return;
    state->add(sqlite3_value_double(argv[0]));
}

void sumFinal(sqlite3_context* ctx)
{
    const auto* state = static_cast<FigureSum*>(sqlite3_aggregate_context(ctx, 0));
    const std::optional<double> total = state ? state->total() : std::nullopt;
    if (total)
        sqlite3_result_double(ctx, *total);
    else
        sqlite3_result_null(ctx);
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

[[noreturn]] void failOpen(QSqlDatabase& db, const QString& connectionName, const QString& path,
                           const QSqlError& error)
{
    const QString text =
        sqlerror::describe(error, QFileInfo(path).absoluteFilePath(), sqlerror::Action::Open);
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    throw KdsError(text);
}

[[noreturn]] void refuseForeign(const QString& path)
{
    throw KdsError(QStringLiteral("Файл %1 не является базой данных этой системы; базу данных "
                                  "Access преобразует команда kdsctl import-mdb ФАЙЛ.mdb "
                                  "НОВЫЙ.mdb")
                       .arg(path));
}

// The file is looked at by the engine alone, never through a descriptor of our own: POSIX
// locks belong to the process, so closing any other descriptor of a file drops the locks every
// connection of this process holds on it. Another program then takes the file as unused, may
// switch it out of write-ahead logging or remove its log, and this process's next commit
// corrupts it.
void refuseEmpty(const QString& path)
{
    const QFileInfo info(path);
    // An empty file would open as a new, empty database; it is refused like any other.
    if (info.isFile() && info.size() == 0)
        refuseForeign(path);
}

// Reads the header under the engine's lock, so that a file that is not a database fails here.
void probe(QSqlDatabase& db, const QString& connectionName, const QString& path)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("PRAGMA schema_version")))
        return;
    const QSqlError error = q.lastError();
    q = QSqlQuery();
    // A file the engine finds no database in is held by no connection: its own first bytes
    // may be read to tell a foreign file from a damaged one of ours.
    if (sqlerror::isNotADatabase(error) && !isSqliteFile(path)) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        refuseForeign(path);
    }
    failOpen(db, connectionName, path, error);
}

// Write-ahead logging lets readers go on while a long load writes, but it needs shared memory
// that network file systems do not give reliably: there the rollback journal stays.
bool onNetworkShare(const QString& path)
{
    struct statfs fs {};
    if (statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs and the like)
    case 0x564C0000UL: // NCP
    case 0x73757245UL: // Coda
        return true;
    default:
        return false;
    }
}

// Connections that switched their file to write-ahead logging, by name.
QStringList& walConnections()
{
    static QStringList names;
    return names;
}

QSqlDatabase openWith(const QString& connectionName, const QString& path, const QString& mode)
{
    close(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(QStringLiteral("file:")
                       + QString::fromUtf8(QUrl::toPercentEncoding(path, "/")) + "?mode=" + mode);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=")
                         + QString::number(kBusyTimeoutMs));
    if (!db.open())
        failOpen(db, connectionName, path, db.lastError());
    probe(db, connectionName, path);
    try {
        registerFunctions(db);
        sql::exec(db, QStringLiteral("PRAGMA foreign_keys = OFF"));
        // A file another program holds in the rollback journal cannot switch now; it is
        // used as it is.
        if (mode != QLatin1String("ro") && !onNetworkShare(path)) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && q.next()
                && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
                walConnections() << connectionName;
                // Each commit is copied into the file at once, so that a copy of the file made
                // by hand while programs run holds every committed figure (unless a reader
                // holds the checkpoint back); the program's own copies go through
                // copyDatabase().
                q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 1"));
            }
        }
    } catch (const KdsError&) {
        close(connectionName);
        throw;
    }
    return db;
}

} // namespace

bool isSqliteFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An empty file would open as a new, empty database; it is refused like any other.
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

void registerFunctions(QSqlDatabase& db)
{
    sqlite3* handle = handleOf(db);
    if (!handle)
        throw KdsError(QStringLiteral("Нет доступа к соединению с базой данных"));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(handle, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr);
    sqlite3_create_function(handle, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(handle, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr);
    sqlite3_create_function(handle, "kds_sum", 1, flags, nullptr, nullptr, sumStep, sumFinal);
}

QSqlDatabase open(const QString& connectionName, const QString& path)
{
    refuseEmpty(path);
    QSqlDatabase db = openWith(connectionName, path, QStringLiteral("rw"));
    // A year database from before the audit trail gets its tables as it is opened, so that
    // readers of the trail find them; when the file cannot take them now (busy, read-only) the
    // first write makes them.
    if (connectionName == kData && sql::tableExists(db, QStringLiteral("data"))) {
        try {
            figureaudit::ensureTables(db);
        } catch (const KdsError&) {
        }
    }
    return db;
}

QSqlDatabase openReadOnly(const QString& connectionName, const QString& path)
{
    refuseEmpty(path);
    return openWith(connectionName, path, QStringLiteral("ro"));
}

QSqlDatabase create(const QString& connectionName, const QString& path)
{
    if (QFileInfo::exists(path))
        throw KdsError(QStringLiteral("Файл %1 уже существует").arg(path));
    return openWith(connectionName, path, QStringLiteral("rwc"));
}

void closeAll()
{
    for (const QString& name : QSqlDatabase::connectionNames())
        close(name);
}

void close(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        // The last user of a file puts it back to the rollback journal, so that the file
        // alone is the whole database again (copies, read-only folders). The switch needs the
        // file's exclusive lock, which no other connection in write-ahead logging lets go of
        // from its first read until it closes: while one still has the file open the switch
        // fails at once and the file stays as it is. That holds only as long as no descriptor
        // of the file is closed outside the engine (see refuseEmpty()).
        if (walConnections().removeAll(connectionName) > 0 && db.isOpen()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
            q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void copyDatabase(const QString& from, const QString& to)
{
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    const QString sourceName = QStringLiteral("copy-from-") + id;
    const QString targetName = QStringLiteral("copy-to-") + id;
    struct Closer {
        QStringList names;
        ~Closer()
        {
            for (const QString& name : names)
                close(name);
        }
    } closer{{sourceName, targetName}};
    const QSqlDatabase source = openReadOnly(sourceName, from);
    const QSqlDatabase target =
        QFileInfo::exists(to) ? open(targetName, to) : create(targetName, to);
    sqlite3* targetHandle = handleOf(target);
    sqlite3_backup* backup = sqlite3_backup_init(targetHandle, "main", handleOf(source), "main");
    if (!backup)
        throw KdsError(QStringLiteral("Не удается скопировать %1 в %2: %3")
                           .arg(from, to, QString::fromUtf8(sqlite3_errmsg(targetHandle))));
    // The whole file in one step reads one snapshot of the source; a writer holding either
    // file is waited for as long as a statement would wait for it.
    QDeadlineTimer patience(kBusyTimeoutMs);
    int rc = sqlite3_backup_step(backup, -1);
    while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && !patience.hasExpired()) {
        sqlite3_sleep(50);
        rc = sqlite3_backup_step(backup, -1);
    }
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw KdsError(sqlerror::busyMessage(from));
    if (rc != SQLITE_DONE)
        throw KdsError(QStringLiteral("Не удается скопировать %1 в %2: %3")
                           .arg(from, to, QString::fromUtf8(sqlite3_errstr(rc))));
}

QList<qint64> changeStamp(const QSqlDatabase& db)
{
    // A server tells no one what another session committed: the caller reads again.
    if (dialect::onServer(db))
        return {};
    // The pragma reads the file's change counter under a lock, so commits of other connections
    // are seen; the pager's data version then also counts this connection's own changes,
    // schema changes included.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        return {};
    QList<qint64> stamp{q.value(0).toLongLong()};
    q.finish();
    sqlite3* handle = handleOf(db);
    unsigned int version = 0;
    if (!handle
        || sqlite3_file_control(handle, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return {};
    stamp << qint64(version) << sqlite3_total_changes64(handle);
    return stamp;
}

void limitPageCache(const QSqlDatabase& db, int kibibytes)
{
    if (dialect::onServer(db))
        return;
    // A negative cache size counts kibibytes, not pages.
    sql::exec(db, QStringLiteral("PRAGMA cache_size = %1").arg(-qAbs(kibibytes)));
}

} // namespace kds::database
