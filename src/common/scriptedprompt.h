#pragma once

#include "common/userprompt.h"

#include <QList>
#include <QVariant>
#include <deque>

namespace kds {

// Answers from a queue and records every text shown. Used by the tests and by kdsctl, where
// no one sits at a screen. An empty queue answers Yes (No to questionDefaultNo) / the initial
// text / cancel, so a script that forgot a question still finishes and the record shows what
// was asked.
class ScriptedPrompt : public UserPrompt {
public:
    struct Shown {
        QString kind; // "message", "question", "input", "password", "file", "directory", "item"
        QString text;
        QString caption;
    };

    // Answers are taken in order: bool for questions, Answer for three-way questions, QString
    // for inputs and files, int for item choices; an invalid QVariant means "cancel".
    void push(const QVariant& answer) { m_answers.push_back(answer); }
    void pushCancel() { m_answers.push_back(QVariant()); }

    const QList<Shown>& shown() const { return m_shown; }
    QStringList shownTexts() const;
    QStringList messages() const;
    QStringList questions() const;
    void clear()
    {
        m_shown.clear();
        m_answers.clear();
    }
    bool allAnswered() const { return m_answers.empty(); }

    void message(const QString& text, const QString& caption = {}) override;
    bool question(const QString& text, const QString& caption = {}) override;
    bool questionDefaultNo(const QString& text, const QString& caption = {}) override;
    Answer questionWithCancel(const QString& text, const QString& caption = {}) override;
    std::optional<QString> input(const QString& caption, const QString& label,
                                 const QString& initial = {}) override;
    // The record keeps the label, never the answer; an empty queue cancels.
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
    // A Yes/No question: the next answer, or `unanswered` when the queue is empty.
    bool yesNo(const QString& text, const QString& caption, bool unanswered);
    std::optional<QVariant> next();
    std::optional<QString> nextText(const QString& kind, const QString& caption,
                                    const QString& text);

    std::deque<QVariant> m_answers;
    QList<Shown> m_shown;
};

} // namespace kds
