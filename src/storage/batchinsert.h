#pragma once

#include "storage/arraycolumn.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

namespace kds::sql {

// Rows of one table written with every value bound. On a server each statement is a round
// trip and the driver writes bound values into the statement's text, so rows go many to a
// statement as one bound array per column, which the server reads far faster than as many
// values; a column's values must then be of one kind (whole numbers, doubles or texts; whole
// numbers among doubles count as doubles). SQLite runs in the program, where one prepared
// statement run per row is the fastest. Rows go in the order they were added, some as they are
// added: callers that must not leave a part behind write inside a transaction.
// Failures throw SqlError as sql::run does.
class BatchInsert {
public:
    // `target` is the table with its column list, "data (hospital, data, ...)", and `width`
    // the number of those columns.
    BatchInsert(const QSqlDatabase& db, const QString& target, int width);
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // One row of `width` values.
    void add(std::initializer_list<QVariant> row);
    // Writes the rows not written yet; the object going without it drops them.
    void finish();

private:
    void addAlone(std::initializer_list<QVariant> row);
    void send();
    QSqlQuery& arraysStatement();

    QSqlDatabase m_db;
    QString m_target;
    int m_width;
    bool m_server;
    // A file's statement per row and the last row it bound.
    std::optional<QSqlQuery> m_alone;
    QVariantList m_lastRow;
    // A server's rows not sent yet, and its statements by the columns' element types.
    std::vector<ArrayColumn> m_columns;
    int m_rows = 0;
    QHash<QString, QSqlQuery> m_arrayStatements;
};

} // namespace kds::sql
