#pragma once

#include "common/userprompt.h"

#include <QPointer>
#include <QWidget>

namespace kds {

// The desktop program's prompts: real modal dialogs with the system's Russian button texts.
// A message without a caption gets the application title, as the old program's boxes did.
class DialogPrompt : public UserPrompt {
public:
    explicit DialogPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    // The application title ("<year> - <configuration> - <level>:"), the caption of boxes that
    // have none of their own.
    static void setApplicationTitle(const QString& title);
    static QString applicationTitle();

    void message(const QString& text, const QString& caption = {}) override;
    bool question(const QString& text, const QString& caption = {}) override;
    bool questionDefaultNo(const QString& text, const QString& caption = {}) override;
    Answer questionWithCancel(const QString& text, const QString& caption = {}) override;
    std::optional<QString> input(const QString& caption, const QString& label,
                                 const QString& initial = {}) override;
    std::optional<QString> password(const QString& caption, const QString& label) override;
    std::optional<QString> openFile(const QString& caption, const QString& dir,
                                    const QString& filter = {}) override;
    std::optional<QStringList> openFiles(const QString& caption, const QString& dir,
                                         const QString& filter = {}) override;
    std::optional<QString> saveFile(const QString& caption, const QString& dir,
                                    const QString& filter = {}) override;
    std::optional<QString> chooseDirectory(const QString& caption, const QString& dir) override;
    std::optional<int> chooseItem(const QString& caption, const QStringList& items) override;

private:
    QWidget* parent() const;
    QString captionOr(const QString& caption) const;

    QPointer<QWidget> m_parent;
};

} // namespace kds
