#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Access databases as users have them (the ministry's Links.mdb, the structure and year
// databases of an old installation) turned into this system's SQLite form by the mdbtools
// programs, run directly with an argument list.
namespace kds::access {

struct AccessColumn {
    QString name;
    QString accessType; // as mdb-schema names it: INTEGER, REAL, DateTime, varchar, TEXT, BLOB...
    QString ourType;    // INTEGER, REAL, TEXT or BLOB
};

struct AccessTable {
    QString name;
    QList<AccessColumn> columns;
};

// The arguments every export of rows uses, so a comparison can ask mdb-export the same way:
// ISO dates, binary fields in hexadecimal.
QStringList exportOptions();

// Runs one mdbtools program and returns its standard output as UTF-8 text; throws KdsError
// naming the program and its message when it is missing or fails. Callers put "--" before
// file and table names, so a name that starts with "-" is never taken for an option.
// `charset` is the code page of the texts of Access 97 (Jet 3) files; later files store
// Unicode and ignore it.
inline const QString kRussianCharset = QStringLiteral("CP1251");
QString runTool(const QString& program, const QStringList& arguments,
                const QString& charset = kRussianCharset);

// The tables of the file (system tables left out) with their columns.
QList<AccessTable> readTables(const QString& file, const QString& charset = kRussianCharset);
// The rows of a table as mdb-export prints them (the CSV read back): each field a text, a null
// as an invalid QString (isNull()).
QList<QStringList> readRows(const QString& file, const QString& table,
                            const QString& charset = kRussianCharset);

// Splits mdb-export's CSV: quoted fields with doubled quotes and line breaks, unquoted fields;
// an empty unquoted field is a null.
QList<QStringList> parseCsv(const QString& text);

struct ImportSummary {
    int tables = 0;
    qint64 rows = 0;
};

// Told before each table is read and before it is written: (steps done, twice the tables, the
// table), then (steps, steps) at the end.
using ImportProgress = std::function<void(int, int, const QString&)>;

// Writes every table with its columns and rows into a new SQLite file `out` in one
// transaction; a failure leaves no file behind.
ImportSummary importAccessDatabase(const QString& file, const QString& out,
                                   const QString& charset = kRussianCharset,
                                   const ImportProgress& progress = {});

} // namespace kds::access
