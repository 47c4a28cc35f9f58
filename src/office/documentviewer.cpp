/*
 * Keeps the one viewer the program shows documents with, and implements the viewer that runs a
 * command line. Callers go through documentViewer(); setDocumentViewer swaps the object behind it,
 * so a reference obtained earlier should not be kept across a swap.
 */
#include "office/documentviewer.h"

#include "common/kdserror.h"

#include <QFileInfo>
#include <QProcess>

namespace kds {

namespace {

class NoViewer : public DocumentViewer {
public:
    void show(const QString& path) override
    {
        throw KdsError(QStringLiteral("Документ %1 сохранен, но показать его нечем").arg(path));
    }
};

std::unique_ptr<DocumentViewer>& installed()
{
    static std::unique_ptr<DocumentViewer> viewer = std::make_unique<NoViewer>();
    return viewer;
}

} // namespace

CommandDocumentViewer::CommandDocumentViewer(const QString& command) : m_command(command) {}

QStringList CommandDocumentViewer::commandFor(const QString& path) const
{
    // The command is split before the path goes in, so a path with spaces stays one argument.
    QStringList parts = QProcess::splitCommand(m_command);
    const QString file = QFileInfo(path).absoluteFilePath();
    bool placed = false;
    for (QString& part : parts)
        if (part.contains(QLatin1String("%1"))) {
            part.replace(QLatin1String("%1"), file);
            placed = true;
        }
    if (!placed)
        parts << file;
    return parts;
}

void CommandDocumentViewer::show(const QString& path)
{
    QStringList parts = commandFor(path);
    // An empty command leaves just the appended path, and a path alone is not something to run.
    if (parts.size() < 2)
        throw KdsError(QStringLiteral("Не задана команда просмотра документов"));
    const QString program = parts.takeFirst();
    if (!QProcess::startDetached(program, parts))
        throw KdsError(
            QStringLiteral("Не удалось запустить %1 для документа %2").arg(program, path));
}

DocumentViewer& documentViewer() { return *installed(); }

std::unique_ptr<DocumentViewer> setDocumentViewer(std::unique_ptr<DocumentViewer> viewer)
{
    std::unique_ptr<DocumentViewer> old = std::move(installed());
    // A null argument becomes NoViewer, so documentViewer() has an object to dereference.
    installed() = viewer ? std::move(viewer) : std::make_unique<NoViewer>();
    return old;
}

} // namespace kds
