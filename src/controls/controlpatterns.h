#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kds::controls {

// LIKE patterns (used with "LIKE ? ESCAPE '\'") by which a control's sides name a form or a
// table. The names and codes inside are matched literally, so a '*', '%' or '_' in a form
// name never lets one form's pattern match another form's controls.

// "*" + FORM + "т*": an inter-form side that names the form.
QString formSidePattern(const QString& formName);
// "*т" + TABLE + "*": an inter-table side that names the table.
QString tableSidePattern(const QString& tableCode);
// "*" + FORM + "Т" + TABLE + "*".
QString formTableSidePattern(const QString& formName, const QString& tableCode);

// "(lft LIKE ? ESCAPE '\' OR rght LIKE ? ESCAPE '\')" in the connection's words, without
// regard to case: either side of a control matches the pattern, bound twice.
QString eitherSideLike(const QSqlDatabase& db);

} // namespace kds::controls
