#include "cli/clicommands.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "structure/tablestructureimport.h"

#include <QSqlQuery>

namespace kds::cli {

int cmdImportTableStructure(CliContext& ctx)
{
    ProgramState& state = openWorkingYear(ctx);
    const QString formName = ctx.args.option(QStringLiteral("form"), QString());
    const QString tableNumber = ctx.args.option(QStringLiteral("table"), QString());
    structure::StructureImportRequest request;
    request.docTable = ctx.args.intOption(QStringLiteral("doc-table"), 1);
    request.joinTable = ctx.args.intOption(QStringLiteral("join"), 0);
    const int fixCols = ctx.args.intOption(QStringLiteral("fixed-columns"), -1);
    const int fixRows = ctx.args.intOption(QStringLiteral("fixed-rows"), -1);
    request.file = ctx.args.positional(QStringLiteral("документ"));
    ctx.args.finish();
    if (formName.isEmpty() || tableNumber.isEmpty())
        throw KdsError(QStringLiteral("Укажите форму (--form) и таблицу (--table)"));
    request.formId = formIdByName(state.mainDb(), formName);
    if (request.formId < 0)
        throw KdsError(QStringLiteral("Форма %1 не найдена").arg(formName));
    const QVariant ident = sql::scalar(
        state.mainDb(), "SELECT ident FROM tables WHERE form = ? AND tablen = ? ORDER BY ident",
        {request.formId, tableNumber});
    if (!ident.isValid())
        throw KdsError(
            QStringLiteral("Таблица %1 формы %2 не найдена!").arg(tableNumber, formName));
    request.ident = ident.toInt();
    // The fixed columns and rows the window asks for default to the table's own.
    QSqlQuery fixed = sql::exec(
        state.mainDb(), "SELECT fixcols, fixrows FROM tables WHERE ident = ?", {request.ident});
    sql::next(fixed);
    request.fixCols = fixCols >= 0 ? fixCols : fixed.value(0).toInt();
    request.fixRows = fixRows >= 0 ? fixRows : fixed.value(1).toInt();
    // A statement left open keeps its read snapshot, and a write transaction cannot start on
    // a connection with an old snapshot: it would fail at once as busy instead of waiting.
    fixed.finish();

    const structure::TargetTable target =
        structure::findTargetTable(state.mainDb(), request.ident, request.formId);
    const structure::ImportedStructure imported = structure::extractStructure(request);
    if (!imported.joinMessage.isEmpty())
        ctx.err << imported.joinMessage << Qt::endl;
    // Naming the table on the command line is the answer to the window's question.
    ctx.err << structure::replaceQuestion(target).section(u'\r', 0, 0) << Qt::endl;
    structure::writeStructure(state.mainDb(), request, imported.grid);
    // The window's texts break lines with CR LF; a terminal wants LF.
    auto lines = [](QString text) {
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    ctx.out << lines(structure::structureReport(imported)) << Qt::endl
            << QStringLiteral("Структура таблицы обновлена в базе данных!") << Qt::endl
            << lines(structure::successMessage(request)) << Qt::endl;
    return imported.corrections.isEmpty() && imported.joinMessage.isEmpty() ? kDone : kFound;
}

} // namespace kds::cli
