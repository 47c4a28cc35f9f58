/*
 * Writes stored controls to a text file, one quoted line for each. The three writers differ only
 * in how they select rows: all of them, a list of keys, or one form with the inter-form controls
 * that mention it. Each row goes through lineOf and formatControlLine, and written() saves the
 * lines and builds the message for the user. Form names come from a map read once for each export.
 */
#include "controls/controlfile.h"
#include "controls/controlpatterns.h"

#include "common/kdserror.h"
#include "common/safefilename.h"
#include "common/textfile.h"
#include "engine/formulaparser.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kds::controls {

// Uses the separator that splitControlLine looks for, and the field order must stay the same in
// both.
QString formatControlLine(const ControlLine& l)
{
    return u'"'
           + QStringList{l.form, l.table, l.left, l.relation, l.right, l.cycle, l.comment}.join(
               QStringLiteral("\",\""))
           + u'"';
}

namespace {

// lineOf reads the first six columns by position, so their order here must match the indexes
// there.
const QString kColumns = QStringLiteral("formid, tble, lft, reltion, rght, cycl, commnt");

QHash<int, QString> formNames(const QSqlDatabase& main)
{
    QHash<int, QString> names;
    QSqlQuery q = sql::exec(main, "SELECT id, formname FROM forms");
    // Upper case matches the way the loader looks names up.
    while (sql::next(q))
        names.insert(q.value(0).toInt(), FormulaParser::upper(q.value(1).toString()));
    return names;
}

ControlLine lineOf(const QSqlQuery& q, const QHash<int, QString>& forms)
{
    // A row set without a comment column writes an empty comment.
    const int comment = q.record().indexOf(QStringLiteral("commnt"));
    // A formid missing from the map, such as the 0 of inter-form controls, gives an empty form
    // field, which the loader turns back into 0.
    return ControlLine{forms.value(q.value(0).toInt()),
                       q.value(1).toString(),
                       q.value(2).toString(),
                       q.value(3).toString(),
                       q.value(4).toString(),
                       q.value(5).toString(),
                       comment < 0 ? QString() : q.value(comment).toString()};
}

QStringList linesOf(QSqlQuery q, const QHash<int, QString>& forms)
{
    QStringList lines;
    while (sql::next(q))
        lines << formatControlLine(lineOf(q, forms));
    return lines;
}

QString written(const QString& path, const QStringList& lines)
{
    textfile::writeLines(path, lines);
    return QStringLiteral("Контроли выгружены в файл ")
           + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

QStringList allControlLines(const QSqlDatabase& main)
{
    return linesOf(sql::exec(main, "SELECT " + kColumns + " FROM int_control ORDER BY \"Код\""),
                   formNames(main));
}

QStringList formControlLines(const QSqlDatabase& main, int formId)
{
    const QString name =
        sql::scalar(main, "SELECT formname FROM forms WHERE id = ?", {formId}).toString();
    // Covers both an unknown id and a form without a name, for which the pattern would have no
    // form to search for.
    if (name.isEmpty())
        throw KdsError(QStringLiteral("Форма с кодом %1 не найдена").arg(formId));
    const QString pattern = formSidePattern(name);
    // Inter-form controls have formid 0, so they can be found only by the form's name in either
    // side. The pattern is bound twice, once for the left side and once for the right.
    return linesOf(sql::exec(main,
                             "SELECT " + kColumns
                                 + " FROM int_control WHERE formid = ? OR (formid = 0 AND "
                                 + eitherSideLike(main) + ") ORDER BY tble, lft, rght",
                             {formId, pattern, pattern}),
                   formNames(main));
}

QString writeAllControls(const QSqlDatabase& main, const QString& path)
{
    return written(path, allControlLines(main));
}

// Runs one prepared query for each key, which keeps the order of codes. A key without a record is
// left out, and a repeated key is written again.
QString writeListedControls(const QSqlDatabase& main, const QList<int>& codes, const QString& path)
{
    const QHash<int, QString> forms = formNames(main);
    QSqlQuery q = sql::prepare(main, "SELECT " + kColumns + " FROM int_control WHERE \"Код\" = ?");
    QStringList lines;
    for (const int code : codes) {
        sql::run(q, {code});
        if (sql::next(q))
            lines << formatControlLine(lineOf(q, forms));
    }
    return written(path, lines);
}

QString formControlsFileName(const QString& formName)
{
    // The extension is added after the name was cleaned, so the cleaning cannot alter it.
    return safeFileName(QStringLiteral("controls_") + formName) + QStringLiteral(".kds");
}

QString writeFormControls(const QSqlDatabase& main, int formId, const QString& path)
{
    return written(path, formControlLines(main, formId));
}

} // namespace kds::controls
