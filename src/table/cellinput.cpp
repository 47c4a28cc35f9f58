/*
 * Handles the text typed into a grid cell as a small running calculator. applyCellKey feeds
 * characters into a buffer the caller keeps, evaluateBuffer works out the pending operation when
 * another operator arrives, and bufferValue gives the final number. Text that is no number raises
 * KdsError.
 */
#include "table/cellinput.h"

#include "common/kdserror.h"
#include "common/textutil.h"

#include <cmath>

namespace kds {

QString shownFigureText(double value, bool twoDecimals, bool errorMarked)
{
    // The unrounded value is tested, so 0.3 without decimals is still formatted and not left
    // blank.
    if (value == 0.0 && !errorMarked)
        return QString();
    return formatNumber(value, twoDecimals ? 2 : 0);
}

namespace {

double readNumber(const QString& text, bool decimals)
{
    bool ok = false;
    const double value = parseNumber(text, &ok);
    if (!ok || (!decimals && text.contains(QLatin1Char('.'))))
        throw KdsError(QStringLiteral("\"%1\" не является числом").arg(text));
    return value;
}

// Position of the pending operator, -1 when none.
qsizetype operatorPosition(const QString& buffer)
{
    // Starts at 1 so that a leading minus counts as a sign: in "-5+3" the operator is at 2.
    for (qsizetype i = 1; i < buffer.size(); ++i)
        if (buffer.at(i) == QLatin1Char('+') || buffer.at(i) == QLatin1Char('-'))
            return i;
    return -1;
}

} // namespace

QString evaluateBuffer(const QString& buffer, bool decimals)
{
    const qsizetype op = operatorPosition(buffer);
    if (op < 0)
        return buffer;
    const double a = readNumber(buffer.left(op), decimals);
    const QString rest = buffer.mid(op + 1);
    // An operator with nothing after it adds or subtracts 0: "12+" gives "12" in whole numbers.
    const double b = rest.isEmpty() ? 0.0 : readNumber(rest, decimals);
    const double result = buffer.at(op) == QLatin1Char('+') ? a + b : a - b;
    return formatNumber(result, decimals ? 2 : 0);
}

double bufferValue(const QString& buffer, bool decimals)
{
    QString text = buffer;
    if (text.isEmpty())
        return 0.0;
    if (text.endsWith(QLatin1Char('+')) || text.endsWith(QLatin1Char('-')))
        text.chop(1);
    if (text.isEmpty())
        return 0.0;
    return readNumber(evaluateBuffer(text, decimals), true);
}

CellKeyAction applyCellKey(QString& buffer, QChar key, bool decimals)
{
    const char16_t c = key.unicode();
    if (c == u' ')
        return CellKeyAction::NextColumn;
    if (c == u'\r' || c == u'\n')
        return CellKeyAction::NextRow;
    if (c == 0x1b)
        return CellKeyAction::Close;
    if (c == u'\b') {
        if (buffer.isEmpty())
            return CellKeyAction::None;
        buffer.chop(1);
        return CellKeyAction::Edited;
    }
    if (c >= u'0' && c <= u'9') {
        buffer += key;
        return CellKeyAction::Edited;
    }
    if (c == u'.' || c == u',') {
        if (!decimals)
            return CellKeyAction::None;
        buffer += QLatin1Char('.');
        return CellKeyAction::Edited;
    }
    if (c == u'+' || c == u'-') {
        if (buffer.isEmpty())
            return CellKeyAction::None;
        // Works out the pending operation first, so that at most one is waiting: "2+3" followed by
        // a minus gives "5-". If the evaluation throws, the buffer is unchanged.
        buffer = evaluateBuffer(buffer, decimals) + key;
        return CellKeyAction::Edited;
    }
    return CellKeyAction::None;
}

} // namespace kds
