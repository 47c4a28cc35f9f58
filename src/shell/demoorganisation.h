#pragma once

#include "shell/demofigures.h"

#include <QSqlDatabase>

namespace kds::demo {

// The administrative tree of the demo territory as written: its institutions in tree order
// (ids ascending) and the districts' institutions for the summary reports.
struct DemoTree {
    QList<DemoInstitution> institutions;
    QList<QList<int>> districts; // institution ids per district, in tree order
};

// Writes medicaltypes (two groups over four institution types); returns the ids by TypeKey.
QList<int> writeDemoTypes(QSqlDatabase& db);
// Writes the territory: the region, its districts (a town among them when there are three or
// more), the groupings of each district and the institutions.
DemoTree writeDemoTree(QSqlDatabase& db, int institutions, const QList<int>& typeIds,
                       DemoRandom& random);

} // namespace kds::demo
