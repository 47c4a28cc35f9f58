/*
 * Converts between a tab-separated text file and a list of institution names with their short
 * names, and rebuilds that list from the administration table. The refresh takes its names from
 * the database and looks up each short name among the entries the caller already holds. Nothing is
 * remembered between calls, so the caller carries the list from reading to writing.
 */
#include "organisation/shortnames.h"

#include "common/textfile.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QFileInfo>
#include <QHash>

namespace kds::shortnames {

QString filePath(const ProgramHome& home) { return home.path(QStringLiteral("ShortNames.txt")); }

bool exists(const ProgramHome& home) { return QFileInfo::exists(filePath(home)); }

QList<Entry> read(const ProgramHome& home)
{
    QList<Entry> entries;
    for (const QString& line : textfile::readLines(filePath(home))) {
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        // Only the first tab splits the line: "A<tab>B<tab>C" gives the full name "A" and the rest
        // as short name. A line without a tab is a full name with no short name yet.
        entries.append(tab < 0 ? Entry{line, QString()} : Entry{line.left(tab), line.mid(tab + 1)});
    }
    return entries;
}

void write(const ProgramHome& home, const QList<Entry>& entries)
{
    QStringList lines;
    for (const Entry& e : entries)
        lines.append(e.fullName + u'\t' + e.shortName.left(kMaxShortName));
    textfile::writeLines(filePath(home), lines);
}

QList<Entry> institutionsWithType(const QSqlDatabase& main)
{
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT unit FROM administration "
                                                 "WHERE medicaltype <> -1 ORDER BY unit"));
    QList<Entry> entries;
    while (sql::next(q))
        entries.append(Entry{q.value(0).toString(), QString()});
    return entries;
}

QList<Entry> refreshed(const QSqlDatabase& main, const QList<Entry>& known)
{
    QList<Entry> entries = institutionsWithType(main);
    // Known entries whose institution the query no longer returns drop out here.
    for (Entry& e : entries)
        e.shortName = shortNameOf(known, e.fullName);
    return entries;
}

QString shortNameOf(const QList<Entry>& entries, const QString& fullName)
{
    // With duplicate full names the first entry wins.
    for (const Entry& e : entries)
        if (e.fullName == fullName)
            return e.shortName;
    return QString();
}

} // namespace kds::shortnames
