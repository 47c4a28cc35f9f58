#pragma once

#include "storage/figureaudit.h"
#include "storage/sql.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QString>

namespace kds::bench {

// The trail rows the last run of a writer recorded (events of `command` newer than
// `afterEvent`), as one JSON text that writeTrail() inserts: a baseline that writes the same
// trail rows as ours without doing ours's work to find them.
inline QString trailOf(const QSqlDatabase& db, const QString& command, qint64 afterEvent)
{
    return sql::scalar(db,
                       "SELECT json_group_array(json_array(c.hospital, c.year, c.\"table\", "
                       "c.\"column\", c.\"row\", c.old, c.new)) FROM figure_changes c JOIN "
                       "figure_events e ON e.id = c.event WHERE e.command = ? AND e.id > ?",
                       {command, afterEvent})
        .toString();
}

inline qint64 lastEvent(const QSqlDatabase& db)
{
    figureaudit::ensureTables(db);
    return sql::scalar(db, "SELECT coalesce(max(id), 0) FROM figure_events").toLongLong();
}

// One event row and every trail row of `cells` with one insert, as a writer that knows its
// changes records them.
inline void writeTrail(const QSqlDatabase& db, const QString& command, const QString& cells)
{
    QSqlQuery event = sql::exec(db,
                                "INSERT INTO figure_events (at, os_user, program, command, "
                                "detail, figures) VALUES (?, 'bench', 'kdsbench', ?, '', 'data')",
                                {QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                 command});
    sql::exec(db,
              "INSERT INTO figure_changes (event, hospital, year, \"table\", \"column\", \"row\", "
              "old, new) SELECT ?, value ->> 0, value ->> 1, value ->> 2, value ->> 3, "
              "value ->> 4, value ->> 5, value ->> 6 FROM json_each(?)",
              {sql::lastId(event), cells});
}

} // namespace kds::bench
