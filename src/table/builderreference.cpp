/*
 * Turns a set of marked cells into reference text in two steps: builderReference groups the cells
 * by row or by column, then builderNumberList writes each group's numbers as compact runs.
 */
#include "table/builderreference.h"

#include <QMap>
#include <algorithm>

namespace kds {

QString builderNumberList(QList<int> numbers)
{
    // Sorting and dropping duplicates first lets a run be found by comparing neighbours:
    // {5,3,4,7,7} becomes 3,4,5,7 and then "[3..5,7]".
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList items;
    bool bracket = false;
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers.at(j + 1) == numbers.at(j) + 1)
            ++j;
        if (j > i) {
            items << QStringLiteral("%1..%2").arg(numbers.at(i)).arg(numbers.at(j));
            bracket = true;
        } else {
            items << QString::number(numbers.at(i));
        }
        i = j + 1;
    }
    const QString list = items.join(u',');
    return bracket || items.size() > 1 ? u'[' + list + u']' : list;
}

QString builderReference(const QSet<QPoint>& cells, bool byRows)
{
    // QMap iterates in ascending key order, so the text does not depend on the unordered QSet.
    QMap<int, QList<int>> groups;
    for (const QPoint& c : cells) {
        if (byRows)
            groups[c.y()] << c.x();
        else
            groups[c.x()] << c.y();
    }
    QStringList parts;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        parts << (byRows ? QStringLiteral("стр") : QStringLiteral("гр")) + QString::number(it.key())
                     + (byRows ? QStringLiteral("гр") : QStringLiteral("стр"))
                     + builderNumberList(it.value());
    return parts.join(u'+');
}

} // namespace kds
