/*
 * Gives the tests a temporary program home, a freshly created and opened configuration, byte-wise
 * file access and a listing of a configuration's databases.
 */
#include "support/testsupport.h"

#include "shell/newconfiguration.h"
#include "storage/database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace kds::test {

// m_home takes its path from m_dir, so m_dir must stay declared before it.
TempHome::TempHome() : m_home(m_dir.filePath(QStringLiteral("home")))
{
    EXPECT_TRUE(m_dir.isValid());
    m_home.ensure();
}

QString TempHome::base() const { return layout::withSlash(m_dir.filePath(QStringLiteral("base"))); }

QString makeConfiguration(const TempHome& home, int year, const QString& name)
{
    createEmptyConfiguration(home.home(), home.base(), year, name);
    database::open(database::kMain, layout::structureDatabase(home.base(), year));
    database::open(database::kData, layout::yearDatabase(home.base(), year));
    return home.base();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // ASSERT_TRUE returns from this function only, which therefore has to be void; the calling
    // test goes on, marked as failed.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList configurationDatabases(const QString& base)
{
    QStringList files;
    // kdsmain.mdb and data12.mdb match; Links.mdb and data.mdb do not. The list is sorted later
    // because the iterator promises no order.
    static const QRegularExpression layoutFile("^(kdsmain|data[0-9]+)\\.mdb$");
    QDirIterator it(base, {"*.mdb"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (it.next(); layoutFile.match(it.fileName()).hasMatch())
            files << QDir(base).relativeFilePath(it.filePath());
    files.sort();
    return files;
}

} // namespace kds::test
