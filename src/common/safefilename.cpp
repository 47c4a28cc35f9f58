/*
 * Replaces characters one for one, so the result is as long as the name, except that an empty name
 * gives one underscore.
 */
#include "common/safefilename.h"

namespace kds {

QString safeFileName(const QString& name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString result;
    result.reserve(name.size());
    bool onlyDots = true;
    for (const QChar c : name) {
        const bool bad = c.unicode() < 32 || forbidden.contains(c);
        result += bad ? QChar(u'_') : c;
        if (c != u'.')
            onlyDots = false;
    }
    // An empty name also arrives here, as the loop never cleared onlyDots.
    if (onlyDots)
        result = QString(qMax<qsizetype>(1, name.size()), QChar(u'_'));
    return result;
}

} // namespace kds
