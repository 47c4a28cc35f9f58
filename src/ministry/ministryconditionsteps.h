#pragma once

#include <QList>
#include <QString>
#include <utility>

// The steps a translated condition goes through before it is stored: tidying of blanks and
// the splitting of a side's list of single graphs (or rows) into one condition each.
namespace kds::ministry::steps {

QString tidy(QString s);
QList<std::pair<QString, QString>> splitConditions(const QString& left, const QString& right);
// Every row and graph list written without brackets ("СТР1..3", "ГР3") written with them
// ("СТР[1..3]", "ГР[3]"); with multipleOnly only the lists of more than one item (holding ","
// or "."). Both spellings name the same cells, so texts compare alike in one of them.
QString bracketedLists(const QString& text, bool multipleOnly);

} // namespace kds::ministry::steps
