#pragma once

#include <QString>
#include <QStringList>

// Crash injection: a command run in a child process and killed (SIGKILL, no chance to clean
// up) at a chosen moment, and the checks a killed writer must pass.
namespace kds::test {

// Starts the program and kills it after delayMs unless it ended first; true when it was
// killed while still running.
bool runAndKill(const QString& program, const QStringList& args, int delayMs);

// Wall-clock milliseconds of one whole run; fails the test when the run fails.
int timeRun(const QString& program, const QStringList& args);

// Replaces the folder `to` by a copy of `from`.
void copyFolder(const QString& from, const QString& to);

// "ok" when the database file passes PRAGMA integrity_check, else the engine's report. The
// file is opened read-write so that a log left by a killed writer is rolled back first.
QString integrityOf(const QString& path);

// The rows of a query on a database file, one line each, fields joined by tabs.
QStringList rowsOf(const QString& path, const QString& statement);

} // namespace kds::test
