#pragma once

#include <QString>

namespace kds {

// The writable folder that stands in for the program directory: the settings file, the update
// settings, the empty year database template, backups, temporary files and logs.
class ProgramHome {
public:
    // --home DIR, else $KDS_HOME, else $XDG_DATA_HOME/kds (~/.local/share/kds).
    static QString resolve(const QString& homeOption = {});

    explicit ProgramHome(const QString& dir);

    // Creates the folder and source/data0.mdb when missing.
    void ensure() const;

    const QString& dir() const { return m_dir; }
    QString settingsFile() const;       // <home>/kds
    QString updateSettingsFile() const; // <home>/kds.ini
    QString yearTemplate() const;       // <home>/source/data0.mdb
    QString linksDatabase() const;      // <home>/Links.mdb
    QString backupDir() const;          // <home>/Backup/
    QString tempDir() const;            // <home>/temp/
    QString logDir() const;             // <home>/logs/
    QString path(const QString& name) const;

private:
    QString m_dir;
};

// The layout of a configuration: the base directory always ends with '/'.
namespace layout {
QString withSlash(const QString& dir);
QString yearDir(const QString& base, int year);
// A year folder by its name, which may carry dots ("2024.1"): a source to create a year from.
QString yearDir(const QString& base, const QString& folder);
QString structureDatabase(const QString& base, int year);           // <base><year>/kdsmain.mdb
QString yearDatabase(const QString& base, int year, int level = 0); // data0.mdb, data<id>.mdb
QString formsDir(const QString& base, int year);                    // <base><year>/forms/
QString dataDir(const QString& base, int year);                     // <base><year>/data/
QString reportDataDir(const QString& base);                         // <base>data/
QString linksDatabase(const QString& base, int year);               // <base><year>/Links.mdb
// A directory name made only of digits and dots counts as a year.
bool isYearDirName(const QString& name);
} // namespace layout

} // namespace kds
