#include "shell/reportlevels.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/shelltexts.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QFile>
#include <QSqlQuery>

namespace kds {

namespace {

QString levelFile(const ProgramState& state, int id)
{
    return layout::yearDatabase(state.baseDir, state.workingYear, id);
}

void openLevel(const ProgramState& state, int id)
{
    state.store().openFigures(database::kData, state.workingYear, id);
}

// Opens "dbdat" on the level's figures; when that fails the connection goes back to the level
// it was open on, so the program stays usable.
void reopenYearDatabase(ProgramState& state, int id, int fallbackId)
{
    try {
        openLevel(state, id);
    } catch (const KdsError&) {
        try {
            openLevel(state, fallbackId);
        } catch (const KdsError&) {
        }
        throw;
    }
}

} // namespace

QList<ReportLevel> loadReportLevels(const QSqlDatabase& main)
{
    // A default ReportLevel is the annual one, so the list has an entry even when subreps is
    // empty.
    QList<ReportLevel> levels{ReportLevel{}};
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT id, name FROM subreps ORDER BY id"));
    while (sql::next(q))
        levels << ReportLevel{q.value(1).toString(), q.value(0).toInt()};
    return levels;
}

ReportLevel createReportLevel(ProgramState& state, const QString& name)
{
    const ReportLevel level{
        name, static_cast<int>(sql::insertReturningKey(
                  state.mainDb(), QStringLiteral("INSERT INTO subreps (name) VALUES (?)"), {name},
                  QStringLiteral("id")))};
    state.home.ensure();
    // A file left under the new level's name may still be open in another program: it gets
    // the template's contents under its lock, never a file copied over it.
    database::copyDatabase(state.home.yearTemplate(), levelFile(state, level.id));
    return level;
}

bool deleteCurrentReportLevel(ProgramState& state)
{
    const ReportLevel level = state.reportLevel;
    if (level.id == 0 || !state.ask().question(shelltext::deleteLevelQuestion(level.name)))
        return false;
    database::close(database::kData);
    // The row goes first: when the statement fails the level and its figures are still there,
    // and it stays chosen.
    try {
        sql::exec(state.mainDb(), QStringLiteral("DELETE FROM subreps WHERE id = ?"), {level.id});
    } catch (const KdsError&) {
        try {
            openLevel(state, level.id);
        } catch (const KdsError&) {
            state.reportLevel = ReportLevel{};
            reopenYearDatabase(state, 0, 0);
        }
        throw;
    }
    QFile::remove(levelFile(state, level.id));
    state.reportLevel = ReportLevel{};
    reopenYearDatabase(state, 0, 0);
    return true;
}

void switchReportLevel(ProgramState& state, const ReportLevel& level)
{
    // Opens first and records the choice afterwards: if this throws, the state still names the
    // previous level.
    reopenYearDatabase(state, level.id, state.reportLevel.id);
    state.reportLevel = level;
}

} // namespace kds
