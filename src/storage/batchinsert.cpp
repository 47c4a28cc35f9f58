#include "storage/batchinsert.h"

#include "storage/dialect.h"
#include "storage/sql.h"

#include <QStringList>

namespace kds::sql {

namespace {

// Rows per statement on a server. The statement's cost hardly grows with its rows, while the
// arrays' text stays a few hundred kilobytes for the figures' six columns.
constexpr int kRowsPerStatement = 5000;

// Equal values of one type bind alike: 1 and 1.0, or an empty and a null text, do not.
bool bindsAlike(const QVariant& a, const QVariant& b)
{
    return a.metaType() == b.metaType() && a.isNull() == b.isNull() && a == b;
}

} // namespace

BatchInsert::BatchInsert(const QSqlDatabase& db, const QString& target, int width)
    : m_db(db), m_target(target), m_width(width), m_server(dialect::onServer(db))
{
    if (m_server)
        m_columns.resize(size_t(width));
}

void BatchInsert::add(std::initializer_list<QVariant> row)
{
    Q_ASSERT(int(row.size()) == m_width);
    if (!m_server) {
        addAlone(row);
        return;
    }
    size_t i = 0;
    for (const QVariant& v : row)
        m_columns[i++].add(v);
    if (++m_rows == kRowsPerStatement)
        send();
}

// A statement per row binds again only the values that differ from the row before: callers'
// rows share most of theirs (the institution, the year), and binding is much of the cost.
void BatchInsert::addAlone(std::initializer_list<QVariant> row)
{
    if (!m_alone) {
        m_alone = prepare(m_db, QStringLiteral("INSERT INTO ") + m_target
                                    + QStringLiteral(" VALUES (") + placeholders(m_width) + u')');
        m_lastRow = QVariantList(row);
        run(*m_alone, m_lastRow);
        return;
    }
    int i = 0;
    for (const QVariant& v : row) {
        if (!bindsAlike(m_lastRow[i], v)) {
            m_lastRow[i] = v;
            m_alone->bindValue(i, v);
        }
        ++i;
    }
    run(*m_alone);
}

void BatchInsert::finish()
{
    if (m_rows > 0)
        send();
}

// The statement that reads the rows from one array per column, for the element types the
// columns have now; a column of NULLs only is written as NULL, whatever its table's type.
QSqlQuery& BatchInsert::arraysStatement()
{
    QStringList types;
    for (const ArrayColumn& column : m_columns)
        types << column.elementType();
    const QString key = types.join(u',');
    if (auto it = m_arrayStatements.find(key); it != m_arrayStatements.end())
        return *it;
    QStringList arrays, items;
    for (int i = 0; i < m_width; ++i) {
        const QString& type = types[i];
        arrays << QStringLiteral("CAST(? AS %1[])")
                      .arg(type.isEmpty() ? QStringLiteral("text") : type);
        items << (type.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("u.c%1").arg(i));
    }
    QStringList names;
    for (int i = 0; i < m_width; ++i)
        names << QStringLiteral("c%1").arg(i);
    const QString statement =
        QStringLiteral("INSERT INTO %1 SELECT %2 FROM unnest(%3) AS u(%4)")
            .arg(m_target, items.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")),
                 names.join(QStringLiteral(", ")));
    return *m_arrayStatements.insert(key, prepare(m_db, statement));
}

void BatchInsert::send()
{
    QSqlQuery& statement = arraysStatement();
    QVariantList arrays;
    arrays.reserve(m_width);
    for (ArrayColumn& column : m_columns) {
        arrays << column.text();
        column.clear();
    }
    m_rows = 0;
    run(statement, arrays);
}

} // namespace kds::sql
