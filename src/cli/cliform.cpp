/*
 * Finds a form by name in the structure database. The comparison ignores letter case, so the
 * stored spelling is returned with the id and callers can go on with that instead of the typed
 * one.
 */
#include "cli/cliform.h"

#include "common/kdserror.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::cli {

CliForm findStoredForm(const ProgramState& state, const QString& name)
{
    QSqlQuery q = sql::exec(state.mainDb(),
                            QStringLiteral("SELECT id, formname FROM forms WHERE upper(formname) "
                                           "= upper(?) ORDER BY id"),
                            {name});
    if (!sql::next(q))
        throw KdsError(QStringLiteral("Форма \"%1\" не найдена").arg(name));
    return {q.value(0).toInt(), q.value(1).toString()};
}

} // namespace kds::cli
