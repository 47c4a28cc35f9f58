#pragma once

#include <QList>
#include <QString>
#include <utility>

// The steps a translated condition goes through before it is stored: tidying of blanks and
// the splitting of a side's list of single graphs (or rows) into one condition each.
namespace kds::ministry::steps {

QString tidy(QString s);
QList<std::pair<QString, QString>> splitConditions(const QString& left, const QString& right);

} // namespace kds::ministry::steps
