/*
 * Registers one opener per main window entry, each of which builds its window on the stack and
 * runs it modally. Four entries share ReportsWindow and differ only in the mode passed to it.
 */
#include "organisation/reportentries.h"

#include "organisation/levelsummationwindow.h"
#include "organisation/reportswindow.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"

namespace kds {

namespace {
void openReports(QWidget* parent, ReportsWindow::Mode mode)
{
    ReportsWindow window(programState(), mode, parent);
    window.exec();
}
} // namespace

void registerReportOpeners()
{
    // The lambdas capture nothing: the program state is looked up when an entry is opened, not at
    // registration, so each opening works with the state of that moment.
    MainWindow::setOpener(MainEntryId::SummaryReports, [](QWidget* parent, MainEntryId) {
        openReports(parent, ReportsWindow::Mode::Svod);
    });
    MainWindow::setOpener(MainEntryId::NetReport, [](QWidget* parent, MainEntryId) {
        openReports(parent, ReportsWindow::Mode::Net);
    });
    MainWindow::setOpener(MainEntryId::IndicatorsByTerrain, [](QWidget* parent, MainEntryId) {
        openReports(parent, ReportsWindow::Mode::Terrain);
    });
    MainWindow::setOpener(MainEntryId::IndicatorsBySingle, [](QWidget* parent, MainEntryId) {
        openReports(parent, ReportsWindow::Mode::Single);
    });
    MainWindow::setOpener(MainEntryId::SumLevels, [](QWidget* parent, MainEntryId) {
        LevelSummationWindow window(programState(), parent);
        window.exec();
    });
}

} // namespace kds
