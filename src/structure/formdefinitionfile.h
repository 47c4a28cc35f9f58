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

// Reads and checks the whole file before anything is stored: a file not in Windows-1251, a
// line out of its place (an empty line included), a wrong number of fields, a field that is
// not a number, "True"/"False" or "Да"/"Нет" as the format has it, or a table size beyond the
// system's bounds throws KdsError naming the file, the line and the fault. The prompt is kept
// for the callers; nothing is told through it.
FormDef parseForm(const QString& path, UserPrompt* prompt);

// The tables of the file that list fewer row or graph lines than their own table line declares
// (a file cut short, most often), one text each: the table and the counts.
QStringList incompleteTables(const FormDef& form);
// What is said of such a file: its name and those texts.
QString incompleteTablesText(const QString& path, const QStringList& tables);

// What the import does with a file whose tables are incomplete.
enum class IncompleteTables {
    Ask,    // asks whether to import it (default No); No imports nothing
    Import, // imports it as it is
};

struct ImportResult {
    int formId = 0;
    bool cancelled = false; // the user chose not to import an incomplete file
    bool created = false;   // a new form, for the forms window's list
    FormDef form;
    QStringList missingTables; // numbers of the form's tables that the file lacks
    bool missingDeleted = false;
    QString message; // "Готово"
};

// Import: creates or updates the form and its tables in place (idents, cell rules and figures
// of existing tables stay), all in one transaction; then offers the tables missing from the
// file for deletion. `data` is the year database whose figures of deleted tables go too.
ImportResult importForm(const QSqlDatabase& main, const QSqlDatabase& data, const QString& path,
                        UserPrompt& prompt, IncompleteTables incomplete = IncompleteTables::Ask);

// The table deletion cascade: cell rules, rows, columns, titles, the table, and its figures in
// `data` and `repdata` of the year database (when open).
void deleteTable(const QSqlDatabase& main, const QSqlDatabase& data, int ident);

} // namespace formdef
} // namespace kds
