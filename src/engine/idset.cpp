/*
 * Combines ordered id lists and renders them as text. Each set operation hashes one operand for
 * lookup and walks the other in order, so results are new lists in a predictable order.
 */
#include "engine/idset.h"

#include "storage/sql.h"

#include <QSet>
#include <QStringList>

namespace kds::idset {

// Repeated items in right stay repeated, because right is filtered and not deduplicated.
Ids intersect(const Ids& left, const Ids& right)
{
    const QSet<qint64> in(left.begin(), left.end());
    Ids out;
    for (qint64 id : right)
        if (in.contains(id))
            out << id;
    return out;
}

Ids unite(const Ids& left, const Ids& right)
{
    QSet<qint64> seen(left.begin(), left.end());
    Ids out = left;
    for (qint64 id : right)
        if (!seen.contains(id)) {
            // Recording the id drops repeats within right too, while left is copied as is: 1,1
            // with 2,2,1 gives 1,1,2.
            seen.insert(id);
            out << id;
        }
    return out;
}

Ids subtract(const Ids& left, const Ids& right)
{
    const QSet<qint64> out(right.begin(), right.end());
    Ids rest;
    for (qint64 id : left)
        if (!out.contains(id))
            rest << id;
    return rest;
}

// An empty list gives "[]".
template <typename T> static QString json(const QList<T>& ids)
{
    QString s = QStringLiteral("[");
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i)
            s += u',';
        s += QString::number(ids.at(i));
    }
    return s + u']';
}

QString toJson(const Ids& ids) { return json(ids); }
QString toJson(const QList<int>& numbers) { return json(numbers); }

QString toText(const Ids& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(u',');
}

Ids fromText(const QString& text) { return sql::parseIdList(text); }

} // namespace kds::idset
