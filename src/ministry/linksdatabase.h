#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kds {

class ProgramHome;

// The mapping database Links.mdb between the ministry's numbering and ours: the year folder's
// copy, else the program home's. It is only read.
class LinksDatabase {
public:
    // The path found, or empty.
    static QString find(const ProgramHome& home, const QString& baseDir, int year);
    // Opens the file found; throws KdsError naming both places when there is none.
    LinksDatabase(const ProgramHome& home, const QString& baseDir, int year);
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
