/*
 * Moves a form's header and its controls between text files and the main database.
 * installFormHeader inserts or updates the form's row, and installFormControls replaces its
 * controls, looking up form ids by name. For a new form the header therefore has to be installed
 * first, or its control lines are stored with formid 0. writeFormControls goes the other way, from
 * database to file.
 */
#include "updates/updatecomponents.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "controls/controlfile.h"
#include "controls/controlpatterns.h"
#include "engine/formulaparser.h"
#include "shell/catalogues.h"
#include "storage/sql.h"
#include "updates/updatelog.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace kds::updates {

void installFormHeader(const QSqlDatabase& main, const QString& file)
{
    if (!QFileInfo::exists(file))
        throw KdsError(QStringLiteral("Файл не найден: ") + file);
    const QStringList lines = textfile::readLines(file);
    if (lines.isEmpty())
        throw KdsError(QStringLiteral("Пустой файл описания формы: ") + file);
    const QStringList f = lines.first().split(u'#');
    const QString name = f.value(0).trimmed();
    if (name.isEmpty())
        throw KdsError(QStringLiteral("В файле не указано имя формы: ") + file);
    // The first line reads name#decipher#net. Anything but exactly "Нет" counts as yes, so "A#B",
    // with no third field, stores net = 1.
    const bool net = f.value(2) != QStringLiteral("Нет");
    const int id = formIdByName(main, name);
    if (id < 0)
        sql::exec(main,
                  QStringLiteral("INSERT INTO forms (formname, decipher, net, ind) VALUES (?, ?, "
                                 "?, 999)"),
                  {name, f.value(1), net ? 1 : 0});
    else
        sql::exec(
            main,
            QStringLiteral("UPDATE forms SET formname = ?, decipher = ?, net = ? WHERE id = ?"),
            {name, f.value(1), net ? 1 : 0, id});
}

void installFormControls(const QSqlDatabase& main, const QString& formName, const QString& file,
                         const LogFile& log)
{
    if (!QFileInfo::exists(file))
        throw KdsError(QStringLiteral("Файл не найден: ") + file);
    // Read before the deletes, so a missing file leaves the stored controls alone, while an empty
    // one removes them and adds nothing.
    const QStringList lines = textfile::readLines(file);
    const int formId = formIdByName(main, formName);
    const QString pattern = controls::formSidePattern(formName);
    sql::exec(main, QStringLiteral("DELETE FROM int_control WHERE formid = ?"), {formId});
    // Rows with formid 0 name no form by id, so they are found by the form's pattern, bound once
    // for each placeholder.
    sql::exec(main,
              QStringLiteral("DELETE FROM int_control WHERE formid = 0 AND ")
                  + controls::eitherSideLike(main),
              {pattern, pattern});
    QSqlQuery insert = sql::prepare(main, QStringLiteral("INSERT INTO int_control (formid, tble, "
                                                         "lft, rght, reltion, cycl, commnt) "
                                                         "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const QString& line : lines) {
        if (!line.startsWith(u'"'))
            continue;
        const std::optional<controls::ControlLine> f = controls::splitControlLine(line);
        if (!f)
            continue;
        const QString form = FormulaParser::upper(f->form);
        // A form that is not stored gets 0, the same as a line that names no form.
        const int id = form.isEmpty() ? 0 : qMax(0, formIdByName(main, form));
        try {
            // An empty table is stored as NULL, and the comment keeps its letter case.
            sql::run(insert, {id, f->table.isEmpty() ? QVariant() : QVariant(f->table),
                              FormulaParser::upper(f->left), FormulaParser::upper(f->right),
                              f->relation, FormulaParser::upper(f->cycle), f->comment});
        } catch (const KdsError& e) {
            // A line the database refuses is logged and skipped, so the remaining controls still
            // get in.
            log.error(
                QStringLiteral("Ошибка при загрузке контроля: %1 - %2").arg(line, e.message()));
        }
    }
}

void writeFormControls(const QSqlDatabase& main, int formId, const QString& file)
{
    textfile::writeLines(file, controls::formControlLines(main, formId));
}

} // namespace kds::updates
