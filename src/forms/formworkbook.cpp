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
#include "table/tablelayout.h"
#include "table/titletext.h"

#include <QDir>
#include <QSet>
#include <cmath>

namespace kds {

namespace {

QString beforeDash(const QString& text)
{
    const qsizetype dash = text.indexOf(QLatin1String(" - "));
    return dash < 0 ? text : text.left(dash);
}

std::optional<XlsxVertical> verticalOf(QChar c)
{
    switch (c.toUpper().unicode()) {
    case 'B':
        return XlsxVertical::Bottom;
    case 'C':
        return XlsxVertical::Center;
    case 'J':
        return XlsxVertical::Justify;
    case 'T':
        return XlsxVertical::Top;
    default:
        return std::nullopt;
    }
}

std::optional<XlsxHorizontal> horizontalOf(QChar c)
{
    switch (c.toUpper().unicode()) {
    case 'C':
        return XlsxHorizontal::Center;
    case 'J':
        return XlsxHorizontal::Justify;
    case 'L':
        return XlsxHorizontal::Left;
    case 'R':
        return XlsxHorizontal::Right;
    default:
        return std::nullopt;
    }
}

TitleRecord titleOf(const QSqlQuery& q)
{
    TitleRecord t;
    t.column = q.value(0).toInt();
    t.row = q.value(1).toInt();
    t.unionSc = q.value(2).toInt();
    t.unionSr = q.value(3).toInt();
    t.unionEc = q.value(4).toInt();
    t.unionEr = q.value(5).toInt();
    t.fontName = q.value(6).toString();
    t.fontSize = q.value(7).toInt();
    t.bold = q.value(8).toInt() != 0;
    t.italic = q.value(9).toInt() != 0;
    t.tchars = q.value(10).toString();
    t.text = storedToShown(q.value(11).toString());
    return t;
}

XlsxFormat titleFormat(const TitleRecord& t)
{
    XlsxFormat f;
    f.numberFormat = QStringLiteral("@");
    f.wrap = true;
    f.fontName = t.fontName;
    f.fontSize = t.fontSize;
    f.bold = t.bold;
    f.italic = t.italic;
    // Letters the code does not know leave the spreadsheet's own alignment.
    const QString code = t.tchars.toUpper();
    if (code.size() > 0)
        f.vertical = verticalOf(code.at(0));
    if (code.size() > 1)
        f.horizontal = horizontalOf(code.at(1));
    const TitleTextCode parsed = TitleTextCode::parse(t.tchars);
    f.rotation = parsed.turned ? 90 : 0;
    f.indent = parsed.indentSteps;
    return f;
}

// What a table's sheet takes from the structure database, read once for all the units of an
// export. A title area stored more than once is kept once: a second merge over the same cells
// makes a workbook the spreadsheet refuses to open.
struct SheetLayout {
    QList<std::pair<int, double>> widths;  // sheet column, characters
    QList<std::pair<int, double>> heights; // sheet row, points
    QList<TitleRecord> titles;
};

SheetLayout readSheetLayout(const QSqlDatabase& main, int ident)
{
    SheetLayout layout;
    QSqlQuery widths = sql::exec(
        main, QStringLiteral("SELECT \"column\", width FROM columns WHERE \"table\" = ?"), {ident});
    while (widths.next())
        if (widths.value(0).toInt() >= 0)
            layout.widths.append(
                {widths.value(0).toInt() + 1, formSheetColumnWidth(widths.value(1).toDouble())});
    QSqlQuery heights = sql::exec(
        main, QStringLiteral("SELECT \"row\", height FROM rows WHERE \"table\" = ?"), {ident});
    while (heights.next())
        if (heights.value(0).toInt() >= 0)
            layout.heights.append({heights.value(0).toInt() + 1, heights.value(1).toDouble()});
    QSqlQuery q = sql::exec(
        main,
        QStringLiteral("SELECT \"column\", \"row\", union_sc, union_sr, union_ec, union_er, "
                       "fontname, fontsize, fontbold, fontitalic, tchars, txt FROM titles "
                       "WHERE \"table\" = ? ORDER BY \"column\", \"row\""),
        {ident});
    QSet<QString> merged;
    while (q.next()) {
        const TitleRecord t = titleOf(q);
        if (t.row < 0 || t.column < 0)
            continue;
        if (t.unionSc != t.unionEc || t.unionSr != t.unionEr) {
            if (merged.contains(t.regionKey()))
                continue;
            merged.insert(t.regionKey());
        }
        layout.titles << t;
    }
    return layout;
}

void putLayout(XlsxSheet& sheet, const SheetLayout& layout)
{
    for (const auto& [column, width] : layout.widths)
        sheet.setColumnWidth(column, width);
    for (const auto& [row, height] : layout.heights)
        sheet.setRowHeight(row, height);
    for (const TitleRecord& t : layout.titles) {
        const int row = t.row + 1;
        const int column = t.column + 1;
        sheet.setText(row, column, t.text);
        XlsxRange range{row, column, row, column};
        if ((t.unionSc != t.unionEc || t.unionSr != t.unionEr) && t.unionEr + 1 >= row
            && t.unionEc + 1 >= column) {
            range.lastRow = t.unionEr + 1;
            range.lastColumn = t.unionEc + 1;
            sheet.merge(range);
        }
        sheet.setFormat(range, titleFormat(t));
    }
}

void fillSheet(ProgramState& state, XlsxSheet& sheet, const WorkbookTable& table,
               const SheetLayout& layout, int unit, const QString& prefix,
               const QString& figuresTable)
{
    sheet.setText(1, 1, prefix + QStringLiteral(" - ") + table.text);
    putLayout(sheet, layout);
    QSqlQuery figures =
        sql::exec(state.dataDb(),
                  QStringLiteral("SELECT \"row\", \"column\", data FROM %1 WHERE hospital = ? AND "
                                 "\"table\" = ? AND year = ?")
                      .arg(schema::checkedFiguresTable(figuresTable.toLower())),
                  {unit, table.ident, state.workingYear});
    while (figures.next()) {
        const int row = figures.value(0).toInt();
        const int column = figures.value(1).toInt();
        if (row >= 1 && column >= 1)
            sheet.setNumber(row, column, figures.value(2).toDouble());
    }
    const XlsxRange used = sheet.usedRange();
    if (used.lastRow >= 2 && used.lastColumn >= 2)
        sheet.setBorders({2, 2, used.lastRow, used.lastColumn});
}

QList<SheetLayout> readSheetLayouts(const ProgramState& state, const WorkbookForm& form)
{
    QList<SheetLayout> layouts;
    for (const WorkbookTable& table : form.tables)
        layouts << readSheetLayout(state.mainDb(), table.ident);
    return layouts;
}

void fillWorkbook(ProgramState& state, XlsxWorkbookWriter& book, const WorkbookForm& form,
                  const QList<SheetLayout>& layouts, int unit, const QString& prefix,
                  const QString& figuresTable, const ExportStatus& status)
{
    XlsxSheet* previous = nullptr;
    XlsxSheet* first = nullptr;
    for (qsizetype i = 0; i < form.tables.size(); ++i) {
        const WorkbookTable& table = form.tables.at(i);
        XlsxSheet& sheet = book.insertSheet(previous ? book.indexOf(*previous) + 1 : 0);
        if (!first)
            first = &sheet;
        previous = &sheet;
        try {
            book.renameSheet(sheet, table.code());
        } catch (const KdsError&) {
            // The sheet keeps the name the workbook gave it.
        }
        if (status)
            status(prefix + QStringLiteral(" - ") + table.code());
        fillSheet(state, sheet, table, layouts.at(i), unit, prefix, figuresTable);
    }
    if (first)
        book.setActiveSheet(*first);
}

} // namespace

QString WorkbookTable::code() const { return beforeDash(text); }
QString WorkbookForm::name() const { return beforeDash(text); }

WorkbookForm workbookFormOf(const Catalogues& c, const ListedForm& listed)
{
    WorkbookForm form{listed.name + QStringLiteral(" - ") + listed.decipher, listed.id, {}};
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
    for (const ListedForm& listed : listedForms(state, -1))
        if (listed.name.compare(formName, Qt::CaseInsensitive) == 0)
            return workbookFormOf(state.catalogues, listed);
    throw KdsError(QStringLiteral("Форма \"%1\" не найдена").arg(formName));
}

double formSheetColumnWidth(double storedWidth)
{
    // Narrow layout columns would vanish from the sheet; one character keeps them visible.
    return std::max(1.0, double(std::lround((storedWidth - 3.75) / 5.25)));
}

void fillTableSheet(ProgramState& state, XlsxSheet& sheet, const WorkbookTable& table, int unit,
                    const QString& prefix, const QString& figuresTable)
{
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
    return state.mode == QLatin1String("Terrain") ? QStringLiteral("repdata")
                                                  : QStringLiteral("data");
}

QList<IncludedUnit> includedUnits(const ProgramState& state)
{
    const bool reports = state.mode == QLatin1String("Terrain");
    QList<IncludedUnit> units;
    for (const qint64 id : sql::parseIdList(state.selection)) {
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
                                 const QString& folder, const ExportStatus& status)
{
    QStringList written;
    const QString figures = includedFiguresTable(state);
    const QList<SheetLayout> layouts = readSheetLayouts(state, form);
    for (const IncludedUnit& unit : includedUnits(state)) {
        XlsxWorkbookWriter book;
        fillWorkbook(state, book, form, layouts, unit.id,
                     unit.name + QStringLiteral(" - ") + form.name(), figures, status);
        const QString path =
            QDir(folder).filePath(safeFileName(form.name() + QStringLiteral(" - ") + unit.name)
                                  + QStringLiteral(".xlsx"));
        book.save(path);
        written << path;
    }
    return written;
}

ShortNameLookup lookUpShortName(const QStringList& shortNameLines, const QString& fullName)
{
    ShortNameLookup found;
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
                         const ExportStatus& status)
{
    const QString figures = includedFiguresTable(state);
    const SheetLayout layout = readSheetLayout(state.mainDb(), table.ident);
    for (const IncludedUnit& unit : includedUnits(state)) {
        if (status)
            status(unit.name);
        // In front of the active sheet, which it becomes.
        XlsxSheet& sheet = book.insertSheet(0);
        book.setActiveSheet(sheet);
        QString name = unit.name;
        if (name.size() >= 31) {
            const ShortNameLookup lookup = lookUpShortName(shortNameLines, unit.name);
            name = lookup.shortName.isEmpty() ? askShortName(state.ask(), lookup, unit.name)
                                              : lookup.shortName;
        }
        try {
            book.renameSheet(sheet, name);
        } catch (const KdsError&) {
            // Refused names leave the sheet its own.
        }
        fillSheet(state, sheet, table, layout, unit.id,
                  unit.name + QStringLiteral(" - ") + form.name(), figures);
    }
}

} // namespace kds
