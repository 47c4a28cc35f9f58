/*
 * Runs one statement over a connection of its own, with the schema as the search path, and returns
 * the rows as tab-joined text.
 */
#include "support/serverrows.h"

#include "storage/serverconnection.h"
#include "storage/sql.h"

#include <QSqlRecord>
#include <QUuid>

namespace kds::test {

QStringList serverRowsOf(const QString& uri, const QString& schema, const QString& statement)
{
    const QString name = QStringLiteral("rows-") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList rows;
    {
        const QSqlDatabase db = server::openNamed(name, server::ServerAddress::parse(uri));
        // The false makes the setting last for the session, so it still holds for the next
        // statement.
        sql::exec(db, QStringLiteral("SELECT set_config('search_path', ?, false)"),
                  {QStringLiteral("\"%1\"").arg(schema)});
        QSqlQuery q = sql::exec(db, statement);
        while (sql::next(q)) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << q.value(i).toString();
            rows << fields.join(u'\t');
        }
    }
    // The query and the handle ended with the block; Qt wants neither alive here.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace kds::test
