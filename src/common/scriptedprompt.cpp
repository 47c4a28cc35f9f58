/*
 * Plays the user's part from a queue: a call first records what it would show in m_shown, then
 * takes at most one answer off the front of m_answers, so a question leaves its record even when
 * no answer is left. Answers meet questions by order alone; a missing or extra one shifts those
 * after it. An empty queue and an invalid QVariant are separate cases: the first falls back to the
 * call's own default, the second means cancel.
 */
#include "common/scriptedprompt.h"

namespace kds {

// Keeps the two cases apart: nullopt for an empty queue, an optional holding an invalid QVariant
// for a pushed cancel.
std::optional<QVariant> ScriptedPrompt::next()
{
    if (m_answers.empty())
        return std::nullopt;
    QVariant v = m_answers.front();
    m_answers.pop_front();
    return v;
}

QStringList ScriptedPrompt::shownTexts() const
{
    QStringList texts;
    for (const Shown& s : m_shown)
        texts << s.text;
    return texts;
}

QStringList ScriptedPrompt::messages() const
{
    QStringList texts;
    for (const Shown& s : m_shown)
        if (s.kind == QLatin1String("message"))
            texts << s.text;
    return texts;
}

QStringList ScriptedPrompt::questions() const
{
    QStringList texts;
    for (const Shown& s : m_shown)
        if (s.kind == QLatin1String("question"))
            texts << s.text;
    return texts;
}

void ScriptedPrompt::message(const QString& text, const QString& caption)
{
    m_shown.append({QStringLiteral("message"), text, caption});
}

bool ScriptedPrompt::yesNo(const QString& text, const QString& caption, bool unanswered)
{
    m_shown.append({QStringLiteral("question"), text, caption});
    const auto v = next();
    if (!v)
        return unanswered;
    // The type is checked before toBool() because Answer::Yes has the value 0. Cancel counts as No
    // here.
    if (v->userType() == qMetaTypeId<Answer>())
        return v->value<Answer>() == Answer::Yes;
    // A pushed cancel is No, even for question(), whose empty queue means Yes.
    return v->isValid() && v->toBool();
}

bool ScriptedPrompt::question(const QString& text, const QString& caption)
{
    return yesNo(text, caption, true);
}

bool ScriptedPrompt::questionDefaultNo(const QString& text, const QString& caption)
{
    return yesNo(text, caption, false);
}

UserPrompt::Answer ScriptedPrompt::questionWithCancel(const QString& text, const QString& caption)
{
    m_shown.append({QStringLiteral("question"), text, caption});
    const auto v = next();
    if (!v)
        return Answer::Yes;
    // Must come before toBool(), which would turn an invalid QVariant into No.
    if (!v->isValid())
        return Answer::Cancel;
    if (v->userType() == qMetaTypeId<Answer>())
        return v->value<Answer>();
    return v->toBool() ? Answer::Yes : Answer::No;
}

// Gives nullopt both for an empty queue and for a cancel, unlike input(), which returns the
// initial text when the queue is empty.
std::optional<QString> ScriptedPrompt::nextText(const QString& kind, const QString& caption,
                                                const QString& text)
{
    m_shown.append({kind, text, caption});
    const auto v = next();
    if (!v || !v->isValid())
        return std::nullopt;
    return v->toString();
}

std::optional<QString> ScriptedPrompt::input(const QString& caption, const QString& label,
                                             const QString& initial)
{
    m_shown.append({QStringLiteral("input"), label, caption});
    const auto v = next();
    if (!v)
        return initial;
    if (!v->isValid())
        return std::nullopt;
    return v->toString();
}

std::optional<QString> ScriptedPrompt::password(const QString& caption, const QString& label)
{
    return nextText(QStringLiteral("password"), caption, label);
}

std::optional<QString> ScriptedPrompt::openFile(const QString& caption, const QString& dir,
                                                const QString&)
{
    // The start folder is recorded as the text; the filter is not recorded.
    return nextText(QStringLiteral("file"), caption, dir);
}

// A QStringList answer is the selection; a QString answer selects that one file.
std::optional<QStringList> ScriptedPrompt::openFiles(const QString& caption, const QString& dir,
                                                     const QString&)
{
    m_shown.append({QStringLiteral("file"), dir, caption});
    const auto v = next();
    if (!v || !v->isValid())
        return std::nullopt;
    // Tested before toString(), which gives an empty string for a list of several names.
    if (v->userType() == QMetaType::QStringList)
        return v->toStringList();
    return QStringList{v->toString()};
}

std::optional<QString> ScriptedPrompt::saveFile(const QString& caption, const QString& dir,
                                                const QString&)
{
    return nextText(QStringLiteral("file"), caption, dir);
}

std::optional<QString> ScriptedPrompt::chooseDirectory(const QString& caption, const QString& dir)
{
    return nextText(QStringLiteral("directory"), caption, dir);
}

std::optional<int> ScriptedPrompt::chooseItem(const QString& caption, const QStringList& items)
{
    // All items go into one record, one per line.
    m_shown.append({QStringLiteral("item"), items.join(u'\n'), caption});
    const auto v = next();
    if (!v || !v->isValid())
        return std::nullopt;
    return v->toInt();
}

} // namespace kds
