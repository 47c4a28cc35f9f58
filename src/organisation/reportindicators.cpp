/*
 * Keeps one replaceable opener for the indicator windows and forwards requests to it.
 */
#include "organisation/reportindicators.h"

#include "common/userprompt.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"

namespace kds {

namespace {
ReportIndicatorsOpener& opener()
{
    // A function-local static is built on first use, so registration does not depend on
    // initialisation order between source files.
    static ReportIndicatorsOpener o;
    return o;
}
} // namespace

void setReportIndicatorsOpener(ReportIndicatorsOpener o) { opener() = std::move(o); }

void openReportIndicators(QWidget* parent, const ReportIndicatorsRequest& request)
{
    if (opener())
        opener()(parent, request);
    else
        programState().ask().message(MainWindow::kNotAvailable);
}

} // namespace kds
