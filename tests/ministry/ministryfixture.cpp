/*
 * Builds a demo region for each test and makes it the region the program works on. The steps of
 * SetUp depend on each other: the files are created, then opened as the main and data databases,
 * and last the catalogues are rebuilt through main(), which asks the program state for its
 * connection.
 */
#include "ministryfixture.h"

#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>

namespace kds::test {

void MinistryFixture::SetUp()
{
    base = layout::withSlash(home.path(QStringLiteral("base")));
    createDemoRegion(home.home(), base, kYear, QStringLiteral("Демо"), DemoOptions{4, 1});
    database::open(database::kMain, layout::structureDatabase(base, kYear));
    database::open(database::kData, layout::yearDatabase(base, kYear));
    ProgramState& state = programState();
    state.home = home.home();
    state.workingYear = kYear;
    state.baseDir = base;
    state.configName = QStringLiteral("Демо");
    // The program state keeps a bare pointer to a member of this fixture, so TearDown has to clear
    // it before the fixture is destroyed.
    state.prompt = &prompt;
    state.catalogues.rebuild(main());
}

void MinistryFixture::TearDown()
{
    programState().prompt = nullptr;
    programState().catalogues.clear();
}

QSqlDatabase MinistryFixture::main() const { return programState().mainDb(); }
QSqlDatabase MinistryFixture::data() const { return programState().dataDb(); }
QString MinistryFixture::linksPath() const { return layout::linksDatabase(base, kYear); }
QString MinistryFixture::controlsFile() const
{
    return QDir(base).filePath(QStringLiteral("demo-ministry-controls.txt"));
}

void MinistryFixture::changeLinks(const QStringList& statements) const
{
    {
        // The inner block ends the life of this handle before the connection is closed by name,
        // since Qt counts a connection as in use while a QSqlDatabase copy of it exists.
        QSqlDatabase links = database::open(QStringLiteral("fixture-links"), linksPath());
        for (const QString& s : statements)
            sql::exec(links, s);
    }
    database::close(QStringLiteral("fixture-links"));
}

} // namespace kds::test
