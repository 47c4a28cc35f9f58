/*
 * Writes a figure through storeFigure with an institution's login on a test PostgreSQL server,
 * first for another institution, then for its own. A second connection, as superuser, counts
 * figures and trail before and after the refused write, so a partial write would show even where
 * the login cannot see it. The server is shared, so the old figure is put back at the end.
 */
#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "storage/store.h"
#include "support/serverlogins.h"
#include "table/cellstore.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kds;
using test::ServerWithLogins;

namespace {

// The figures of an institution and the trail, as the superuser sees them past every policy.
struct Snapshot {
    int rows = 0;
    double sum = 0;
    int changes = 0;
    int events = 0;
    bool operator==(const Snapshot&) const = default;
};

// The figures are counted for one unit but the trail tables whole, so a trail row left by the
// refused write would show whatever its unit.
Snapshot snapshot(const QSqlDatabase& db, qint64 unit)
{
    Snapshot s;
    s.rows = sql::scalar(db, "SELECT count(*) FROM data WHERE hospital = ?", {unit}).toInt();
    s.sum = sql::scalar(db, "SELECT coalesce(sum(data), 0) FROM data WHERE hospital = ?", {unit})
                .toDouble();
    s.changes = sql::scalar(db, "SELECT count(*) FROM figure_changes").toInt();
    s.events = sql::scalar(db, "SELECT count(*) FROM figure_events").toInt();
    return s;
}

} // namespace

TEST(FigureWriterRights, InstitutionLoginCannotWriteAnotherInstitutionsFigure)
{
    KDS_USE_TEST_POSTGRES(pg);
    const ServerWithLogins& s = ServerWithLogins::shared(*pg);
    QTemporaryDir home;
    ScriptedPrompt prompt;
    ProgramState& state = programState();
    state.home = ProgramHome(home.path());
    state.prompt = &prompt;
    test::openServerYear(state, s.institutionUri, ServerWithLogins::kYear);
    state.mode = "Input";
    state.dataTable = "data";
    const Store superuser = Store::fromSetting(s.superuserUri, state.home);
    QSqlDatabase check = superuser.openFigures("rights-check", ServerWithLogins::kYear);
    const int table = sql::scalar(state.mainDb(), "SELECT min(ident) FROM tables").toInt();
    const CellAddress cell{table, 3, 3};

    const Snapshot before = snapshot(check, ServerWithLogins::kForeignInstitution);
    state.currentUnit = ServerWithLogins::kForeignInstitution;
    // Stays empty when nothing is thrown, and the startsWith check then fails.
    QString message;
    try {
        storeFigure(state, cell, 12345);
    } catch (const KdsError& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.startsWith("Недостаточно прав: ")) << message.toStdString();
    EXPECT_EQ(snapshot(check, ServerWithLogins::kForeignInstitution), before);

    // The same writer stores into the login's own institution: the refusal is the rights'.
    state.currentUnit = ServerWithLogins::kOwnInstitution;
    // storeFigure returns the figure it replaced, which the last store puts back.
    const double old = storeFigure(state, cell, 12345);
    EXPECT_EQ(storedFigure(state, cell), 12345);
    storeFigure(state, cell, old);
    EXPECT_EQ(storedFigure(state, cell), old);

    test::closeServerYear(state);
    check.close();
    // The handle is let go first; Qt complains of a connection removed while in use.
    check = QSqlDatabase();
    QSqlDatabase::removeDatabase("rights-check");
}
