/*
 * Takes a command's words apart by removal: a lookup that finds its option erases it from the
 * shared word list, and whatever is still there when finish() runs is rejected. Options therefore
 * have to be taken before positionals, and finish() comes last.
 */
#include "cli/cliargs.h"

#include "common/kdserror.h"

namespace kds::cli {

std::optional<QString> CliArgs::option(const QString& name)
{
    const QString key = QStringLiteral("--") + name;
    const qsizetype i = m_words.indexOf(key);
    if (i < 0)
        return std::nullopt;
    if (i + 1 >= m_words.size())
        throw KdsError(QStringLiteral("Не задано значение параметра %1").arg(key));
    const QString value = m_words.at(i + 1);
    // Name and value leave together. Only the first occurrence is taken, so a repeated option
    // stays behind for finish() to report.
    m_words.remove(i, 2);
    return value;
}

QString CliArgs::option(const QString& name, const QString& fallback)
{
    return option(name).value_or(fallback);
}

int CliArgs::intOption(const QString& name, int fallback)
{
    const auto v = option(name);
    if (!v)
        return fallback;
    bool ok = false;
    const int n = v->toInt(&ok);
    if (!ok)
        throw KdsError(
            QStringLiteral("Параметр --%1 должен быть целым числом: \"%2\"").arg(name, *v));
    return n;
}

bool CliArgs::flag(const QString& name) { return m_words.removeOne(QStringLiteral("--") + name); }

QString CliArgs::positional(const QString& what)
{
    for (qsizetype i = 0; i < m_words.size(); ++i) {
        if (!m_words.at(i).startsWith(QStringLiteral("--"))) {
            const QString v = m_words.at(i);
            m_words.removeAt(i);
            return v;
        }
    }
    throw KdsError(QStringLiteral("Не задан параметр: %1").arg(what));
}

QStringList CliArgs::remainingPositionals()
{
    QStringList out;
    // takeAt() shifts the next word into index i, so i advances only past words that start with
    // "--"; advancing after a removal would skip a word.
    for (qsizetype i = 0; i < m_words.size();) {
        if (!m_words.at(i).startsWith(QStringLiteral("--")))
            out << m_words.takeAt(i);
        else
            ++i;
    }
    return out;
}

void CliArgs::finish() const
{
    if (!m_words.isEmpty())
        throw KdsError(QStringLiteral("Неизвестные параметры: %1").arg(m_words.join(u' ')));
}

} // namespace kds::cli
