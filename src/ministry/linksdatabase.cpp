/*
 * Finds the mapping database, opens it read-only and holds the connection for the object's
 * lifetime. Both constructors settle m_path first and then call open, which registers a connection
 * of its own; the destructor takes it down again. A caller can use require to check for tables
 * before querying them.
 */
#include "ministry/linksdatabase.h"

#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace kds {

QString LinksDatabase::find(const ProgramHome& home, const QString& baseDir, int year)
{
    if (!baseDir.isEmpty() && year > 0) {
        const QString inYear = layout::linksDatabase(baseDir, year);
        if (QFileInfo(inYear).isFile())
            return inYear;
    }
    const QString inHome = home.linksDatabase();
    return QFileInfo(inHome).isFile() ? inHome : QString();
}

LinksDatabase::LinksDatabase(const ProgramHome& home, const QString& baseDir, int year)
    : m_path(find(home, baseDir, year))
{
    if (m_path.isEmpty())
        throw KdsError(QStringLiteral("Не найден файл Links.mdb: нет ни %1, ни %2")
                           .arg(QDir::toNativeSeparators(layout::linksDatabase(baseDir, year)),
                                QDir::toNativeSeparators(home.linksDatabase())));
    open();
}

LinksDatabase::LinksDatabase(const QString& path) : m_path(path)
{
    if (!QFileInfo(path).isFile())
        throw KdsError(
            QStringLiteral("Не найден файл Links.mdb: %1").arg(QDir::toNativeSeparators(path)));
    open();
}

void LinksDatabase::open()
{
    // Qt replaces an existing connection when its name is added again, so a fresh UUID lets
    // several objects be open at once.
    m_connection = QStringLiteral("links-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = database::openReadOnly(m_connection, m_path);
}

void LinksDatabase::require(const QStringList& tables) const
{
    QStringList missing;
    for (const QString& t : tables)
        if (!sql::tableExists(m_db, t))
            missing << t;
    if (!missing.isEmpty())
        throw KdsError(
            QStringLiteral("В файле %1 нет таблиц: %2")
                .arg(QDir::toNativeSeparators(m_path), missing.join(QStringLiteral(", "))));
}

LinksDatabase::~LinksDatabase()
{
    // Qt expects no handle to be left when a connection is removed, so the member lets go first.
    // Copies handed out by db() must be gone by then too.
    m_db = QSqlDatabase();
    database::close(m_connection);
}

} // namespace kds
