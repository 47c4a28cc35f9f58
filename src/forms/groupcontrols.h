#pragma once

#include "forms/formcontrols.h"

#include <functional>

namespace kds {

struct ProgramState;

// What a long run reports as it goes: units done, units in all, the unit now at work.
using UnitProgress = std::function<void(int done, int total, const QString& unit)>;

// "Сплошной" for every institution below a node of the administrative structure (the node
// itself when it is one), in tree order, as the forms list runs it for one institution: the
// error list of program state gets, per institution with errors, a header line with its name
// and then its lines. The controls are read once; each institution's figures are read table
// by table and let go before the next one. Program state is left in data entry of the last
// institution: callers keep it with a WorkingModeGuard. Throws KdsError for an unknown node.
ControlRunResult checkInstitutionsBelow(ProgramState& state, int nodeId,
                                        const UnitProgress& progress = {});

} // namespace kds
