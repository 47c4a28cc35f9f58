// "Подгрузить" and "Выгрузить" of the summary reports window: the report's figures files.
#include "organisation/reportswindow.h"

#include "common/userprompt.h"
#include "organisation/exchangeline.h"
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "shell/programstate.h"

#include <QDir>
#include <QFileInfo>

namespace kds {

// Both file commands stop before any prompt when no report is selected, since the exchange calls
// need its id. The dialog starts in the report folder with the report's bare name as the proposed
// file, and an empty answer from it ends the command with nothing loaded.
void ReportsWindow::LoadClick()
{
    const int id = currentReportId();
    if (!id)
        return;
    const auto ctx = exchange::ExchangeContext::fromState(m_state);
    const QString proposed = QDir(exchange::reportFolder(ctx)).filePath(currentReportName());
    const auto path = m_state.ask().openFile(QStringLiteral("Подгрузить"), proposed,
                                             QStringLiteral("Сводные отчеты (*.rps *.rpd)"));
    if (!path)
        return;
    // The message is shown whatever the outcome, so the loader has to phrase success and failure
    // itself.
    const exchange::LoadResult result = exchange::loadReport(ctx, *path, id, currentReportName());
    m_state.ask().message(result.message);
}

void ReportsWindow::UnloadClick()
{
    const int id = currentReportId();
    if (!id)
        return;
    const auto ctx = exchange::ExchangeContext::fromState(m_state);
    const QString proposed =
        QDir(exchange::reportFolder(ctx))
            .filePath(exchange::reportFileName(currentReportName(), ctx.levelName, ctx.year));
    const auto path = m_state.ask().saveFile(QStringLiteral("Выгрузить"), proposed,
                                             QStringLiteral("Сводные отчеты (rps) (*.rpd)"));
    if (!path)
        return;
    // The suffix is what follows the last dot, compared without regard to case. So "sum.RPD" stays
    // as it is, "sum" becomes "sum.rpd" and "sum.rps" becomes "sum.rps.rpd": a different suffix is
    // kept and extended, not replaced.
    QString file = *path;
    // The file is always saved as a name-keyed report file.
    if (QFileInfo(file).suffix().compare(QLatin1String("rpd"), Qt::CaseInsensitive) != 0)
        file += QStringLiteral(".rpd");
    const exchange::WriteResult result =
        exchange::writeReportFile(ctx, file, id, currentReportName());
    m_state.ask().message(result.message);
}

} // namespace kds
