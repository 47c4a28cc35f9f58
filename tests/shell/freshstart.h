#pragma once

#include "shell/adminmode.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "storage/store.h"
#include "support/testsupport.h"

namespace kds::test {

// The program state of a first start in the temporary home: no configuration, year or level
// chosen, no working mode, administrator mode off, no window openers of an earlier test.
inline void startFresh(const TempHome& tmp, UserPrompt& prompt)
{
    ProgramState& s = programState();
    s.home = tmp.home();
    s.prompt = &prompt;
    s.workingYear = 0;
    s.configName.clear();
    s.baseDir.clear();
    s.serverStore = Store();
    s.reportLevel = ReportLevel{};
    s.mode.clear();
    s.dataTable.clear();
    s.networkFlag = false;
    AdminMode::instance().setOn(false);
    MainWindow::clearOpeners();
}

} // namespace kds::test
