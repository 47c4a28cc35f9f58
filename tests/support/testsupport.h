#pragma once

#include "storage/programhome.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kds::test {

// A program home and a configuration base in a fresh temporary folder.
class TempHome {
public:
    TempHome();
    const ProgramHome& home() const { return m_home; }
    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // <tmp>/base/ with a trailing '/'.
    QString base() const;

private:
    QTemporaryDir m_dir;
    ProgramHome m_home;
};

// Creates a configuration with an empty structure and year database for the year, and opens
// them as "dbmain" and "dbdat". Returns the base directory with a trailing '/'.
QString makeConfiguration(const TempHome& home, int year, const QString& name = "Тест");

// Writes bytes to a file, for fixtures.
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);

// The databases that a folder configuration keeps on a server (not the ministry's Links.mdb), by
// their path inside it, sorted.
QStringList configurationDatabases(const QString& base);

} // namespace kds::test
