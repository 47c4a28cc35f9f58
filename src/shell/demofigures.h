#pragma once

#include "shell/demolayout.h"

#include <QSqlDatabase>
#include <random>

namespace kds::demo {

// The seeded generator of the demo; drawn only through range() so that a seed gives the same
// region wherever it is built (the standard distributions differ between libraries).
class DemoRandom {
public:
    explicit DemoRandom(quint32 seed) : m_engine(seed) {}
    int range(int lo, int hi) // lo ... hi inclusive
    {
        if (hi <= lo)
            return lo;
        return lo + static_cast<int>(m_engine() % static_cast<quint32>(hi - lo + 1));
    }
    bool percent(int p) { return range(0, 99) < p; }

private:
    std::mt19937 m_engine;
};

struct DemoInstitution {
    int id = 0;
    int type = 0; // TypeKey
    bool rural = false;
};

// The institutions whose figures break a control on purpose (0 when the region has none).
struct PlantedInstitutions {
    int staffTotal = 0;      // Ф101 (1000): total of part-time doctors one below the parts
    int ruralDischarges = 0; // Ф101 (3000) row 2 above (2000) row 2
    int dayHospital = 0;     // Ф103 (1000) row 3 above Ф102 (1000) row 2
};
PlantedInstitutions choosePlanted(const QList<DemoInstitution>& institutions);

// Writes the figures of every institution for the forms of its type into `data`; zeros are
// not stored. The caller holds the transaction.
void writeDemoFigures(QSqlDatabase& db, int year, DemoRandom& random,
                      const QList<DemoInstitution>& institutions, const FormIds& ids,
                      const PlantedInstitutions& planted);

} // namespace kds::demo
