/*
 * Finds the guide's index page in a list of folders and shows it at the section of the window in
 * use. F1 passes through the event filter, which looks for an anchor along the chain of parent
 * windows and then opens the page. The folder list and the opener are process-wide and
 * replaceable; failures are thrown by the opening function and turned into a message for F1.
 */
#include "shell/userguide.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/guidesections.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

namespace kds {

namespace {

// A function-local static is built on first use, so no initialisation order between files matters.
QStringList& guideFolderOverride()
{
    static QStringList folders;
    return folders;
}

GuideUrlOpener& urlOpener()
{
    static GuideUrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

const QString kIndex = QStringLiteral("index.html");

} // namespace

QStringList userGuideFolders()
{
    if (!guideFolderOverride().isEmpty())
        return guideFolderOverride();
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList folders{QDir::cleanPath(appDir + QStringLiteral("/guide")),
                        QDir::cleanPath(appDir + QStringLiteral("/../" KDS_GUIDE_RELATIVE_DIR)),
                        QDir::cleanPath(QStringLiteral(KDS_GUIDE_INSTALL_DIR))};
    // Cleaned paths compare equal when two entries mean the same folder, so the error text doesn't
    // list it twice.
    folders.removeDuplicates();
    return folders;
}

void setUserGuideFolders(const QStringList& folders)
{
    guideFolderOverride() = folders;
}

GuideUrlOpener setGuideUrlOpener(GuideUrlOpener opener)
{
    // The moved-from opener is replaced at once; calling it in between would not be valid.
    GuideUrlOpener previous = std::move(urlOpener());
    urlOpener() = std::move(opener);
    return previous;
}

void openUserGuide(const QString& anchor)
{
    const QStringList folders = userGuideFolders();
    for (const QString& folder : folders) {
        const QFileInfo index(QDir(folder).filePath(kIndex));
        if (!index.isFile())
            continue;
        QUrl url = QUrl::fromLocalFile(index.absoluteFilePath());
        if (!anchor.isEmpty())
            url.setFragment(anchor);
        // The first folder with an index file decides: if the opener fails, later folders are not
        // tried.
        if (!urlOpener()(url))
            throw KdsError(QStringLiteral("Руководство пользователя %1 не открылось: на "
                                          "компьютере нет программы для просмотра HTML")
                               .arg(QDir::toNativeSeparators(index.absoluteFilePath())));
        return;
    }
    QStringList shown;
    for (const QString& folder : folders)
        shown << QDir::toNativeSeparators(folder);
    throw KdsError(QStringLiteral("Руководство пользователя не найдено. Файл %1 искали в "
                                  "папках:\n%2")
                       .arg(kIndex, shown.join(QLatin1Char('\n'))));
}

void openUserGuideFor(const QWidget* widget, UserPrompt& prompt)
{
    // A message box or file dialog is not in the guide: the window that opened it is.
    QString anchor;
    // Climbs from window to parent window until a class name yields an anchor; with none found, or
    // a null widget, the guide opens at its start.
    for (const QWidget* w = widget ? widget->window() : nullptr; w && anchor.isEmpty();
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        anchor = guideAnchorOf(QString::fromLatin1(w->metaObject()->className()));
    try {
        openUserGuide(anchor);
    } catch (const KdsError& e) {
        prompt.message(e.message());
    }
}

GuideHelpKey::GuideHelpKey(PromptSource prompt, QObject* parent)
    : QObject(parent), m_prompt(std::move(prompt))
{
}

bool GuideHelpKey::eventFilter(QObject* watched, QEvent* event)
{
    // A window that uses F1 itself takes it as a shortcut, before any key press is sent.
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    // Qt sends a key press to the native window object before the widget; letting that one pass
    // avoids opening the guide twice.
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    openUserGuideFor(widget, m_prompt());
    // Consumes the key, so it doesn't travel on to parent widgets and open the guide again.
    return true;
}

} // namespace kds
