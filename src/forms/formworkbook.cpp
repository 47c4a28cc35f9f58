/*
 * Turns form tables into xlsx sheets: a table's stored layout is read, shaped by one set of sheet
 * rules and filled with one unit's figures of the working year. One path puts a whole form into a
 * workbook, a sheet per table, and can repeat that for the included units with a file for each.
 * The other puts a single table into one workbook, a sheet per included unit. Both loops over
 * units take the units from the selection and the figures table from the mode, and read the
 * layouts once beforehand, since a layout does not depend on the unit.
 */
#include "forms/formworkbook.h"

#include "common/kdserror.h"
#include "common/safefilename.h"
#include "common/textutil.h"
#include "common/userprompt.h"
#include "engine/idset.h"
#include "forms/formcontrols.h"
#include "office/xlsxworkbookwriter.h"
#include "shell/programstate.h"
#include "storage/schema.h"
#include "storage/sql.h"
#include "table/tablesheetlayout.h"

#include <QDir>
#include <QSqlQuery>

namespace kds {

namespace {

// Cuts at the first " - ", so "1000 - Beds - total" gives "1000"; a text without it comes back
// whole.
QString beforeDash(const QString& text)
{
    const qsizetype dash = text.indexOf(QLatin1String(" - "));
    return dash < 0 ? text : text.left(dash);
}

// The export keeps narrow columns visible, puts every title on from its own cell and lets
// the lines reach the last cell used.
TableSheetRules formSheetRules()
{
    TableSheetRules rules;
    rules.narrowestColumn = 1;
    rules.titleRegions = TitleRegions::LaterReplaces;
    rules.alignmentInAnyCase = true;
    return rules;
}

SheetLayout readSheetLayout(const QSqlDatabase& main, int ident)
{
    return sheetLayout(readStoredSheetLayout(main, ident), formSheetRules());
}

// The unit's figures of the working year at their storage coordinates on the sheet.
QList<TableFigure> unitFigures(ProgramState& state, int tableIdent, int unit,
                               const QString& figuresTable)
{
    // A table name cannot be bound as a parameter, so the lower-cased name passes through
    // checkedFiguresTable before it enters the SQL text; unit, table and year are bound.
    QSqlQuery q =
        sql::exec(state.dataDb(),
                  QStringLiteral("SELECT \"row\", \"column\", data FROM %1 WHERE hospital = ? AND "
                                 "\"table\" = ? AND year = ?")
                      .arg(schema::checkedFiguresTable(figuresTable.toLower())),
                  {unit, tableIdent, state.workingYear});
    QList<TableFigure> figures;
    while (sql::next(q)) {
        const int row = q.value(0).toInt();
        const int column = q.value(1).toInt();
        // Sheet coordinates start at 1, so a figure stored at row or column 0, or with either of
        // them null, is dropped. TableFigure takes the column first, the reverse of the query's
        // order.
        if (row >= 1 && column >= 1)
            figures << TableFigure{column, row, q.value(2).toDouble()};
    }
    return figures;
}

void fillSheet(ProgramState& state, XlsxSheet& sheet, const WorkbookTable& table,
               const SheetLayout& layout, int unit, const QString& prefix,
               const QString& figuresTable)
{
    writeSheetLayout(sheet, prefix + QStringLiteral(" - ") + table.text, layout,
                     unitFigures(state, table.ident, unit, figuresTable));
}

QList<SheetLayout> readSheetLayouts(const ProgramState& state, const WorkbookForm& form)
{
    QList<SheetLayout> layouts;
    for (const WorkbookTable& table : form.tables)
        layouts << readSheetLayout(state.mainDb(), table.ident);
    return layouts;
}

// layouts must run parallel to form.tables, as readSheetLayouts builds it, because one index reads
// both.
void fillWorkbook(ProgramState& state, XlsxWorkbookWriter& book, const WorkbookForm& form,
                  const QList<SheetLayout>& layouts, int unit, const QString& prefix,
                  const QString& figuresTable, const ExportStatus& status)
{
    XlsxSheet* previous = nullptr;
    XlsxSheet* first = nullptr;
    for (qsizetype i = 0; i < form.tables.size(); ++i) {
        const WorkbookTable& table = form.tables.at(i);
        // The first sheet goes to the front and each later one right behind its predecessor, which
        // keeps the tree order and leaves sheets already in the book after them. previous and
        // first are used across these inserts, so the writer must not move its sheets in memory.
        XlsxSheet& sheet = book.insertSheet(previous ? book.indexOf(*previous) + 1 : 0);
        if (!first)
            first = &sheet;
        previous = &sheet;
        nameSheet(book, sheet, table.code());
        if (status)
            status(prefix + QStringLiteral(" - ") + table.code());
        fillSheet(state, sheet, table, layouts.at(i), unit, prefix, figuresTable);
    }
    // A form without tables adds no sheet and leaves the active one as it was.
    if (first)
        book.setActiveSheet(*first);
}

} // namespace

QString WorkbookTable::code() const { return beforeDash(text); }
QString WorkbookForm::name() const { return beforeDash(text); }

WorkbookForm workbookFormOf(const Catalogues& c, const ListedForm& listed)
{
    WorkbookForm form{listed.name + QStringLiteral(" - ") + listed.decipher, listed.id, {}};
    // The key with an empty table number serves as the part that the form's table entries start
    // with; cutting its length off an entry leaves the node text. Table numbers the catalogue does
    // not find are skipped.
    const QString prefix = Catalogues::tableKey(listed.name, QString());
    for (const QString& tablen : listed.tables) {
        const int index = c.tableIndex(listed.name, tablen);
        if (index >= 0)
            form.tables << WorkbookTable{c.tables.at(index).mid(prefix.size()),
                                         c.tableMatrix.at(index)[Catalogues::Ident]};
    }
    return form;
}

WorkbookForm workbookForm(ProgramState& state, const QString& formName)
{
    // Case is ignored and the first match wins; -1 asks for the list without naming an institution
    // type.
    for (const ListedForm& listed : listedForms(state, -1))
        if (listed.name.compare(formName, Qt::CaseInsensitive) == 0)
            return workbookFormOf(state.catalogues, listed);
    throw KdsError(QStringLiteral("Форма \"%1\" не найдена").arg(formName));
}

// By the formula in the header, 24.75 gives 21 / 5.25 = 4 characters, while 3.75 gives 0 and is
// raised to 1.
double formSheetColumnWidth(double storedWidth)
{
    return sheetColumnWidth(storedWidth, formSheetRules().narrowestColumn);
}

void fillTableSheet(ProgramState& state, XlsxSheet& sheet, const WorkbookTable& table, int unit,
                    const QString& prefix, const QString& figuresTable)
{
    // The layout is read anew on each call, so a loop over many units does better to read it once,
    // as fillTableOfIncluded does.
    fillSheet(state, sheet, table, readSheetLayout(state.mainDb(), table.ident), unit, prefix,
              figuresTable);
}

void fillFormWorkbook(ProgramState& state, XlsxWorkbookWriter& book, const WorkbookForm& form,
                      int unit, const QString& prefix, const QString& figuresTable,
                      const ExportStatus& status)
{
    fillWorkbook(state, book, form, readSheetLayouts(state, form), unit, prefix, figuresTable,
                 status);
}

QString includedFiguresTable(const ProgramState& state)
{
    // Has to test the mode exactly as includedUnits does: ids taken from reports are looked up in
    // repdata, ids from administration in data.
    return state.mode == QLatin1String("Terrain") ? QStringLiteral("repdata")
                                                  : QStringLiteral("data");
}

QList<IncludedUnit> includedUnits(const ProgramState& state)
{
    const bool reports = state.mode == QLatin1String("Terrain");
    QList<IncludedUnit> units;
    for (const qint64 id : sql::parseIdList(state.selection)) {
        // An id without a row gives an invalid value and so an empty name, which drops it below
        // just like a stored empty name.
        const QString name =
            sql::scalar(state.mainDb(),
                        reports ? QStringLiteral("SELECT report FROM reports WHERE id = ?")
                                : QStringLiteral("SELECT unit FROM administration WHERE id = ?"),
                        {id})
                .toString();
        if (!name.isEmpty())
            units << IncludedUnit{int(id), name};
    }
    return units;
}

QStringList exportFormOfIncluded(ProgramState& state, const WorkbookForm& form,
                                 const QString& folder, const ExportStatus& status,
                                 const ExportProgress& progress)
{
    QStringList written;
    const QString figures = includedFiguresTable(state);
    const QList<SheetLayout> layouts = readSheetLayouts(state, form);
    const QList<IncludedUnit> units = includedUnits(state);
    for (const IncludedUnit& unit : units) {
        // The files saved so far are the units done, so the first of three units reports (0, 3,
        // name).
        if (progress)
            progress(int(written.size()), int(units.size()), unit.name);
        XlsxWorkbookWriter book;
        fillWorkbook(state, book, form, layouts, unit.id,
                     unit.name + QStringLiteral(" - ") + form.name(), figures, status);
        const QString path =
            QDir(folder).filePath(safeFileName(form.name() + QStringLiteral(" - ") + unit.name)
                                  + QStringLiteral(".xlsx"));
        book.save(path);
        // Added only once save has returned, so the result lists no file that is still to be
        // written.
        written << path;
    }
    // Also runs for an empty selection, as (0, 0, "").
    if (progress)
        progress(int(units.size()), int(units.size()), QString());
    return written;
}

ShortNameLookup lookUpShortName(const QStringList& shortNameLines, const QString& fullName)
{
    ShortNameLookup found;
    // There is no early exit, so a later line for the same name replaces an earlier one. A line
    // without a tab, or with nothing after it, counts as found with an empty short name, which
    // makes the caller ask.
    for (const QString& line : shortNameLines) {
        const qsizetype tab = line.indexOf(u'\t');
        const QString full = tab < 0 ? line : line.left(tab);
        if (full != fullName)
            continue;
        found.found = true;
        found.shortName = tab < 0 ? QString() : line.mid(tab + 1);
    }
    return found;
}

namespace {

// The prompt tells apart a listed name without a short form and a name missing from the list. The
// answer serves the current sheet only and is not written to the list, hence the reminder, which
// appears even when the input is cancelled. Cancelling gives an empty name.
QString askShortName(UserPrompt& ask, const ShortNameLookup& lookup, const QString& fullName)
{
    const QString text =
        lookup.found ? QStringLiteral("Не задано сокращенное наименование для\n") + fullName
                     : fullName + QStringLiteral("\nотсутствует в списке сокращенных наименований");
    const std::optional<QString> typed =
        ask.input(QStringLiteral("Не задано сокращенное наименование МО"), text);
    ask.message(QStringLiteral(
        "Пожалуйста, не забудьте подкорректировать список сокращенных наименований!"));
    return typed.value_or(QString());
}

} // namespace

void fillTableOfIncluded(ProgramState& state, XlsxWorkbookWriter& book, const WorkbookForm& form,
                         const WorkbookTable& table, const QStringList& shortNameLines,
                         const ExportStatus& status, const ExportProgress& progress)
{
    const QString figures = includedFiguresTable(state);
    const SheetLayout layout = readSheetLayout(state.mainDb(), table.ident);
    const QList<IncludedUnit> units = includedUnits(state);
    // Counts the units for progress; the increment comes after the call's argument is taken, so a
    // unit is reported as under way and not yet done. After the loop it equals the number of
    // units.
    int done = 0;
    for (const IncludedUnit& unit : units) {
        if (progress)
            progress(done++, int(units.size()), unit.name);
        if (status)
            status(unit.name);
        // In front of the active sheet, which it becomes.
        XlsxSheet& sheet = book.insertSheet(0);
        book.setActiveSheet(sheet);
        QString name = unit.name;
        // A name of 30 characters is used as it stands, one of 31 already needs a short name.
        if (name.size() >= 31) {
            const ShortNameLookup lookup = lookUpShortName(shortNameLines, unit.name);
            name = lookup.shortName.isEmpty() ? askShortName(state.ask(), lookup, unit.name)
                                              : lookup.shortName;
        }
        nameSheet(book, sheet, name);
        // The heading inside the sheet keeps the unit's full name even when the tab carries the
        // short one.
        fillSheet(state, sheet, table, layout, unit.id,
                  unit.name + QStringLiteral(" - ") + form.name(), figures);
    }
    if (progress)
        progress(done, done, QString());
}

} // namespace kds
