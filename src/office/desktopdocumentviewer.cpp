/*
 * Shows documents through the desktop's file associations and installs the viewer the settings
 * select: an empty viewerCommand gives the desktop viewer, any other text a CommandDocumentViewer
 * for it. A refused opening becomes a KdsError.
 */
#include "office/desktopdocumentviewer.h"

#include "common/kdserror.h"

#include <QDesktopServices>
#include <QUrl>

namespace kds {

void DesktopDocumentViewer::show(const QString& path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw KdsError(QStringLiteral("Документ %1 сохранен, но на компьютере нет программы, "
                                      "которая его открывает")
                           .arg(path));
}

void installDocumentViewer(const OfficeSettings& settings)
{
    if (settings.viewerCommand.isEmpty())
        setDocumentViewer(std::make_unique<DesktopDocumentViewer>());
    else
        setDocumentViewer(std::make_unique<CommandDocumentViewer>(settings.viewerCommand));
}

} // namespace kds
