#pragma once

#include <QString>
#include <QStringList>

namespace kds {

class ProgramHome;
class Store;
class UserPrompt;

// Creates year `to` of the configuration from year `from`: the year folder of its files with the
// print templates of forms/, the structure of `from` and empty figures of the annual level. When the structure has report levels the prompt asks whether
// to keep them: Yes gives each an empty data<id>.mdb, No deletes them from the new structure.
// The structure database and the templates overwrite those of an existing target folder, but
// its year databases (data0.mdb, data<id>.mdb: that year's figures) and other files are kept;
// only missing year databases are made from the template; a server refuses a year it has and
// makes the new one in one transaction. Refuses from == to. Throws KdsError when the source
// structure is missing or a copy fails.
void createYear(const ProgramHome& home, const Store& store, int from, int to, UserPrompt& prompt);
// The same from a year folder named as the base-year dialog lists it ("2024", "2024.1").
void createYear(const ProgramHome& home, const Store& store, const QString& fromFolder, int to,
                UserPrompt& prompt);
// The same for the folder configuration at base.
void createYear(const ProgramHome& home, const QString& base, int from, int to, UserPrompt& prompt);
void createYear(const ProgramHome& home, const QString& base, const QString& fromFolder, int to,
                UserPrompt& prompt);

// The names of the subdirectories of base that consist only of digits and dots, in the order
// the file system lists them.
QStringList yearDirectories(const QString& base);

// Copies a file over an existing one; throws KdsError naming the file when it fails.
void copyFileOverwriting(const QString& from, const QString& to);

} // namespace kds
