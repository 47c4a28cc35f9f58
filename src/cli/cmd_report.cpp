/*
 * Maintains the reports of the working year: listing, adding, editing, deleting, and setting what
 * a report includes and its population. The command takes the action word, opens the year and
 * hands over to one handler, whose return value becomes the exit code. Handlers that work on an
 * existing report resolve its id to a stored row first, so an unknown id throws before anything is
 * written. They take their arguments and call finish() before they change the database.
 */
#include "cli/clicommands.h"
#include "cli/cliids.h"
#include "cli/cliyear.h"

#include "common/kdserror.h"
#include "organisation/summaryreports.h"
#include "shell/programstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

namespace {

// The whole text has to be a number: "12" gives 12, while "12a" and an empty text throw.
int wholeNumber(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw KdsError(QStringLiteral("Код должен быть целым числом: \"%1\"").arg(text));
    return n;
}

// Returns the stored row and not just the id, because callers need the old name and flag as
// defaults or for their messages.
ReportRow existingReport(const ProgramState& state, const QString& idText)
{
    const int id = wholeNumber(idText);
    const std::optional<ReportRow> row = readReport(state.mainDb(), id);
    if (!row)
        throw KdsError(QStringLiteral("Отчет %1 не найден").arg(id));
    return *row;
}

// Writes ids in the comma form, so 3 and 7 become "3,7"; an empty list gives an empty text.
QString joined(const QList<int>& ids)
{
    QStringList pieces;
    for (int id : ids)
        pieces.append(QString::number(id));
    return pieces.join(u',');
}

// With JSON the net flag is a boolean. In the text form it is a third column that is left empty
// when the flag is off, so the tab before it is written for every report.
int list(CliContext& ctx, ProgramState& state)
{
    ctx.args.finish();
    const QList<ReportRow> reports = readReports(state.mainDb());
    if (ctx.json) {
        QJsonArray array;
        for (const ReportRow& r : reports)
            array.append(QJsonObject{{"id", r.id}, {"name", r.name}, {"net", r.net}});
        ctx.out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return kDone;
    }
    for (const ReportRow& r : reports)
        ctx.out << r.id << '\t' << r.name << '\t' << (r.net ? QStringLiteral("Ф47") : QString())
                << Qt::endl;
    return kDone;
}

// The name is trimmed only for the emptiness test; it is stored and printed as typed, outer spaces
// included. The output starts with the value addReport returns.
int add(CliContext& ctx, ProgramState& state)
{
    const bool net = ctx.args.flag(QStringLiteral("net"));
    const QString name = ctx.args.positional(QStringLiteral("наименование отчета"));
    ctx.args.finish();
    if (name.trimmed().isEmpty())
        throw KdsError(QStringLiteral("Не задано наименование отчета"));
    ctx.out << addReport(state.mainDb(), name, net) << '\t' << name << Qt::endl;
    return kDone;
}

// Changes just what was given: an option left out falls back to the value in the stored row. With
// --net off and no --name the name stays and the flag is cleared.
int edit(CliContext& ctx, ProgramState& state)
{
    const std::optional<QString> name = ctx.args.option(QStringLiteral("name"));
    const std::optional<QString> net = ctx.args.option(QStringLiteral("net"));
    const ReportRow row = existingReport(state, ctx.args.positional(QStringLiteral("код отчета")));
    ctx.args.finish();
    // Checked before the write because the comparison with "on" below would take any other word
    // for off.
    if (net && *net != QLatin1String("on") && *net != QLatin1String("off"))
        throw KdsError(QStringLiteral("--net принимает on или off"));
    editReport(state.mainDb(), row.id, name.value_or(row.name),
               net ? *net == QLatin1String("on") : row.net);
    return kDone;
}

// Asks before deleting. A refusal leaves the report in place and still returns kDone, so the exit
// code does not tell the two outcomes apart.
int remove(CliContext& ctx, ProgramState& state)
{
    const ReportRow row = existingReport(state, ctx.args.positional(QStringLiteral("код отчета")));
    ctx.args.finish();
    if (!state.ask().question(deleteReportQuestion(row.name)))
        return kDone;
    deleteReport(state, row.id);
    return kDone;
}

// The given institutions are marks on the administrative tree, and includeFromMarks turns them
// into the leaves that are stored. The printed list is that result, so it can differ from what was
// typed.
int include(CliContext& ctx, ProgramState& state)
{
    const ReportRow row = existingReport(state, ctx.args.positional(QStringLiteral("код отчета")));
    const QList<int> units = checkedIdList(
        state.mainDb(), ctx.args.positional(QStringLiteral("учреждения")), IdKind::Institution);
    ctx.args.finish();
    const QList<AdmTreeNode> tree = readAdmTree(state.mainDb());
    const QList<int> leaves = includeFromMarks(tree, units);
    setReportInclude(state.mainDb(), row.id, leaves);
    ctx.out << joined(leaves) << Qt::endl;
    return kDone;
}

// Sets the reports that go into this one. The whole list is checked before the write, and the
// report's own id in it is refused.
int incoming(CliContext& ctx, ProgramState& state)
{
    const ReportRow row = existingReport(state, ctx.args.positional(QStringLiteral("код отчета")));
    const QList<int> reports = checkedIdList(
        state.mainDb(), ctx.args.positional(QStringLiteral("входящие отчеты")), IdKind::Report);
    ctx.args.finish();
    if (reports.contains(row.id))
        throw KdsError(QStringLiteral("Отчет не может входить сам в себя"));
    setReportIncoming(state.mainDb(), row.id, reports);
    ctx.out << joined(reports) << Qt::endl;
    return kDone;
}

// Column order is common, olds, teens, childs, the same order in which --set takes its four
// numbers.
void printPopulation(CliContext& ctx, const Population& p)
{
    ctx.out << p.common << '\t' << p.olds << '\t' << p.teens << '\t' << p.childs << Qt::endl;
}

// Without options this only shows the stored figures for the working year. With --count they are
// first computed from the included institutions, with --set they are taken from the command line;
// either way they are saved before being shown.
int population(CliContext& ctx, ProgramState& state)
{
    const bool count = ctx.args.flag(QStringLiteral("count"));
    const std::optional<QString> set = ctx.args.option(QStringLiteral("set"));
    const ReportRow row = existingReport(state, ctx.args.positional(QStringLiteral("код отчета")));
    ctx.args.finish();
    if (count && set)
        throw KdsError(QStringLiteral("Укажите одно из --count, --set"));
    const int year = state.workingYear;
    if (count) {
        // No value means that the report has no institutions to count, which is an error and not a
        // population of zero; nothing is saved then.
        const std::optional<Population> p = countReportPopulation(state.mainDb(), row.id, year);
        if (!p)
            throw KdsError(
                QStringLiteral("В отчет \"%1\" не включено ни одного учреждения").arg(row.name));
        saveReportPopulation(state.mainDb(), row.id, year, *p);
    } else if (set) {
        // Empty pieces are kept by split and fail the number test, so "100,,15,25" throws, while
        // "100, 60, 15, 25" passes because each piece is trimmed.
        const QStringList values = set->split(u',');
        QList<qint64> numbers;
        for (const QString& v : values) {
            bool ok = false;
            const qint64 n = v.trimmed().toLongLong(&ok);
            if (!ok || n < 0 || n > 9999999)
                throw KdsError(QStringLiteral("Численность должна быть целым числом от 0 до "
                                              "9999999: \"%1\"")
                                   .arg(v));
            numbers.append(n);
        }
        // Guards the four index accesses below.
        if (numbers.size() != 4)
            throw KdsError(QStringLiteral("--set принимает четыре числа: всего, взрослые, "
                                          "подростки, дети"));
        saveReportPopulation(state.mainDb(), row.id, year,
                             {numbers[0], numbers[1], numbers[2], numbers[3]});
    }
    // Read back after any save, so the output shows what the database holds; a report without a
    // stored row prints a default Population.
    const std::optional<Population> stored = readReportPopulation(state.mainDb(), row.id, year);
    printPopulation(ctx, stored.value_or(Population{}));
    return kDone;
}

} // namespace

// The action is taken before the year is opened, but it is compared with the known words only
// afterwards, so an unknown action still opens the year first.
int cmdReport(CliContext& ctx)
{
    const QString action = ctx.args.positional(
        QStringLiteral("действие (list, add, edit, delete, include, incoming, population)"));
    ProgramState& state = openWorkingYear(ctx);
    if (action == QLatin1String("list"))
        return list(ctx, state);
    if (action == QLatin1String("add"))
        return add(ctx, state);
    if (action == QLatin1String("edit"))
        return edit(ctx, state);
    if (action == QLatin1String("delete"))
        return remove(ctx, state);
    if (action == QLatin1String("include"))
        return include(ctx, state);
    if (action == QLatin1String("incoming"))
        return incoming(ctx, state);
    if (action == QLatin1String("population"))
        return population(ctx, state);
    throw KdsError(QStringLiteral("Неизвестное действие \"%1\"").arg(action));
}

} // namespace kds::cli
