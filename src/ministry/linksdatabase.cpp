#include "ministry/linksdatabase.h"

#include "common/kdserror.h"
#include "storage/localfile.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "storage/store.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace kds {

QString LinksDatabase::find(const ProgramHome& home, const Store& store, int year)
{
    if (store.isValid() && year > 0) {
        const QString inYear = store.linksFile(year);
        if (QFileInfo(inYear).isFile())
            return inYear;
    }
    const QString inHome = home.linksDatabase();
    return QFileInfo(inHome).isFile() ? inHome : QString();
}

LinksDatabase::LinksDatabase(const ProgramHome& home, const Store& store, int year)
    : m_path(find(home, store, year))
{
    if (m_path.isEmpty())
        throw KdsError(QStringLiteral("Не найден файл Links.mdb: нет ни %1, ни %2")
                           .arg(QDir::toNativeSeparators(store.linksFile(year)),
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
    m_connection = QStringLiteral("links-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db = localfile::openReadOnly(m_connection, m_path);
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
    m_db = QSqlDatabase();
    localfile::close(m_connection);
}

} // namespace kds
