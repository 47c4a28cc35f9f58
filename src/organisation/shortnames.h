#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kds {

class ProgramHome;

// "ShortNames.txt": one line per institution, the full name, a tab and the short name. It lives
// in the program home, which is writable, and is read by the forms list.
namespace shortnames {

inline constexpr int kMaxShortName = 30;

struct Entry {
    QString fullName;
    QString shortName;
    bool operator==(const Entry&) const = default;
};

QString filePath(const ProgramHome& home);
bool exists(const ProgramHome& home);
QList<Entry> read(const ProgramHome& home);
// Short names longer than 30 characters are cut on saving.
void write(const ProgramHome& home, const QList<Entry>& entries);

// The institutions that have a type, ordered by name, with empty short names.
QList<Entry> institutionsWithType(const QSqlDatabase& main);
// "Обновить список ЛПУ": those institutions, each with its short name from `known` by exact
// match of the full name.
QList<Entry> refreshed(const QSqlDatabase& main, const QList<Entry>& known);

// The short name of an institution, empty when the file has none.
QString shortNameOf(const QList<Entry>& entries, const QString& fullName);

} // namespace shortnames
} // namespace kds
