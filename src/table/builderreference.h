#pragma once

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

namespace kds {

// The reference text of the expression builder: the marked cells grouped by rows
// ("стр1гр[3..5,7]+...") or by columns ("гр3стр1+гр4стр[1..2]"). Cells are given as
// (x = graph number, y = row number).
QString builderReference(const QSet<QPoint>& cells, bool byRows);

// Numbers in order as the builder writes them: runs as first..last, items joined by ",", in
// square brackets when there is more than one item or a run.
QString builderNumberList(QList<int> numbers);

} // namespace kds
