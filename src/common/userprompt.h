#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kds {

// Every message box, question, input box and file dialog of the system goes through this
// interface: the desktop program shows real dialogs, tests and kdsctl answer from a script.
class UserPrompt {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~UserPrompt() = default;

    virtual void message(const QString& text, const QString& caption = {}) = 0;
    virtual bool question(const QString& text, const QString& caption = {}) = 0;
    // A question whose safe answer is No: No is the default button, and a script that did not
    // answer it says No.
    virtual bool questionDefaultNo(const QString& text, const QString& caption = {}) = 0;
    // Yes, No or Cancel.
    virtual Answer questionWithCancel(const QString& text, const QString& caption = {}) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> input(const QString& caption, const QString& label,
                                         const QString& initial = {}) = 0;
    // A secret typed without being shown; nullopt when cancelled. The answer is never
    // recorded or echoed anywhere.
    virtual std::optional<QString> password(const QString& caption, const QString& label) = 0;
    virtual std::optional<QString> openFile(const QString& caption, const QString& dir,
                                            const QString& filter = {}) = 0;
    // Several files at once (multiple selection); nullopt when cancelled. Prompts that cannot
    // choose several offer one.
    virtual std::optional<QStringList> openFiles(const QString& caption, const QString& dir,
                                                 const QString& filter = {})
    {
        if (const std::optional<QString> one = openFile(caption, dir, filter))
            return QStringList{*one};
        return std::nullopt;
    }
    virtual std::optional<QString> saveFile(const QString& caption, const QString& dir,
                                            const QString& filter = {}) = 0;
    virtual std::optional<QString> chooseDirectory(const QString& caption, const QString& dir) = 0;
    // Index of the chosen item, nullopt when cancelled.
    virtual std::optional<int> chooseItem(const QString& caption, const QStringList& items) = 0;
};

} // namespace kds
