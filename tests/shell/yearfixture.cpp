/*
 * Writes and reads test databases through one short-lived connection named "probe", so that
 * preparing or checking a file does not disturb the connections the program itself holds. Seeding
 * a year sends its inserts through the same helper and then puts the print templates beside the
 * databases.
 */
#include "yearfixture.h"

#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QStringList>

namespace kds::test {

namespace {
const QString kProbe = QStringLiteral("probe");
}

void execOn(const QString& path, const QString& statement, const QVariantList& values)
{
    {
        // The handle lives in an inner block because Qt wants no QSqlDatabase copy left when its
        // connection is removed.
        QSqlDatabase db = database::open(kProbe, path);
        sql::exec(db, statement, values);
    }
    database::close(kProbe);
}

int scalarOn(const QString& path, const QString& statement, const QVariantList& values)
{
    int value = 0;
    {
        QSqlDatabase db = database::open(kProbe, path);
        value = sql::scalar(db, statement, values).toInt();
    }
    database::close(kProbe);
    return value;
}

void seedYear(const QString& base, int year, const QStringList& levels)
{
    const QString main = layout::structureDatabase(base, year);
    execOn(main, "INSERT INTO forms (formname, decipher, ind) VALUES ('Ф30', 'Сведения', 1)");
    // Only the row is added, not a data file, so switching to such a level fails.
    for (const QString& level : levels)
        execOn(main, "INSERT INTO subreps (name) VALUES (?)", {level});
    execOn(layout::yearDatabase(base, year),
           "INSERT INTO data (hospital, data, year, \"table\", \"column\", \"row\") "
           "VALUES (1, 5, ?, 1, 2, 2)",
           {year});
    writeBytes(layout::formsDir(base, year) + "Ф30.doc", "template " + QByteArray::number(year));
    writeBytes(layout::formsDir(base, year) + "Ф30.txt", "1\r\n");
}

void closeConnections()
{
    database::close(database::kMain);
    database::close(database::kData);
}

} // namespace kds::test
