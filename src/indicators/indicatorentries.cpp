/*
 * Opens the indicator sets window either for editing, without a source, or for display over a
 * source, and registers both ways with the main window, the type chooser and the reports window.
 * The display way changes the shared program state while the window is open. The two openers that
 * build a source show a KdsError as a message.
 */
#include "indicators/indicatorentries.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "indicators/indicatorsetswindow.h"
#include "organisation/admopeners.h"
#include "organisation/reportindicators.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"

namespace kds {

void openIndicatorMethods(QWidget* parent, ProgramState& state)
{
    IndicatorSetsWindow window(state, parent);
    window.exec();
}

void openIndicatorSets(QWidget* parent, ProgramState& state, const IndicatorSource& source,
                       const QString& caption)
{
    // Must stand before applyTo(): the guard is destroyed after the window, and also when an
    // exception leaves, so the state is put back only once the window no longer needs it.
    WorkingModeGuard guard(state);
    source.applyTo(state);
    IndicatorSetsWindow window(state, source, caption, parent);
    window.exec();
}

QString indicatorTreeCaptionSuffix() { return QStringLiteral(" - \"дерево\" показателей"); }

void registerIndicatorOpeners()
{
    MainWindow::setOpener(MainEntryId::IndicatorMethods, [](QWidget* parent, MainEntryId) {
        openIndicatorMethods(parent, programState());
    });
    // The type chooser has put the institutions of the marked types into the selection.
    setIndicatorTreeOpener([](QWidget* parent, const QString& caption) {
        ProgramState& state = programState();
        // Covers building the source as well as opening the window.
        try {
            openIndicatorSets(parent, state,
                              IndicatorSource::forTypes(idset::fromText(state.selection)), caption);
        } catch (const KdsError& e) {
            state.ask().message(e.message());
        }
    });
    // The reports window has set the mode of its entry ("Terrain" lists the incoming reports,
    // "Single" and the summary reports the report's own institutions).
    setReportIndicatorsOpener([](QWidget* parent, const ReportIndicatorsRequest& request) {
        ProgramState& state = programState();
        using Mode = IndicatorSource::Mode;
        // Case is ignored, and any other text, an empty one included, means Svod. The mode is read
        // before openIndicatorSets() lets the source change the state.
        const Mode mode =
            state.mode.compare(QStringLiteral("Terrain"), Qt::CaseInsensitive) == 0  ? Mode::Terrain
            : state.mode.compare(QStringLiteral("Single"), Qt::CaseInsensitive) == 0 ? Mode::Single
                                                                                     : Mode::Svod;
        try {
            openIndicatorSets(parent, state,
                              IndicatorSource::forReport(state.mainDb(), mode, request.reportId),
                              request.caption);
        } catch (const KdsError& e) {
            state.ask().message(e.message());
        }
    });
}

} // namespace kds
