#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

namespace kds::sql {

// Rows of one table written with every value bound. On a server each statement is a round
// trip, so rows go in statements of many rows each; SQLite runs in the program, where one
// prepared statement run per row is the fastest. Rows go in the order they were added, some as
// they are added: callers that must not leave a part behind write inside a transaction.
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

    QSqlDatabase m_db;
    QString m_head;
    QString m_rowMarks;
    int m_width;
    int m_perStatement;
    QVariantList m_values; // the rows not sent yet; for a statement per row, the last row
    int m_rows = 0;
    std::optional<QSqlQuery> m_full; // prepared at the first full statement, run for each one
};

} // namespace kds::sql
