#pragma once

#include "structure/formdefinition.h"

#include <QSqlDatabase>
#include <QStringList>

namespace kds {

class UserPrompt;

namespace formdef {

// --- writing ---------------------------------------------------------------------------------

// The form's definition as stored, tables in order of their number.
FormDef readForm(const QSqlDatabase& main, int formId);

// The file's lines. Colons are removed from texts; a text with '#' (the field separator) or,
// outside title texts, a line break cannot be carried: KdsError names the text.
QStringList formatForm(const FormDef& form);

// The export's proposed file name: the form's name (made safe for a file name) and ".frs".
QString proposedFileName(const QString& formName);

// Export: writes the form's file; returns "Готово".
QString exportForm(const QSqlDatabase& main, int formId, const QString& path);

// --- reading ---------------------------------------------------------------------------------

// Reads the whole file before anything is stored. A misplaced line where a table line is
// expected is told through the prompt and the lines up to the next table line are skipped; a
// line whose fields do not parse throws KdsError naming the file, the line and the fault.
FormDef parseForm(const QString& path, UserPrompt* prompt);

struct ImportResult {
    int formId = 0;
    bool created = false; // a new form, for the forms window's list
    FormDef form;
    QStringList missingTables; // numbers of the form's tables that the file lacks
    bool missingDeleted = false;
    QString message; // "Готово"
};

// Import: creates or updates the form and its tables in place (idents, cell rules and figures
// of existing tables stay), all in one transaction; then offers the tables missing from the
// file for deletion. `data` is the year database whose figures of deleted tables go too.
ImportResult importForm(const QSqlDatabase& main, const QSqlDatabase& data, const QString& path,
                        UserPrompt& prompt);

// The table deletion cascade: cell rules, rows, columns, titles, the table, and its figures in
// `data` and `repdata` of the year database (when open).
void deleteTable(const QSqlDatabase& main, const QSqlDatabase& data, int ident);

} // namespace formdef
} // namespace kds
