#pragma once

#include <QString>

namespace kds {

class ProgramHome;

namespace demo {

// The demo's territorial summary reports and its half-year levels, added to a filled region:
// a report per district and one for the whole territory that lists the district reports as its
// incoming reports, with their figures and populations; a second level "Второе полугодие"
// beside "Первое полугодие", and the annual figures split between the two halves so that
// summing them into "Годовой" can be tried.
void addDemoReportsAndLevels(const ProgramHome& home, const QString& baseDir, int year);

} // namespace demo
} // namespace kds
