#include "indicators/indicatorentries.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "indicators/indicatorsetswindow.h"
#include "organisation/admopeners.h"
#include "shell/mainwindow.h"
#include "shell/programstate.h"
#include "storage/sql.h"

namespace kds {

void openIndicatorMethods(QWidget* parent, ProgramState& state)
{
    IndicatorSetsWindow window(state, parent);
    window.exec();
}

void openIndicatorSets(QWidget* parent, ProgramState& state, const IndicatorSource& source,
                       const QString& caption)
{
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
        try {
            openIndicatorSets(parent, state,
                              IndicatorSource::forTypes(sql::parseIdList(state.selection)),
                              caption);
        } catch (const KdsError& e) {
            state.ask().message(e.message());
        }
    });
}

} // namespace kds
