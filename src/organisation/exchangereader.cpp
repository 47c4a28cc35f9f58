/*
 * Loads exchange files into the figures tables, replacing what the units had for the open year.
 * Each reader parses its file, keeps the lines that suit it as a UnitLoad and hands that to
 * storeLoads together with a DeleteScope. storeLoads deletes the old figures, inserts the new ones
 * and records the difference for the audit trail. The readers differ in which lines they accept
 * and how much they clear; the group readers first find each file's institution by its name and
 * then store all files in one call.
 */
#include "organisation/exchangereader.h"

#include "common/inputfile.h"
#include "common/kdserror.h"
#include "common/userprompt.h"
#include "organisation/institutionfinder.h"
#include "shell/catalogues.h"
#include "storage/batchinsert.h"
#include "storage/dialect.h"
#include "storage/figureaudit.h"
#include "storage/schema.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <optional>
#include <vector>

namespace kds::exchange {

namespace {

// One cell to be stored. The table member holds the catalogue's ident, which goes into the
// database, not the index that TableResolver::tableIndex returns.
struct Figure {
    int table;
    int column;
    int row;
    double value;
};

// The figures one file puts into one unit, and how many of its lines were not taken.
struct UnitLoad {
    int unit = 0;
    QList<Figure> figures;
    int ignored = 0;
};

// Which old figures go before the new ones are inserted, always within the load's units and the
// open year. With allTables false and an empty list nothing is deleted.
struct DeleteScope {
    bool allTables = true;
    QList<int> tables; // when not allTables
};

// Fills a temporary table with ids for the IN conditions of storeLoads, so a long list needs no
// long statement. The name is built into the SQL text, so it must be a plain identifier; the
// callers pass literals.
void fillTempIds(const QSqlDatabase& db, const QString& name, const QList<int>& ids)
{
    sql::exec(
        db,
        QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY)").arg(name));
    const QString table = dialect::temporaryTable(db, name);
    // The table may remain from an earlier load on the same connection or from a repeated run, and
    // its old ids would widen the deletion to other units or tables.
    sql::exec(db, QStringLiteral("DELETE FROM %1").arg(table));
    // Each id once, so that the rows can go many to a statement.
    QSet<int> seen;
    sql::BatchInsert insert(db, table, 1);
    for (const int id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            insert.add({id});
        }
    insert.finish();
}

// Deletes the old figures of all the units at once, then inserts the new ones, in one
// transaction: a failure anywhere leaves every unit's figures as they were.
// The file names a load came from, for the audit trail.
QString fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return names.join(QStringLiteral("; "));
}

// A cell of one unit, as the old figures of a load are looked up by it.
struct CellKey {
    int unit, table, column, row;
    bool operator==(const CellKey&) const = default;
};

// Must use the same members as operator==, since QMultiHash finds equal keys only when their
// hashes are equal.
size_t qHash(const CellKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.unit, k.table, k.column, k.row);
}

// A deleted row. A value of nullopt stands for NULL in the database; replaced is set once a new
// figure for the same cell is met, and the rows left without it are recorded as removals.
struct OldFigure {
    CellKey cell;
    std::optional<double> value;
    bool replaced = false;
};

// The trail of a load: the deleted rows are its old values, the inserted figures its new
// ones, paired by cell. A cell whose value stays leaves no trace; a cell stored twice pairs
// each of its old rows with each of its new ones, as comparing the rows before and after does.
void recordLoad(figureaudit::ChangeLog& trail, int year, std::vector<OldFigure>& old,
                const QList<UnitLoad>& loads)
{
    QMultiHash<CellKey, size_t> byCell;
    byCell.reserve(qsizetype(old.size()));
    // QMultiHash returns the values of one key latest first, so inserting from the back yields a
    // cell's old rows in the order they were read. The condition tests before it decrements, so
    // the unsigned index ends at 0 without wrapping, also for an empty list.
    for (size_t i = old.size(); i-- > 0;)
        byCell.insert(old[i].cell, i);
    for (const UnitLoad& load : loads)
        for (const Figure& f : load.figures) {
            const CellKey cell{load.unit, f.table, f.column, f.row};
            auto it = byCell.constFind(cell);
            // No old row for this cell: the trail gets a change from nothing to the new value.
            if (it == byCell.constEnd()) {
                trail.add(load.unit, year, f.table, f.column, f.row, std::nullopt, f.value);
                continue;
            }
            // Values with equal keys lie next to each other in the hash, so the walk can stop at
            // the first different key.
            for (; it != byCell.constEnd() && it.key() == cell; ++it) {
                OldFigure& o = old[*it];
                o.replaced = true;
                trail.add(load.unit, year, f.table, f.column, f.row, o.value, f.value);
            }
        }
    // What no new figure took over has disappeared with this load: an old 5 without a successor is
    // recorded as 5 to nothing, while an old 5 met by a new 7 was recorded above as 5 to 7.
    for (const OldFigure& o : old)
        if (!o.replaced)
            trail.add(o.cell.unit, year, o.cell.table, o.cell.column, o.cell.row, o.value,
                      std::nullopt);
}

// Clears and refills the units of the loads. The units come from the loads, not from their
// figures, so a unit with an empty load is still cleared within the scope; a caller that wants to
// keep its figures must leave it out or refuse earlier.
void storeLoads(const ExchangeContext& ctx, const QString& figuresTable,
                const QList<UnitLoad>& loads, const DeleteScope& scope, const QStringList& files,
                const QString& command = QStringLiteral("Подгрузка"))
{
    // A table name cannot be a bound parameter, so it is checked before it goes into the
    // statements below.
    const QString table = schema::checkedFiguresTable(figuresTable);
    const QSqlDatabase& db = ctx.data;
    // Run again from the start when another user changed the same figures meanwhile.
    runRetried(db, [&] {
        // All working data is local to this function object and the loads are only read, so a
        // repeated run starts afresh and does not add to the lists of the failed one.
        QList<int> units;
        for (const UnitLoad& load : loads)
            units << load.unit;
        figureaudit::ChangeLog trail(db, table);
        fillTempIds(db, QStringLiteral("kds_load_units"), units);
        // The hospital column holds the unit's id, which for the reports' table is the id of the
        // report.
        QString statement =
            QStringLiteral("DELETE FROM %1 WHERE year = ? AND hospital IN (SELECT id FROM %2)")
                .arg(table, dialect::temporaryTable(db, QStringLiteral("kds_load_units")));
        if (!scope.allTables) {
            fillTempIds(db, QStringLiteral("kds_load_tables"), scope.tables);
            statement += QStringLiteral(" AND \"table\" IN (SELECT id FROM %1)")
                             .arg(dialect::temporaryTable(db, QStringLiteral("kds_load_tables")));
        }
        // The deleted rows are the old values the trail needs: no second look at the scope.
        statement += QStringLiteral(" RETURNING hospital, \"table\", \"column\", \"row\", data");
        std::vector<OldFigure> old;
        {
            // The query lives in a block of its own, so it is gone before the inserts into the
            // same table begin.
            QSqlQuery deleted = sql::exec(db, statement, {ctx.year});
            while (sql::next(deleted)) {
                const QVariant value = deleted.value(4);
                old.push_back(
                    {{deleted.value(0).toInt(), deleted.value(1).toInt(), deleted.value(2).toInt(),
                      deleted.value(3).toInt()},
                     value.isNull() ? std::nullopt : std::optional<double>(value.toDouble())});
            }
        }
        sql::BatchInsert insert(
            db,
            QStringLiteral("%1 (hospital, data, year, \"table\", \"column\", \"row\")").arg(table),
            6);
        const QVariant year(ctx.year);
        for (const UnitLoad& load : loads) {
            const QVariant unit(load.unit);
            for (const Figure& f : load.figures)
                insert.add({unit, f.value, year, f.table, f.column, f.row});
        }
        insert.finish();
        // Needs both sides complete: the old rows from the deletion and the loads just inserted.
        // The record is made within the same run, so a retry repeats it along with the data.
        recordLoad(trail, ctx.year, old, loads);
        trail.record(command, fileNames(files));
    });
}

// Parsed lines carry the year as text, so they are compared with this text: a year written in
// another way, such as with a leading space, does not match.
QString yearText(const ExchangeContext& ctx) { return QString::number(ctx.year); }

// Lines of the working year that pass the administrative structure reader's rules.
UnitLoad institutionFigures(const ExchangeContext& ctx, TableResolver& resolver,
                            const QList<ParsedLine>& lines, bool idKeyed, int unit,
                            const FormSelection& selection)
{
    UnitLoad load{unit, {}, 0};
    // The number of lines is the upper limit, as each line gives at most one figure.
    load.figures.reserve(lines.size());
    const QString year = yearText(ctx);
    // Lines come table by table: the table of the previous line is usually this one's too.
    QString lastForm, lastTable;
    int index = -1;
    bool first = true;
    for (const ParsedLine& l : lines) {
        // Lines of other years are counted as ignored and do not disturb the remembered form and
        // table, so the next line of the open year may still use them.
        if (l.year != year) {
            ++load.ignored;
            continue;
        }
        // The flag is needed because lastForm and lastTable start empty: a first line with both
        // fields empty would seem to repeat them and would skip the lookup.
        if (first || l.form != lastForm || l.table != lastTable) {
            first = false;
            lastForm = l.form;
            lastTable = l.table;
            const QString form = resolver.formName(l.form, idKeyed);
            // With a selection set, a form outside it gets a negative index without a lookup, the
            // same sign by which tableIndex reports an unknown table. Without a selection each
            // form is looked up.
            index = selection.isSet() && !selection.contains(form)
                        ? -1
                        : resolver.tableIndex(form, l.table);
        }
        if (!resolver.insideDataArea(index, l.column, l.row)) {
            ++load.ignored;
            continue;
        }
        load.figures << Figure{resolver.ident(index), l.column, l.row, l.value};
    }
    return load;
}

// Clearing is narrowed only when a selection is set and asks for it. With form A selected and
// clearSelectedOnly on, just A's tables are cleared; with it off, all the unit's tables are
// cleared for the year although only A is loaded again.
DeleteScope selectionScope(TableResolver& resolver, const FormSelection& selection)
{
    DeleteScope scope;
    if (selection.isSet() && selection.clearSelectedOnly) {
        scope.allTables = false;
        for (const QString& form : selection.forms)
            scope.tables << resolver.tablesOfForm(form);
    }
    return scope;
}

LoadResult resultOf(const UnitLoad& load, const QString& message)
{
    return LoadResult{static_cast<int>(load.figures.size()), load.ignored, message};
}

// The institutions of a group load: each file's institution, found by its file name. A file
// of an institution that an earlier file also named wins, as if it had been loaded last.
struct GroupFile {
    QString path;
    int unit;
};

QString joinedIds(const QList<int>& ids)
{
    QStringList texts;
    for (int id : ids)
        texts.append(QString::number(id));
    return texts.join(QStringLiteral(", "));
}

// Why the file's institution cannot be told from its name, as the prompt says it and as the
// skipped list shows it.
struct NotFound {
    QString message;
    QString listed;
};

// The order of the cases matters. An id in the name that fits none of the institutions so named
// comes first, since such a file may also have several candidates and the wrong id is the more
// exact reason. Then come several institutions without an id to tell them apart; what remains is a
// name nobody has.
NotFound notFound(const QString& path, const FileInstitution& found)
{
    const QString advice = QStringLiteral("\nВоспользуйтесь режимом одиночного ввода");
    if (found.idInName && !found.candidates.isEmpty())
        return {QStringLiteral("Учреждение %1 с кодом %2 не найдено (учреждения с этим именем: "
                               "%3).")
                        .arg(found.name)
                        .arg(*found.idInName)
                        .arg(joinedIds(found.candidates))
                    + advice,
                QStringLiteral("%1 (код %2)").arg(found.name).arg(*found.idInName)};
    if (found.candidates.size() > 1)
        return {QStringLiteral("Учреждений с именем %1 несколько (коды %2): файл %3 не загружен.")
                        .arg(found.name, joinedIds(found.candidates), QFileInfo(path).fileName())
                    + advice,
                QStringLiteral("%1 (коды %2)").arg(found.name, joinedIds(found.candidates))};
    return {QStringLiteral("Учреждение ") + found.name + QStringLiteral(" не найдено.") + advice,
            found.name};
}

QList<GroupFile> groupFiles(const ExchangeContext& ctx, const QStringList& paths,
                            UserPrompt* prompt, QStringList& skipped)
{
    const InstitutionFinder finder(ctx.main);
    QList<GroupFile> files;
    for (const QString& path : paths) {
        const FileInstitution found = finder.ofFile(path);
        const int unit = found.unit();
        // A negative unit means the name did not lead to one institution. The file is left out and
        // listed in skipped; the prompt is optional and only adds a message.
        if (unit < 0) {
            const NotFound why = notFound(path, found);
            if (prompt)
                prompt->message(why.message);
            skipped << why.listed;
            continue;
        }
        // Keeps one file per unit: storeLoads deletes a unit's old figures once, so two files
        // would both be inserted. After a removal the next entry slides into place i, hence the
        // step back. Files for units 5 and 7 followed by another for 5 leave the one for 7 and
        // then the later one for 5.
        for (qsizetype i = 0; i < files.size(); ++i)
            if (files.at(i).unit == unit)
                files.removeAt(i--);
        files << GroupFile{path, unit};
    }
    return files;
}

// A file that would load nothing would only delete the unit's figures: it is refused with the
// likeliest reason.
void refuseIfNothingLoads(const ExchangeContext& ctx, const QString& path,
                          const QList<ParsedLine>& lines, const UnitLoad& load)
{
    if (!load.figures.isEmpty())
        return;
    const QString file = QDir::toNativeSeparators(path);
    const QString closing = QStringLiteral(". Данные не загружены");
    // The reasons are tried from the most basic on: no lines at all, wrong encoding, wrong year.
    // Only when these are ruled out are the tables named as the cause.
    if (lines.isEmpty())
        throw KdsError(QStringLiteral("В файле %1 нет строк данных").arg(file) + closing);
    // Reads the file a second time, which happens only on this failing path; a load that succeeds
    // does not pay for it.
    if (const auto problem = inputfile::encodingProblem(inputfile::read(path)))
        throw KdsError(QStringLiteral("Файл %1 не в кодировке Windows-1251: %2").arg(file, *problem)
                       + closing);
    const QString year = yearText(ctx);
    QStringList years;
    for (const ParsedLine& l : lines)
        if (!years.contains(l.year) && years.size() < 5)
            years << l.year;
    if (!years.contains(year))
        throw KdsError(QStringLiteral("В файле %1 нет строк за %2 год (в нем строки за %3)")
                           .arg(file, year, years.join(QStringLiteral(", ")))
                       + closing);
    throw KdsError(QStringLiteral("Ни одна строка файла %1 не относится к таблицам форм этой "
                                  "конфигурации")
                       .arg(file)
                   + closing);
}

} // namespace

// Counts the open year's lines for each table ident without changing any figures. Positions are
// not checked against the data area, so a count can be higher than the number of figures
// loadInstitution would take.
QMap<int, int> countLinesPerTable(const ExchangeContext& ctx, const QString& path)
{
    const QList<ParsedLine> lines = readExchangeFile(path);
    TableResolver resolver(ctx.catalogues);
    const bool idKeyed = isIdKeyed(path);
    const QString year = yearText(ctx);
    const Catalogues& c = ctx.catalogues;
    // Remembers the ident for each form and table number, also -1 for an unknown table, so the
    // catalogue is searched once per table and not once per line.
    QHash<QString, int> cache;
    QMap<int, int> counts;
    for (const ParsedLine& l : lines) {
        if (l.year != year)
            continue;
        const QString form = resolver.formName(l.form, idKeyed);
        if (form.isEmpty())
            continue;
        // The form part of the key in letter-case-free form, the table number as written.
        const QString key = form + QStringLiteral("*Т") + l.table;
        auto it = cache.find(key);
        if (it == cache.end()) {
            int ident = -1;
            // Stops at the first match. The 2 added to the form's length covers "*Т": for a form
            // name of 3 characters the first 5 are compared without regard to case, and the table
            // number must follow from position 5 exactly as written. Whatever the entry holds
            // after the number is accepted.
            for (qsizetype i = 0; i < c.tables.size() && ident < 0; ++i) {
                const QString& entry = c.tables.at(i);
                if (entry.size() >= key.size()
                    && entry.left(form.size() + 2)
                               .compare(key.left(form.size() + 2), Qt::CaseInsensitive)
                           == 0
                    && entry.mid(form.size() + 2).startsWith(l.table, Qt::CaseSensitive))
                    ident = c.tableMatrix.at(i)[Catalogues::Ident];
            }
            it = cache.insert(key, ident);
        }
        if (*it >= 0)
            ++counts[*it];
    }
    return counts;
}

// --- the readers -----------------------------------------------------------------------------

LoadResult loadInstitution(const ExchangeContext& ctx, const QString& path, int unitId,
                           const QString& unitName, const FormSelection& selection)
{
    const QList<ParsedLine> lines = readExchangeFile(path);
    TableResolver resolver(ctx.catalogues);
    const UnitLoad load =
        institutionFigures(ctx, resolver, lines, isIdKeyed(path), unitId, selection);
    // Has to stand before storeLoads, which would clear the unit even for an empty load.
    refuseIfNothingLoads(ctx, path, lines, load);
    storeLoads(ctx, QStringLiteral("data"), {load}, selectionScope(resolver, selection), {path});
    return resultOf(load, QStringLiteral("Данные по ") + unitName
                              + QStringLiteral(" загружены из файла"));
}

// Loads a file into the figures of a report. Unlike loadInstitution it takes each line of the open
// year, without a form selection or a check of the position against the data area, and the default
// scope clears all the report's tables for that year.
LoadResult loadReport(const ExchangeContext& ctx, const QString& path, int reportId,
                      const QString& reportName)
{
    const QList<ParsedLine> lines = readExchangeFile(path);
    TableResolver resolver(ctx.catalogues);
    const bool idKeyed = isIdKeyed(path);
    const QString year = yearText(ctx);
    UnitLoad load{reportId, {}, 0};
    for (const ParsedLine& l : lines) {
        if (l.year != year) {
            ++load.ignored;
            continue;
        }
        const int index = resolver.tableIndex(resolver.formName(l.form, idKeyed), l.table);
        load.figures << Figure{resolver.ident(index), l.column, l.row, l.value};
    }
    refuseIfNothingLoads(ctx, path, lines, load);
    storeLoads(ctx, QStringLiteral("repdata"), {load}, DeleteScope{}, {path});
    return resultOf(load, QStringLiteral("Данные по ") + reportName
                              + QStringLiteral(" загружены из файла"));
}

namespace {

// Lines of the working year that name the current form (and, when given, the current table).
UnitLoad formFigures(const ExchangeContext& ctx, TableResolver& resolver,
                     const QList<ParsedLine>& lines, bool idKeyed, int unit, int formId,
                     const QString* tableNumber)
{
    const QString formName = ctx.catalogues.formNameOfId(formId).toUpper();
    const QString formIdText = QString::number(formId);
    const QString year = yearText(ctx);
    UnitLoad load{unit, {}, 0};
    for (const ParsedLine& l : lines) {
        // An id-keyed file holds the form's number as text, so the ids are compared as text after
        // trimming spaces; otherwise the names are compared without regard to case.
        const bool sameForm = idKeyed ? l.form.trimmed() == formIdText
                                      : l.form.compare(formName, Qt::CaseInsensitive) == 0;
        // A null tableNumber admits all tables of the form; otherwise the number must match
        // exactly. Whatever fails a condition is only counted.
        if (l.year != year || !sameForm || (tableNumber && l.table != *tableNumber)) {
            ++load.ignored;
            continue;
        }
        const int index = resolver.tableIndex(formName, l.table);
        load.figures << Figure{resolver.ident(index), l.column, l.row, l.value};
    }
    return load;
}

// Callers use it before reading a file, so an unknown form ends the load with an error before
// anything is read or changed.
QString formNameOrFail(const ExchangeContext& ctx, int formId)
{
    const QString name = ctx.catalogues.formNameOfId(formId);
    if (name.isEmpty())
        throw KdsError(QStringLiteral("Форма с кодом %1 не найдена").arg(formId));
    return name;
}

} // namespace

LoadResult loadForm(const ExchangeContext& ctx, const QString& path, const QString& figuresTable,
                    int unit, int formId)
{
    const QString formName = formNameOrFail(ctx, formId);
    const QList<ParsedLine> lines = readExchangeFile(path);
    TableResolver resolver(ctx.catalogues);
    const UnitLoad load = formFigures(ctx, resolver, lines, isIdKeyed(path), unit, formId, nullptr);
    // The scope lists all tables of the form, so those the file has no lines for are cleared as
    // well; tables of other forms stay.
    DeleteScope scope{false, resolver.tablesOfForm(formName.toUpper())};
    storeLoads(ctx, figuresTable, {load}, scope, {path});
    return resultOf(load, QStringLiteral("Форма ") + formName + QStringLiteral(" загружена из ")
                              + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

LoadResult loadTable(const ExchangeContext& ctx, const QString& path, const QString& figuresTable,
                     int unit, int formId, const QString& tableNumber)
{
    const QString formName = formNameOrFail(ctx, formId);
    // Looked up before the file is read: the ident is needed both for the figures and for the
    // scope, and a missing table must stop the load before the deletion.
    const int tableIdent = ctx.catalogues.tableId(formName, tableNumber);
    if (tableIdent < 0)
        throw KdsError(QStringLiteral("Таблица %1 формы %2 не найдена").arg(tableNumber, formName));
    const QList<ParsedLine> lines = readExchangeFile(path);
    TableResolver resolver(ctx.catalogues);
    UnitLoad load = formFigures(ctx, resolver, lines, isIdKeyed(path), unit, formId, &tableNumber);
    // formFigures let through only lines with this form and table number, so all figures belong to
    // the one table. Giving them the ident used in the scope makes sure that the rows inserted are
    // in the table that was cleared.
    for (Figure& f : load.figures)
        f.table = tableIdent;
    // The table editor's own entry: the trail names it as the user chose it.
    storeLoads(ctx, figuresTable, {load}, DeleteScope{false, {tableIdent}}, {path},
               QStringLiteral("Подгрузить из файла передачи"));
    return resultOf(load, QStringLiteral("Таблица ") + formName + QStringLiteral("Т") + tableNumber
                              + QStringLiteral(" загружена из ")
                              + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// Reads all files first and stores them in a single call afterwards. An unreadable line in the
// last file therefore throws before any unit's figures are touched.
GroupLoadResult loadGroup(const ExchangeContext& ctx, const QStringList& paths,
                          const FormSelection& selection, UserPrompt* prompt)
{
    GroupLoadResult result;
    const QList<GroupFile> files = groupFiles(ctx, paths, prompt, result.skipped);
    TableResolver resolver(ctx.catalogues);
    QList<UnitLoad> loads;
    loads.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const GroupFile& file = files.at(i);
        // Reported before the file is read, so the step is the number of files already done: with
        // 3 files it runs 0, 1, 2.
        ctx.report(institutionNameFromFile(file.path), static_cast<int>(i),
                   static_cast<int>(files.size()));
        const QList<ParsedLine> lines = readExchangeFile(file.path);
        loads << institutionFigures(ctx, resolver, lines, isIdKeyed(file.path), file.unit,
                                    selection);
        result.inserted += static_cast<int>(loads.last().figures.size());
    }
    // The paths come from the reduced list, so skipped files and those replaced by a later file of
    // the same unit are not named in the audit trail.
    QStringList loaded;
    for (const GroupFile& file : files)
        loaded << file.path;
    storeLoads(ctx, QStringLiteral("data"), loads, selectionScope(resolver, selection), loaded);
    result.loadedFiles = static_cast<int>(loads.size());
    result.message = QStringLiteral("Подгрузка информации закончена");
    return result;
}

// Loads one table for many institutions, each from its own file. The table is resolved before the
// files are matched to institutions, so a wrong number fails before the user gets any message
// about skipped files.
GroupLoadResult loadTableGroup(const ExchangeContext& ctx, const QStringList& paths, int formId,
                               const QString& tableNumber, UserPrompt* prompt)
{
    const QString formName = formNameOrFail(ctx, formId);
    TableResolver resolver(ctx.catalogues);
    const int index = resolver.tableIndex(formName.toUpper(), tableNumber);
    if (index < 0)
        throw KdsError(QStringLiteral("Таблица %1 формы %2 не найдена").arg(tableNumber, formName));
    const int tableIdent = resolver.ident(index);
    GroupLoadResult result;
    const QList<GroupFile> files = groupFiles(ctx, paths, prompt, result.skipped);
    const QString year = yearText(ctx);
    QList<UnitLoad> loads;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const GroupFile& file = files.at(i);
        ctx.report(institutionNameFromFile(file.path), static_cast<int>(i),
                   static_cast<int>(files.size()));
        const bool idKeyed = isIdKeyed(file.path);
        UnitLoad load{file.unit, {}, 0};
        for (const ParsedLine& l : readExchangeFile(file.path)) {
            // A line of another year gets -1 at once, which saves the lookup and sends it to the
            // ignored ones below.
            const int lineIndex =
                l.year == year ? resolver.tableIndex(resolver.formName(l.form, idKeyed), l.table)
                               : -1;
            // The sign is tested first, so the later calls get only an index that was found.
            // Comparing idents instead of texts lets id-keyed and name-keyed files be mixed in one
            // group.
            if (lineIndex < 0 || resolver.ident(lineIndex) != tableIdent
                || !resolver.insideDataArea(lineIndex, l.column, l.row)) {
                ++load.ignored;
                continue;
            }
            load.figures << Figure{tableIdent, l.column, l.row, l.value};
        }
        result.inserted += static_cast<int>(load.figures.size());
        loads << load;
    }
    QStringList loaded;
    for (const GroupFile& file : files)
        loaded << file.path;
    // Only the chosen table is cleared, for all the units at once; their other tables keep their
    // figures.
    storeLoads(ctx, QStringLiteral("data"), loads, DeleteScope{false, {tableIdent}}, loaded);
    result.loadedFiles = static_cast<int>(loads.size());
    result.message = QStringLiteral("Подгрузка информации закончена");
    return result;
}

} // namespace kds::exchange
