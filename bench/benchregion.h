#pragma once

#include "common/scriptedprompt.h"
#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"

#include <QTemporaryDir>

namespace kds::bench {

// Creates the demo region scaled to `institutions` in `dir` and opens it into program state as
// the main window would, with `prompt` answering for it. Returns the base folder.
inline QString openScaledDemo(const QTemporaryDir& dir, ScriptedPrompt& prompt, int year,
                              int institutions)
{
    ProgramHome home(dir.filePath("home"));
    home.ensure();
    const QString base = layout::withSlash(dir.filePath("base"));
    createDemoRegion(home, base, year, "Бенчмарк", DemoOptions{institutions, 7});
    database::open(database::kMain, layout::structureDatabase(base, year));
    database::open(database::kData, layout::yearDatabase(base, year));
    ProgramState& state = programState();
    state.workingYear = year;
    state.baseDir = base;
    state.prompt = &prompt;
    state.catalogues.rebuild(state.mainDb());
    return base;
}

} // namespace kds::bench
