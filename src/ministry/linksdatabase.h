#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kds {

class ProgramHome;
class Store;

// The mapping database Links.mdb between the ministry's numbering and ours: the copy in the
// year folder of the configuration's local files, else the program home's. The user brings it
// as a file, so it stays one whatever kind the store is. It is only read.
class LinksDatabase {
public:
    // The path found, or empty.
    static QString find(const ProgramHome& home, const Store& store, int year);
    // Opens the file found; throws KdsError naming both places when there is none.
    LinksDatabase(const ProgramHome& home, const Store& store, int year);
    explicit LinksDatabase(const QString& path);
    ~LinksDatabase();
    LinksDatabase(const LinksDatabase&) = delete;
    LinksDatabase& operator=(const LinksDatabase&) = delete;

    const QString& path() const { return m_path; }
    // Throws KdsError naming the file and every table of the list it lacks.
    void require(const QStringList& tables) const;
    QSqlDatabase db() const { return m_db; }

private:
    void open();

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
};

} // namespace kds
