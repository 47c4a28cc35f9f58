/*
 * Exports a stored form to the text format that parseForm reads. readForm loads the form, its
 * tables and their parts into a FormDef, formatForm turns that into lines, and exportForm writes
 * them out. Texts pass through fieldText or titleText, which refuse or replace characters that
 * would break the line format. Field order, tags and flag words form a contract with the reader,
 * so a change on one side needs the same change on the other.
 */
#include "structure/formdefinitionfile.h"

#include "common/kdserror.h"
#include "common/safefilename.h"
#include "common/textfile.h"
#include "storage/sql.h"

#include <QLocale>
#include <QSqlQuery>

namespace kds::formdef {

namespace {

const QChar kSep = u'#';

// These exact words are the ones LineFields::boolean accepts; the form's net flag is written as
// "Да" or "Нет" instead.
QString boolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// As few digits as read back to the same number: 18.5 stays "18.5", and a height of many
// digits is not rounded to fifteen of them.
QString sizeText(double value)
{
    // The C locale gives '.' as the decimal sign whatever the user's regional settings are.
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

// A '#' would shift every later field of the line when the file is read back, and a line break
// would split the line: such a text cannot be written.
QString fieldText(QString text, const QString& where, bool titleText = false)
{
    // Checked for title texts as well, because the reader splits the entire line at '#' and has no
    // way to escape one.
    if (text.contains(kSep))
        throw KdsError(
            QStringLiteral("%1 содержит знак \"#\": в файле структуры формы он разделяет "
                           "поля, запись невозможна.\n%2")
                .arg(where, text));
    if (!titleText && (text.contains(u'\r') || text.contains(u'\n')))
        throw KdsError(QStringLiteral("%1 содержит перевод строки: в файле структуры формы его "
                                      "записать нельзя.\n%2")
                           .arg(where, text));
    // The name "A: B" is written as "A B". The character with code 3, which stands for a colon in
    // stored titles, is left alone.
    return text.remove(u':');
}

// Makes a title text fit on one line: "A", CR, LF, "B" becomes "A", code 2, code 1, "B", and
// parseTitleLine turns the codes back.
QString titleText(const TitleDef& t, const QString& where)
{
    QString text = fieldText(t.text, where, true);
    // Tested after the colons are gone, so a text of colons alone also becomes the single blank
    // that the reader takes for an empty text.
    if (text.isEmpty())
        return QStringLiteral(" ");
    text.replace(u'\r', QChar(2));
    text.replace(u'\n', QChar(1));
    return text;
}

// Without an ORDER BY the rows come as the database returns them. The reader does not mind: it
// requires rows before columns and titles, but no order among the rows.
QList<RowDef> readRows(const QSqlDatabase& main, int ident)
{
    QList<RowDef> rows;
    QSqlQuery q = sql::exec(main, "SELECT \"row\", height FROM rows WHERE \"table\" = ?", {ident});
    while (sql::next(q))
        rows << RowDef{q.value(0).toInt(), q.value(1).toDouble()};
    return rows;
}

QList<ColumnDef> readColumns(const QSqlDatabase& main, int ident)
{
    QList<ColumnDef> columns;
    QSqlQuery q =
        sql::exec(main, "SELECT \"column\", width FROM columns WHERE \"table\" = ?", {ident});
    while (sql::next(q))
        columns << ColumnDef{q.value(0).toInt(), q.value(1).toDouble()};
    return columns;
}

// Values are taken by position, so the SELECT list, the indexes and the member order of TitleDef
// must change together. Any nonzero bold or italic value counts as true.
QList<TitleDef> readTitles(const QSqlDatabase& main, int ident)
{
    QList<TitleDef> titles;
    QSqlQuery q = sql::exec(main,
                            "SELECT \"column\", \"row\", union_sc, union_sr, union_ec, union_er, "
                            "fontname, fontsize, fontbold, fontitalic, tchars, txt FROM titles "
                            "WHERE \"table\" = ?",
                            {ident});
    while (sql::next(q))
        titles << TitleDef{q.value(0).toInt(),      q.value(1).toInt(),     q.value(2).toInt(),
                           q.value(3).toInt(),      q.value(4).toInt(),     q.value(5).toInt(),
                           q.value(6).toString(),   q.value(7).toInt(),     q.value(8).toInt() != 0,
                           q.value(9).toInt() != 0, q.value(10).toString(), q.value(11).toString()};
    return titles;
}

} // namespace

// An unknown id throws rather than giving an empty form. The idents serve only to fetch each
// table's parts and are not kept in the result.
FormDef readForm(const QSqlDatabase& main, int formId)
{
    QSqlQuery f =
        sql::exec(main, "SELECT formname, decipher, net FROM forms WHERE id = ?", {formId});
    if (!sql::next(f))
        throw KdsError(QStringLiteral("Форма с кодом %1 не найдена").arg(formId));
    FormDef form{f.value(0).toString(), f.value(1).toString(), f.value(2).toInt() != 0, {}};
    // Ident breaks ties between equal numbers, which keeps the order of the tables settled from
    // one export to the next.
    QSqlQuery t = sql::exec(main,
                            "SELECT ident, tablen, name, colcount, rowcount, fixcols, fixrows, "
                            "floattype, scan FROM tables WHERE form = ? ORDER BY tablen, ident",
                            {formId});
    while (sql::next(t)) {
        const int ident = t.value(0).toInt();
        TableDef table;
        table.number = t.value(1).toString();
        table.name = t.value(2).toString();
        table.colCount = t.value(3).toInt();
        table.rowCount = t.value(4).toInt();
        table.fixCols = t.value(5).toInt();
        table.fixRows = t.value(6).toInt();
        table.floatType = t.value(7).toInt() != 0;
        table.scan = t.value(8).toInt(); // an empty value reads as 0
        table.rows = readRows(main, ident);
        table.columns = readColumns(main, ident);
        table.titles = readTitles(main, ident);
        form.tables << table;
    }
    return form;
}

// Builds all lines in memory, one for the form and then a block for each table: its own line,
// rows, columns, titles. The reader refuses parts in another order. The where texts grow from form
// to table to title cell, so an error names the text that cannot be written.
QStringList formatForm(const FormDef& form)
{
    QStringList lines;
    const QString formWhere = QStringLiteral("Форма %1").arg(form.name);
    lines << fieldText(form.name, formWhere + QStringLiteral(": имя")) + kSep
                 + fieldText(form.decipher, formWhere + QStringLiteral(": наименование")) + kSep
                 + (form.net ? QStringLiteral("Да") : QStringLiteral("Нет"));
    for (const TableDef& t : form.tables) {
        const QString where = formWhere + QStringLiteral(", таблица ") + t.number;
        // Eight fields in the order parseTableLine reads them, for instance
        // "(1000)#A#5#10#2#1#False#0" for 5 columns and 10 rows, of which 2 and 1 are fixed.
        lines << QStringList{fieldText(t.number, where + QStringLiteral(": номер")),
                             fieldText(t.name, where + QStringLiteral(": наименование")),
                             QString::number(t.colCount),
                             QString::number(t.rowCount),
                             QString::number(t.fixCols),
                             QString::number(t.fixRows),
                             boolText(t.floatType),
                             QString::number(t.scan)}
                     .join(kSep);
        for (const RowDef& r : t.rows)
            lines << QStringLiteral("стр") + QString::number(r.row) + kSep + sizeText(r.height);
        for (const ColumnDef& c : t.columns)
            lines << QStringLiteral("гр") + QString::number(c.column) + kSep + sizeText(c.width);
        for (const TitleDef& h : t.titles) {
            const QString cell =
                where + QStringLiteral(", заголовок %1:%2").arg(h.column).arg(h.row);
            // The tag is put before the joined list, not into it, since a separator after it would
            // give the reader an empty first field.
            lines << QStringLiteral("заг")
                         + QStringList{QString::number(h.column),
                                       QString::number(h.row),
                                       QString::number(h.unionSc),
                                       QString::number(h.unionSr),
                                       QString::number(h.unionEc),
                                       QString::number(h.unionEr),
                                       fieldText(h.fontName, cell + QStringLiteral(": шрифт")),
                                       QString::number(h.fontSize),
                                       boolText(h.bold),
                                       boolText(h.italic),
                                       fieldText(h.tchars, cell + QStringLiteral(": символы")),
                                       titleText(h, cell + QStringLiteral(": текст"))}
                               .join(kSep);
        }
    }
    return lines;
}

QString proposedFileName(const QString& formName)
{
    return safeFileName(formName) + QStringLiteral(".frs");
}

QString exportForm(const QSqlDatabase& main, int formId, const QString& path)
{
    // The arguments are evaluated first, so a missing form or a text that cannot be carried throws
    // before writeLines is called with the path.
    textfile::writeLines(path, formatForm(readForm(main, formId)));
    return QStringLiteral("Готово");
}

} // namespace kds::formdef
