#pragma once

#include <QString>
#include <QVariantList>

// Small helpers of the start-up and year tests.
namespace kds::test {

// Runs a statement on a database file through a connection of its own.
void execOn(const QString& path, const QString& statement, const QVariantList& values = {});
// The first value of a query on a database file (count(*) and the like).
int scalarOn(const QString& path, const QString& statement, const QVariantList& values = {});

// A year that a new year is made from: one form, the given report levels, figures in
// data0.mdb and two print templates in forms/. Closes every connection.
void seedYear(const QString& base, int year, const QStringList& levels);

// Closes "dbmain" and "dbdat".
void closeConnections();

} // namespace kds::test
