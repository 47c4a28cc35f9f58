#pragma once

#include <QString>
#include <QVariant>
#include <string>

namespace kds::sql {

// One column of many rows as the text of a PostgreSQL array ("{1,NULL,2.5}"), so that a whole
// batch of rows reaches the server as a few bound values. Numbers are written in the shortest
// form that reads back as the same double; texts are quoted and escaped, so any text, NULL or
// "NULL" included, comes back as it went in.
class ArrayColumn {
public:
    void add(const QVariant& value);
    // The text of the array of the values added so far.
    QString text() const;
    // The element type the array is read as: the values' kind, a double among whole numbers
    // making it a double. Empty when every value is NULL, for the column then takes no type.
    QString elementType() const;
    void clear();

private:
    enum class Kind { Null, Boolean, Integer, Real, Text };
    void widen(Kind kind);
    void appendText(const QString& text);

    std::string m_items; // UTF-8, the elements separated by commas, without the braces
    bool m_empty = true;
    Kind m_kind = Kind::Null;
};

} // namespace kds::sql
