#pragma once

#include <QList>
#include <QString>

// Sets of institutions as the engines pass them between steps: ordered id lists. They reach
// SQL only as one bound JSON array text, never spliced into a statement.
namespace kds::idset {

using Ids = QList<qint64>;

// The items of right that also occur in left, in right's order.
Ids intersect(const Ids& left, const Ids& right);
// left followed by the items of right not in it.
Ids unite(const Ids& left, const Ids& right);
// left without the items of right.
Ids subtract(const Ids& left, const Ids& right);

// "[1,2,3]" for binding to the piece dialect::inIdList() writes.
QString toJson(const Ids& ids);
QString toJson(const QList<int>& numbers);
// "1,2,3", the form program state keeps.
QString toText(const Ids& ids);
// The ids of that form (blanks and empty pieces ignored); throws KdsError naming a piece that
// is not a whole number.
Ids fromText(const QString& text);

} // namespace kds::idset
