#pragma once

#include <functional>

#include <QString>
#include <QtGlobal>

namespace kds {

class ProgramHome;

struct DemoOptions {
    int institutions = 40;
    quint32 seed = 1;
};

// The step at work and how many of the steps are done.
using DemoProgress = std::function<void(const QString& step, int done, int total)>;

// Creates <base><year>/ as createEmptyConfiguration does, fills it with the demo region (its
// administrative tree, institution types, forms with rules and controls, figures, summary
// reports, a report level, populations and an indicator set) and registers it; returns the
// configuration name. Deterministic for a seed. Refuses an existing year folder.
//
// Controls that fail on purpose (the engine's checks should list exactly these; "first" is the
// smallest administration.id of the type):
//  1. Ф101 (1000), "СТР1 = СТР[2..6]" cycled over ГР[3..8]: fails at ГР8 for the first
//     institution of type "Центральные районные и городские больницы": its total of part-time
//     doctors is one less than the sum of the specialities.
//  2. Ф101 between tables, "Т(3000)ГР3 <= Т(2000)ГР6" cycled over СТР1..6: fails at СТР2 for
//     the first "Участковые больницы": three more rural residents discharged from the
//     therapeutic beds than patients discharged from them.
//  3. Between forms, "Ф103Т(1000)СТР3ГР4 <= Ф102Т(1000)СТР2ГР3": fails for the first
//     "Поликлиники и амбулатории": three more day-hospital patients than visits for diseases.
QString createDemoRegion(const ProgramHome& home, const QString& base, int year,
                         const QString& name, const DemoOptions& options,
                         const DemoProgress& progress = {});

// The same region in <base><year>/, registered nowhere: a folder to be moved elsewhere.
void buildDemoRegion(const ProgramHome& home, const QString& base, int year,
                     const DemoOptions& options, const DemoProgress& progress = {});

} // namespace kds
