#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

// The cell rule transfer files (".cnd") of the network-and-activity report: the rules of one
// form's tables, one tab-separated line per rule, so that they can be moved between databases.
//   form name, tablen, row, column, type, formula, condition, koeff, country, midle, types
// Line feeds and carriage returns inside formula and condition travel as the bytes 0x01 and
// 0x02, so a multi-line text stays on its line.
namespace kds::cellrules {

struct CellRule {
    QString tablen;
    int row = 0;
    int column = 0;
    bool type = true;
    QString formula;
    QString condition;
    QVariant koeff; // null when the stored rule has none
    bool country = false;
    bool midle = false;
    QString types;
    bool operator==(const CellRule&) const = default;
};

// A table of the form as the transfer matches it: its ident and number.
struct FormTable {
    int ident = 0;
    QString tablen;
};
QList<FormTable> tablesOf(const QSqlDatabase& main, int formId);

QString escapeText(const QString& text);
QString unescapeText(const QString& text);
// Yes/No fields as we write them ("True"/"False") and as others do: True/False in any letter
// case, -1/0, 1/0; empty is false. nullopt for anything else.
std::optional<bool> parseFlag(const QString& text);

// The rules of every table of the form, written to path; returns how many.
int exportForm(const QSqlDatabase& main, int formId, const QString& formName, const QString& path);

// The rules of the file that belong to the form: lines whose first field is the form name and
// whose table number is one of the form's tables. Lines of other forms are passed over. Throws
// KdsError naming the line when a line of the form is malformed, so nothing is replaced on a
// bad file.
QList<CellRule> readForm(const QString& path, const QString& formName,
                         const QList<FormTable>& tables);

// Deletes every rule of the form's tables and inserts the rules, in one transaction.
void replaceForm(const QSqlDatabase& main, const QList<FormTable>& tables,
                 const QList<CellRule>& rules);

} // namespace kds::cellrules
