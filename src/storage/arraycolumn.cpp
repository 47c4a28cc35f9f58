/*
 * Builds the text of a PostgreSQL array one value at a time while settling on a single element
 * type for all of them. add() writes each value at once and lets widen() adjust the type, so
 * earlier elements are never rewritten. A caller takes text() and elementType() before clear(),
 * which drops both.
 */
#include "storage/arraycolumn.h"

#include "common/jsonnumbers.h"

#include <cmath>

namespace kds::sql {

// The kind never narrows: 1, NULL, 2.5 go Integer, Integer, Real, while true followed by 1 ends as
// Text and stays there.
void ArrayColumn::widen(Kind kind)
{
    if (m_kind == kind || kind == Kind::Null)
        return;
    if (m_kind == Kind::Null)
        m_kind = kind;
    else if ((m_kind == Kind::Integer && kind == Kind::Real)
             || (m_kind == Kind::Real && kind == Kind::Integer))
        m_kind = Kind::Real;
    else
        m_kind = Kind::Text;
}

void ArrayColumn::appendText(const QString& text)
{
    m_items += '"';
    const QByteArray utf8 = text.toUtf8();
    // Going byte by byte is sound, as no byte of a multi-byte UTF-8 character equals a quote or
    // backslash.
    for (const char c : utf8) {
        // Inside quotes only these two are special to the array reader.
        if (c == '"' || c == '\\')
            m_items += '\\';
        m_items += c;
    }
    m_items += '"';
}

void ArrayColumn::add(const QVariant& value)
{
    if (!m_empty)
        m_items += ',';
    m_empty = false;
    // Returns without widening, so NULLs leave the type to the other values.
    if (value.isNull()) {
        m_items += "NULL";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        widen(Kind::Boolean);
        m_items += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        widen(Kind::Integer);
        json::appendNumber(m_items, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        widen(Kind::Real);
        const double x = value.toDouble();
        if (std::isnan(x))
            m_items += "NaN";
        else if (std::isinf(x))
            m_items += x > 0 ? "Infinity" : "-Infinity";
        else
            json::appendNumber(m_items, x);
        return;
    }
    default:
        // Other types end here too, unsigned 64-bit numbers among them, and turn the whole column
        // into text.
        widen(Kind::Text);
        appendText(value.toString());
        return;
    }
}

QString ArrayColumn::text() const
{
    return u'{' + QString::fromUtf8(m_items.data(), qsizetype(m_items.size())) + u'}';
}

QString ArrayColumn::elementType() const
{
    switch (m_kind) {
    case Kind::Null:
        return {};
    case Kind::Boolean:
        return QStringLiteral("boolean");
    case Kind::Integer:
        return QStringLiteral("bigint");
    case Kind::Real:
        return QStringLiteral("double precision");
    case Kind::Text:
        break;
    }
    return QStringLiteral("text");
}

void ArrayColumn::clear()
{
    m_items.clear();
    m_empty = true;
    m_kind = Kind::Null;
}

} // namespace kds::sql
