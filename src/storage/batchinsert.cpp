#include "storage/batchinsert.h"

#include "storage/sql.h"

#include <QStringList>

namespace kds::sql {

namespace {

// Values per statement on a server: well within the 65535 PostgreSQL binds, a thousand rows
// of the figures' six columns.
constexpr int kValuesPerStatement = 6000;

int rowsPerStatement(const QSqlDatabase& db, int width)
{
    if (db.driverName() == QLatin1String("QSQLITE"))
        return 1;
    return qMax(1, kValuesPerStatement / width);
}

// Equal values of one type bind alike: 1 and 1.0, or an empty and a null text, do not.
bool bindsAlike(const QVariant& a, const QVariant& b)
{
    return a.metaType() == b.metaType() && a.isNull() == b.isNull() && a == b;
}

} // namespace

BatchInsert::BatchInsert(const QSqlDatabase& db, const QString& target, int width)
    : m_db(db),
      m_head(QStringLiteral("INSERT INTO ") + target + QStringLiteral(" VALUES ")),
      m_rowMarks(u'(' + placeholders(width) + u')'),
      m_width(width),
      m_perStatement(rowsPerStatement(db, width))
{
    m_values.reserve(m_perStatement * width);
}

void BatchInsert::add(std::initializer_list<QVariant> row)
{
    Q_ASSERT(int(row.size()) == m_width);
    if (m_perStatement == 1) {
        addAlone(row);
        return;
    }
    m_values.append(row);
    if (++m_rows == m_perStatement)
        send();
}

// A statement per row binds again only the values that differ from the row before: callers'
// rows share most of theirs (the institution, the year), and binding is much of the cost.
void BatchInsert::addAlone(std::initializer_list<QVariant> row)
{
    if (!m_full) {
        m_full = prepare(m_db, m_head + m_rowMarks);
        m_values = QVariantList(row);
        run(*m_full, m_values);
        return;
    }
    int i = 0;
    for (const QVariant& v : row) {
        if (!bindsAlike(m_values[i], v)) {
            m_values[i] = v;
            m_full->bindValue(i, v);
        }
        ++i;
    }
    run(*m_full);
}

void BatchInsert::finish()
{
    if (m_perStatement > 1 && m_rows > 0)
        send();
}

void BatchInsert::send()
{
    const QString statement = m_head + QStringList(m_rows, m_rowMarks).join(u',');
    if (m_rows < m_perStatement) {
        QSqlQuery last = prepare(m_db, statement);
        run(last, m_values);
    } else {
        if (!m_full)
            m_full = prepare(m_db, statement);
        run(*m_full, m_values);
    }
    m_values.clear();
    m_rows = 0;
}

} // namespace kds::sql
