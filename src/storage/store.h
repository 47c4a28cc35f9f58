#pragma once

#include "storage/serverconnection.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace kds {

class ProgramHome;

// Where a configuration keeps its databases: a folder of SQLite files (the embedded default)
// or a PostgreSQL database. Code above src/storage/ opens "the structure of a year" and "the
// figures of a year and level" through it and never learns which kind it works on.
class Store {
public:
    enum class Kind { Folder, Server };

    Store() = default;
    // A folder configuration: `baseDir` holds the year folders.
    static Store folder(const QString& baseDir);
    // A server configuration. Its files that are no tables (print templates, exchange files)
    // stay in a folder of this machine, `fileDir`, laid out as a folder configuration's.
    static Store server(const server::ServerAddress& address, const QString& fileDir);
    // A configuration's value in the settings file: a libpq URI names a server, whose files
    // go to <home>/servers/<database>/; anything else is a folder.
    static Store fromSetting(const QString& value, const ProgramHome& home);

    Kind kind() const { return m_kind; }
    bool isServer() const { return m_kind == Kind::Server; }
    bool isValid() const { return !m_baseDir.isEmpty(); }
    // The folder of the year folders' files (forms/, data/), ending with '/'.
    const QString& baseDir() const { return m_baseDir; }
    // The server; meaningful on a server configuration only.
    const server::ServerAddress& address() const { return m_address; }
    // The folder, or the URI without its password: how messages name the configuration.
    QString shown() const;

    bool hasYear(int year) const;
    QList<int> years() const;
    bool hasLevel(int year, int level) const;

    // Opens the structure of a year, or the figures of a year and report level, under a
    // connection name, replacing a connection of that name. Never creates anything: a missing
    // year or level fails with a message naming it.
    QSqlDatabase openStructure(const QString& connectionName, int year) const;
    QSqlDatabase openFigures(const QString& connectionName, int year, int level = 0) const;
    // The structure of a year read-only (the previous year's, for comparisons).
    QSqlDatabase openStructureReadOnly(const QString& connectionName, int year) const;
    // The figures of a year and level read-only (the previous year's, for comparisons).
    QSqlDatabase openFiguresReadOnly(const QString& connectionName, int year, int level = 0) const;
    // How messages name the structure of a year, or the figures of a year and level: the
    // file's path, or the server and the schema.
    QString shownStructure(int year) const;
    QString shownFigures(int year, int level = 0) const;
    // The figures table of another level of the year as a statement on one of the year's
    // figures connections names it, so that one transaction reads several levels at one moment:
    // on a server, where every level of a year is in one database, that level's table. A
    // folder's levels are files of their own that a statement cannot reach: nullopt there.
    std::optional<QString> figuresTableOfLevel(int year, int level) const;

    // Makes the figures of a report level empty, with the tables of the program home's year
    // template (in a folder a new level's file is a copy of it); a level that already has
    // figures gets them replaced. The level's connections must be closed on a server; in a
    // folder another program may hold the file.
    void createLevel(int year, int level, const QString& yearTemplate) const;
    // Removes a report level's figures; a level that has none is left alone. Its connections
    // must be closed.
    void removeLevel(int year, int level) const;
    // Makes a year that has nothing yet: an empty structure and the annual level's empty
    // figures. Refuses a year the store has.
    void createEmptyYear(int year, const QString& yearTemplate) const;
    // Throws KdsError naming what is missing unless the year folder (a year, or a folder name
    // with dots such as "2024.1") has a structure to make a new year from.
    void requireYearSource(const QString& fromFolder) const;
    // Makes year `to` from the year folder `fromFolder`: its structure copied and the annual
    // level's figures empty. When the copied structure has report levels, keepLevels is asked:
    // true gives each one empty figures, false deletes them from the new structure. In a
    // folder the structure of an existing year is replaced and the figures it has are kept; a
    // server refuses a year it has, and makes the whole year in one transaction.
    void createYear(const QString& fromFolder, int to, const QString& yearTemplate,
                    const std::function<bool()>& keepLevels) const;

    // The ministry's Links.mdb that the user brings for a year: a file of the local folder
    // whatever the kind.
    QString linksFile(int year) const;

    bool operator==(const Store&) const = default;

private:
    Kind m_kind = Kind::Folder;
    QString m_baseDir;
    server::ServerAddress m_address;
};

} // namespace kds
