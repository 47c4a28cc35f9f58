/*
 * Finds a form's id and stored name from the name typed on the command line, with one query on the
 * structure database.
 */
#include "cli/cliform.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/dialect.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::cli {

CliForm findStoredForm(const ProgramState& state, const QString& name)
{
    const QSqlDatabase main = state.mainDb();
    // Both sides go through the same dialect::upper(), so letter case does not matter; ORDER BY id
    // makes the lowest id win among duplicates.
    QSqlQuery q =
        sql::exec(main,
                  QStringLiteral("SELECT id, formname FROM forms WHERE ")
                      + dialect::upper(main, QStringLiteral("formname")) + QStringLiteral(" = ")
                      + dialect::upper(main, QStringLiteral("?")) + QStringLiteral(" ORDER BY id"),
                  {name});
    if (!sql::next(q))
        throw KdsError(QStringLiteral("Форма \"%1\" не найдена").arg(name));
    return {q.value(0).toInt(), q.value(1).toString()};
}

} // namespace kds::cli
