#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace kds {

class UserPrompt;

// The folders where the program looks for the guide's index.html, in order: next to the
// executable (the build tree), then the installed documentation.
QStringList userGuideFolders();
// Tests point the program at a guide of their own; an empty list restores the default.
void setUserGuideFolders(const QStringList& folders);

// Shows an address in the desktop's browser; false when nothing could show it. The program
// uses QDesktopServices; tests record the address instead of starting a browser.
using GuideUrlOpener = std::function<bool(const QUrl&)>;
// Installs an opener; returns the one it replaces.
GuideUrlOpener setGuideUrlOpener(GuideUrlOpener opener);

// Opens the guide at a section (empty: its start). Throws KdsError when the guide is not
// found, naming the folders it looked in, or when no browser could open it.
void openUserGuide(const QString& anchor = {});

// Opens the guide at the section of the window that holds the widget (or, for a window the
// guide does not show, of the nearest window that opened it); says what went wrong through
// the prompt.
void openUserGuideFor(const QWidget* widget, UserPrompt& prompt);

// F1 in any window that has not given F1 a meaning of its own opens that window's section.
class GuideHelpKey : public QObject {
    Q_OBJECT
public:
    using PromptSource = std::function<UserPrompt&()>;
    // Watches the whole application; the prompt is asked for when a message is needed.
    explicit GuideHelpKey(PromptSource prompt, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PromptSource m_prompt;
};

} // namespace kds
