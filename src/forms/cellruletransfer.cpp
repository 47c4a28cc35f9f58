/*
 * Moves the cell rules of one form between the conditions table and a tab-separated text file.
 * exportForm writes the stored rules out; the way back is readForm, which parses and checks the
 * whole file, followed by replaceForm, which swaps the rules in the database. Both directions
 * match tables by tablen, because the ident belongs to one database; the list from tablesOf
 * supplies the idents on each side. Reading must be complete before replacing starts, so that a
 * malformed line is reported while the old rules still stand.
 */
#include "forms/cellruletransfer.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "storage/sql.h"

#include <QHash>
#include <QSqlQuery>

namespace kds::cellrules {

namespace {

// Fields 0 to 10 of a line; parseRule indexes them directly and relies on readForm having checked
// this count.
constexpr int kFields = 11;

QString flagText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Null counts as false and any nonzero number as true, so a stored -1 and a stored 1 both export
// as "True".
bool storedFlag(const QVariant& v) { return !v.isNull() && v.toInt() != 0; }

// Surrounding blanks are ignored, so " 12 " gives 12. An empty text, "1.5" or a number beyond the
// range of int throws, with the place and the field named in the message.
int wholeNumber(const QString& text, const QString& what, const QString& where)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw KdsError(
            QStringLiteral("%1: %2 \"%3\" не является целым числом").arg(where, what, text));
    return n;
}

// An empty field is a valid false here; only a text that parseFlag doesn't recognise throws.
bool flag(const QString& text, const QString& what, const QString& where)
{
    const std::optional<bool> v = parseFlag(text);
    if (!v)
        throw KdsError(QStringLiteral("%1: %2 \"%3\" не является логическим значением")
                           .arg(where, what, text));
    return *v;
}

CellRule parseRule(const QStringList& f, const QString& where)
{
    CellRule r;
    r.tablen = f.at(1);
    r.row = wholeNumber(f.at(2), QStringLiteral("строка"), where);
    r.column = wholeNumber(f.at(3), QStringLiteral("графа"), where);
    r.type = flag(f.at(4), QStringLiteral("тип"), where);
    r.formula = unescapeText(f.at(5));
    r.condition = unescapeText(f.at(6));
    // A blank coefficient leaves koeff null instead of failing as a number, so a rule without one
    // stays distinct from a rule with 0.
    if (!f.at(7).trimmed().isEmpty())
        r.koeff = wholeNumber(f.at(7), QStringLiteral("коэффициент"), where);
    r.country = flag(f.at(8), QStringLiteral("признак села"), where);
    r.midle = flag(f.at(9), QStringLiteral("признак среднего"), where);
    r.types = f.at(10);
    return r;
}

} // namespace

QList<FormTable> tablesOf(const QSqlDatabase& main, int formId)
{
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT ident, tablen FROM tables WHERE form = ? ORDER BY tablen"),
        {formId});
    QList<FormTable> tables;
    while (sql::next(q))
        tables << FormTable{q.value(0).toInt(), q.value(1).toString()};
    return tables;
}

// Swaps single characters, so the length stays the same: "a\r\nb" becomes "a", 0x02, 0x01, "b".
// unescapeText must mirror the same two pairs.
QString escapeText(const QString& text)
{
    QString s = text;
    s.replace(u'\n', QChar(1));
    s.replace(u'\r', QChar(2));
    return s;
}

QString unescapeText(const QString& text)
{
    QString s = text;
    s.replace(QChar(1), u'\n');
    s.replace(QChar(2), u'\r');
    return s;
}

std::optional<bool> parseFlag(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty() || t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    if (t == QLatin1String("true") || t == QLatin1String("-1") || t == QLatin1String("1"))
        return true;
    return std::nullopt;
}

int exportForm(const QSqlDatabase& main, int formId, const QString& formName, const QString& path)
{
    // The value() indexes below follow this column list, and the order in which they are joined
    // must match the indexes in parseRule. The statement is prepared once and run again for each
    // table.
    QSqlQuery rules = sql::prepare(
        main, QStringLiteral("SELECT \"row\", \"column\", type, formula, condition, koeff, "
                             "country, midle, types FROM conditions WHERE tid = ? ORDER BY rowid"));
    QStringList lines;
    for (const FormTable& t : tablesOf(main, formId)) {
        sql::run(rules, {t.ident});
        while (sql::next(rules)) {
            const QVariant koeff = rules.value(5);
            lines << QStringList{formName,
                                 t.tablen,
                                 QString::number(rules.value(0).toInt()),
                                 QString::number(rules.value(1).toInt()),
                                 flagText(storedFlag(rules.value(2))),
                                 escapeText(rules.value(3).toString()),
                                 escapeText(rules.value(4).toString()),
                                 koeff.isNull() ? QString() : QString::number(koeff.toInt()),
                                 flagText(storedFlag(rules.value(6))),
                                 flagText(storedFlag(rules.value(7))),
                                 rules.value(8).toString()}
                         .join(u'\t');
        }
    }
    // Runs for a form without rules too, with an empty list and a result of 0.
    textfile::writeLines(path, lines);
    return static_cast<int>(lines.size());
}

QList<CellRule> readForm(const QString& path, const QString& formName,
                         const QList<FormTable>& tables)
{
    QHash<QString, int> known;
    for (const FormTable& t : tables)
        known.insert(t.tablen, t.ident);
    const QStringList lines = textfile::readCp1251Lines(path);
    QList<CellRule> rules;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList f = lines.at(i).split(u'\t');
        // The name must match exactly, letter case included. Other forms' lines are skipped before
        // their fields are counted, so their layout can't cause an error.
        if (f.value(0) != formName)
            continue;
        // Lines are numbered from 1 in messages.
        const QString where = QStringLiteral("%1, строка %2").arg(path).arg(i + 1);
        if (f.size() != kFields)
            throw KdsError(QStringLiteral("%1: ожидается %2 полей через табуляцию, найдено %3")
                               .arg(where)
                               .arg(kFields)
                               .arg(f.size()));
        // The field count has been checked by now, but the values haven't: a line for an unknown
        // table may hold a bad number and is still skipped.
        if (!known.contains(f.at(1)))
            continue;
        rules << parseRule(f, where);
    }
    return rules;
}

// Expects rules read against the same tables list, since a tablen missing from it would be stored
// under ident 0. An empty rule list just clears the form's tables.
void replaceForm(const QSqlDatabase& main, const QList<FormTable>& tables,
                 const QList<CellRule>& rules)
{
    QHash<QString, int> ident;
    for (const FormTable& t : tables)
        ident.insert(t.tablen, t.ident);
    Transaction tx(main);
    QSqlQuery remove = sql::prepare(main, QStringLiteral("DELETE FROM conditions WHERE tid = ?"));
    for (const FormTable& t : tables)
        sql::run(remove, {t.ident});
    // No columns are named, so the twelve values must follow the table's own column order. The two
    // null strings below fill columns that the transfer file doesn't carry.
    QSqlQuery insert = sql::prepare(
        main, QStringLiteral("INSERT INTO conditions VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const CellRule& r : rules) {
        const QVariant koeff = r.koeff.isNull() ? QVariant(QMetaType::fromType<int>()) : r.koeff;
        sql::run(insert,
                 {ident.value(r.tablen), r.row, r.column, int(r.type), r.formula, r.condition,
                  koeff, int(r.country), QVariant(QMetaType::fromType<QString>()),
                  QVariant(QMetaType::fromType<QString>()), int(r.midle), r.types});
    }
    tx.commit();
}

} // namespace kds::cellrules
