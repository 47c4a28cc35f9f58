// The spreadsheet export of a whole form for each of 1000 institutions ("Вся форма по входящим
// ЛПУ/сводам"), against libxlsxwriter writing the same cells without our layout step, and the
// print for the report of the demo's largest form, against filling the same template cells,
// protecting the document as the report copy is protected and saving it, without headers and
// protocol; the protection's share is given beside it.
#include "common/scriptedprompt.h"
#include "common/textutil.h"
#include "engine/idset.h"
#include "forms/formprinting.h"
#include "forms/formworkbook.h"
#include "office/docxdocument.h"
#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <xlsxwriter.h>

using namespace kds;

namespace {

// Times workbook export and report printing on a region of its own, each next to a hand-written
// equivalent in the same iteration. Calling region() points the shared program state at that
// region again, so it has to come before anything that reads the state. For the workbooks,
// plainTables() turns the form's layout into plain structures once, and writePlainWorkbook() then
// combines them with the figures of one unit at a time. Elapsed nanoseconds are added up over the
// iterations and turned into milliseconds per iteration at the end, while creating and removing
// output folders stays outside the timers.
constexpr int kYear = 2024;
constexpr int kInstitutions = 1000;

struct Region {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    ProgramHome home{dir.filePath("home")};
    QString base = layout::withSlash(dir.filePath("base"));
    QString selection;
    int firstHospital = 0;
    QString largestForm;
    int largestFormId = 0;

    // The order matters: the demo's databases must exist before use() opens them, and the queries
    // and the form name lookup below need the connections and catalogues that use() sets up.
    Region()
    {
        home.ensure();
        createDemoRegion(home, base, kYear, "Бенчмарк", DemoOptions{kInstitutions, 3});
        use();
        idset::Ids ids;
        QSqlQuery q = sql::exec(programState().mainDb(),
                                "SELECT id FROM administration WHERE medicaltype <> -1 "
                                "ORDER BY dependence, ind");
        while (q.next())
            ids << q.value(0).toLongLong();
        selection = idset::toText(ids);
        // value(0) gives 0 instead of failing when the list is empty.
        firstHospital = int(ids.value(0));
        // Size is the number of cells over the form's tables: tables of 10 by 20 and 5 by 40 make
        // 400, which beats a form with a single table of 15 by 20.
        QSqlQuery f = sql::exec(programState().mainDb(),
                                "SELECT form, sum(colcount * rowcount) AS cells FROM tables "
                                "GROUP BY form ORDER BY cells DESC LIMIT 1");
        f.next();
        largestFormId = f.value(0).toInt();
        largestForm = programState().catalogues.formNameOfId(largestFormId);
    }

    // Program state pointed at this region: other benchmarks of the run point it elsewhere.
    void use()
    {
        // Both connections are opened before the catalogues are rebuilt, because the rebuild reads
        // the main database.
        database::open(database::kMain, layout::structureDatabase(base, kYear));
        database::open(database::kData, layout::yearDatabase(base, kYear));
        ProgramState& state = programState();
        state.home = home;
        state.workingYear = kYear;
        state.baseDir = base;
        // The state holds a plain pointer to this member, so the region must stay in place and
        // alive while the state is in use; region() keeps it on the heap until the program ends.
        state.prompt = &prompt;
        state.catalogues.rebuild(state.mainDb());
    }
};

Region& region()
{
    static std::unique_ptr<Region> r = std::make_unique<Region>();
    // Runs on each call, not just the first, because another benchmark may have redirected the
    // state since.
    r->use();
    return *r;
}

// The same workbook written straight with libxlsxwriter: the table layouts are read once
// beforehand, so what is left per workbook is the figures' query and the writing. What ours
// adds on top is its layout step: reading the layout per unit and building the sheet model.
struct PlainTitle {
    // Positions count from 1, and the last row and column are inclusive. A title of one cell has
    // the same first and last position.
    int row, column, lastRow, lastColumn;
    QByteArray text, font;
    int size;
    bool bold, italic;
    uint8_t horizontal, vertical;
    // Rotation is in degrees, 0 or 90; indent is a single digit, 0 to 9.
    int rotation, indent;
};

struct PlainTable {
    int ident = 0;
    QByteArray name;
    // Pairs of a position counted from 1 and the size to set there.
    QList<std::pair<int, double>> widths, heights;
    QList<PlainTitle> titles;
};

// Letters not listed, including the space used as padding in plainTables(), give LXW_ALIGN_NONE,
// which titleFormat() takes as no alignment to set.
uint8_t horizontalCode(QChar c)
{
    switch (c.unicode()) {
    case 'C':
        return LXW_ALIGN_CENTER;
    case 'J':
        return LXW_ALIGN_JUSTIFY;
    case 'L':
        return LXW_ALIGN_LEFT;
    case 'R':
        return LXW_ALIGN_RIGHT;
    default:
        return LXW_ALIGN_NONE;
    }
}

// Needs its own mapping because C and J also occur among the horizontal codes, while libxlsxwriter
// has separate constants for the two directions.
uint8_t verticalCode(QChar c)
{
    switch (c.unicode()) {
    case 'B':
        return LXW_ALIGN_VERTICAL_BOTTOM;
    case 'C':
        return LXW_ALIGN_VERTICAL_CENTER;
    case 'J':
        return LXW_ALIGN_VERTICAL_JUSTIFY;
    case 'T':
        return LXW_ALIGN_VERTICAL_TOP;
    default:
        return LXW_ALIGN_NONE;
    }
}

QList<PlainTable> plainTables(const WorkbookForm& form)
{
    QList<PlainTable> tables;
    const QSqlDatabase main = programState().mainDb();
    for (const WorkbookTable& t : form.tables) {
        PlainTable plain{t.ident, t.code().toUtf8(), {}, {}, {}};
        // Stored column numbers are moved up by one to match the positions in PlainTitle. Widths
        // pass through formSheetColumnWidth(), while the row heights below are taken as stored.
        QSqlQuery w =
            sql::exec(main, "SELECT \"column\", width FROM columns WHERE \"table\" = ?", {t.ident});
        while (w.next())
            plain.widths.append({w.value(0).toInt() + 1, formSheetColumnWidth(w.value(1).toDouble())});
        QSqlQuery h =
            sql::exec(main, "SELECT \"row\", height FROM rows WHERE \"table\" = ?", {t.ident});
        while (h.next())
            plain.heights.append({h.value(0).toInt() + 1, h.value(1).toDouble()});
        QSqlQuery q = sql::exec(main,
                                "SELECT \"row\", \"column\", union_er, union_ec, txt, fontname, "
                                "fontsize, fontbold, fontitalic, tchars FROM titles WHERE "
                                "\"table\" = ? ORDER BY \"column\", \"row\"",
                                {t.ident});
        while (q.next()) {
            // The code is read by position: vertical, horizontal, rotation, indent. Four added
            // spaces make all four positions readable even when the stored text is empty. For
            // example, "cl12" means centred vertically, aligned left, turned by 90 degrees and
            // indented by 2, while "cl" leaves rotation and indent at 0.
            const QString code = q.value(9).toString().toUpper() + QStringLiteral("    ");
            plain.titles.append(
                {q.value(0).toInt() + 1, q.value(1).toInt() + 1, q.value(2).toInt() + 1,
                 q.value(3).toInt() + 1, storedToShown(q.value(4).toString()).toUtf8(),
                 q.value(5).toString().toUtf8(), q.value(6).toInt(), q.value(7).toInt() != 0,
                 q.value(8).toInt() != 0, horizontalCode(code.at(1)), verticalCode(code.at(0)),
                 code.at(2) == u'1' ? 90 : 0, code.at(3).isDigit() ? code.at(3).digitValue() : 0});
        }
        tables << plain;
    }
    return tables;
}

lxw_format* titleFormat(lxw_workbook* book, const PlainTitle& t)
{
    // A format belongs to the workbook that created it, so formats cannot be kept from one file to
    // the next; here each title gets a new one.
    lxw_format* f = workbook_add_format(book);
    // "@" is the spreadsheet's text format, so a title made of digits is treated as text.
    format_set_num_format(f, "@");
    format_set_text_wrap(f);
    format_set_font_name(f, t.font.constData());
    format_set_font_size(f, t.size);
    if (t.bold)
        format_set_bold(f);
    if (t.italic)
        format_set_italic(f);
    // One setter serves both directions: the constant passed decides which is changed, so the
    // vertical call below does not undo this one.
    if (t.horizontal != LXW_ALIGN_NONE)
        format_set_align(f, t.horizontal);
    if (t.vertical != LXW_ALIGN_NONE)
        format_set_align(f, t.vertical);
    if (t.rotation)
        format_set_rotation(f, int16_t(t.rotation));
    if (t.indent)
        format_set_indent(f, uint8_t(t.indent));
    format_set_border(f, LXW_BORDER_THIN);
    return f;
}

void writePlainWorkbook(const QString& path, const QList<PlainTable>& tables, int unit,
                        const QByteArray& heading)
{
    // Kept in a variable so that the encoded name outlives the call that takes its raw pointer.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* book = workbook_new(file.constData());
    // One bordered format is shared by the figures and the empty cells of this workbook.
    lxw_format* lines = workbook_add_format(book);
    format_set_border(lines, LXW_BORDER_THIN);
    for (const PlainTable& t : tables) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, t.name.constData());
        worksheet_write_string(sheet, 0, 0, (heading + t.name).constData(), nullptr);
        // libxlsxwriter counts rows and columns from 0, hence the minus one here and in the calls
        // below.
        for (const auto& [column, width] : t.widths)
            worksheet_set_column(sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), width,
                                 nullptr);
        for (const auto& [row, height] : t.heights)
            worksheet_set_row(sheet, lxw_row_t(row - 1), height, nullptr);
        // Holds the cells already filled, counted from 1, so that the last pass adds borders only
        // where nothing has been written.
        QSet<std::pair<int, int>> written;
        // Starting at 1 means that a table without titles and figures skips the last pass, which
        // begins at 2.
        int lastRow = 1, lastColumn = 1;
        for (const PlainTitle& title : t.titles) {
            lxw_format* f = titleFormat(book, title);
            // A merge needs at least two cells; libxlsxwriter rejects a range of one, so single
            // cells are written directly.
            if (title.lastRow != title.row || title.lastColumn != title.column)
                worksheet_merge_range(sheet, lxw_row_t(title.row - 1), lxw_col_t(title.column - 1),
                                      lxw_row_t(title.lastRow - 1), lxw_col_t(title.lastColumn - 1),
                                      title.text.constData(), f);
            else
                worksheet_write_string(sheet, lxw_row_t(title.row - 1), lxw_col_t(title.column - 1),
                                       title.text.constData(), f);
            // The whole merged range is marked, not just its first cell: a title over rows 2 to 3
            // and columns 2 to 4 marks 6 cells. Otherwise the last pass would write blanks into
            // the merge.
            for (int r = title.row; r <= title.lastRow; ++r)
                for (int c = title.column; c <= title.lastColumn; ++c)
                    written.insert({r, c});
            lastRow = std::max(lastRow, title.lastRow);
            lastColumn = std::max(lastColumn, title.lastColumn);
        }
        QSqlQuery q = sql::exec(programState().dataDb(),
                                "SELECT \"row\", \"column\", data FROM data WHERE hospital = ? "
                                "AND \"table\" = ? AND year = ?",
                                {unit, t.ident, kYear});
        while (q.next()) {
            const int row = q.value(0).toInt();
            const int column = q.value(1).toInt();
            worksheet_write_number(sheet, lxw_row_t(row - 1), lxw_col_t(column - 1),
                                   q.value(2).toDouble(), lines);
            // Figures come after the titles and can extend the sheet beyond them, so the limits
            // grow here too.
            written.insert({row, column});
            lastRow = std::max(lastRow, row);
            lastColumn = std::max(lastColumn, column);
        }
        // Row 1 holds the heading and column 1 is left without borders. With lastRow 5 and
        // lastColumn 4, the pass looks at 4 by 3, or 12, cells.
        for (int r = 2; r <= lastRow; ++r)
            for (int c = 2; c <= lastColumn; ++c)
                if (!written.contains({r, c}))
                    worksheet_write_blank(sheet, lxw_row_t(r - 1), lxw_col_t(c - 1), lines);
    }
    // Closing is what writes the file, and it also frees the workbook with its sheets and formats.
    workbook_close(book);
}

void BM_FormOfIncludedWorkbooks(benchmark::State& st)
{
    Region& r = region();
    ProgramState& state = programState();
    WorkingModeGuard guard(state);
    state.mode = QStringLiteral("Svod");
    state.dataTable = QStringLiteral("repdata");
    state.selection = r.selection;
    // Form, layouts and unit list are obtained once, before the timers, and after the state has
    // its mode and selection.
    const WorkbookForm form = workbookForm(state, r.largestForm);
    const QList<PlainTable> plain = plainTables(form);
    const QList<IncludedUnit> units = includedUnits(state);
    qint64 oursNs = 0, baseNs = 0;
    int run = 0;
    for (auto _ : st) {
        const QString ours = r.dir.filePath(QStringLiteral("ours%1").arg(++run));
        // Uses the number already raised in the line above, so both folders of an iteration carry
        // the same one.
        const QString plainDir = r.dir.filePath(QStringLiteral("plain%1").arg(run));
        QDir().mkpath(ours);
        QDir().mkpath(plainDir);
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(exportFormOfIncluded(state, form, ours).size());
        oursNs += t.nsecsElapsed();
        t.restart();
        // The unit's id serves as the file name, so units with equal names do not overwrite each
        // other's workbook.
        for (const IncludedUnit& unit : units)
            writePlainWorkbook(QDir(plainDir).filePath(QString::number(unit.id) + ".xlsx"), plain,
                               unit.id, (unit.name + " - " + form.name() + " - ").toUtf8());
        baseNs += t.nsecsElapsed();
        // Removed after both times are taken, so the files of one iteration do not pile up on disk
        // for the next.
        QDir(ours).removeRecursively();
        QDir(plainDir).removeRecursively();
    }
    const double n = double(st.iterations());
    // With 3 iterations and 6e9 ns in total, ours_ms is 2000; spread over 1000 units, that is 2 ms
    // per workbook.
    st.counters["workbooks"] = double(units.size());
    st.counters["ours_ms"] = double(oursNs) / n / 1e6;
    st.counters["baseline_ms"] = double(baseNs) / n / 1e6;
    st.counters["ratio"] = baseNs ? double(oursNs) / double(baseNs) : 0.0;
    st.counters["ms_per_workbook"] = double(oursNs) / n / 1e6 / double(units.size());
}

void BM_PrintForReportLargestForm(benchmark::State& st)
{
    Region& r = region();
    ProgramState& state = programState();
    WorkingModeGuard guard(state);
    state.mode = QStringLiteral("Input");
    state.dataTable = QStringLiteral("data");
    state.currentUnit = r.firstHospital;
    const QString unitName = currentUnitName(state);
    // Created once, so its construction is not part of the measured time.
    FormPrinter printer(state, r.largestFormId, r.largestForm, unitName);
    const QString formsDir = layout::formsDir(r.base, kYear);
    const QStringList mapping = readMappingFile(mappingFilePath(formsDir, r.largestForm));
    qint64 oursNs = 0, baseNs = 0, protectNs = 0;
    for (auto _ : st) {
        // The copy from the previous iteration is removed before the timer starts, so printing
        // begins without it; on the first run there may be nothing to remove.
        QFile::remove(printer.reportCopyPath());
        r.prompt.clear();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(printer.printForReport().path);
        oursNs += t.nsecsElapsed();
        // The floor: the template opened, every mapped cell given its figure, saved.
        t.restart();
        DocxDocument doc = DocxDocument::fromTemplate(printTemplatePath(formsDir, r.largestForm));
        for (const QString& line : mapping) {
            const MappingLine l = parseMappingLine(line).line;
            DocxTable table = doc.table(l.documentTable);
            const int ident =
                state.catalogues.tableIdByFormId(QString::number(r.largestFormId), l.tableNumber);
            const int fixrows =
                sql::scalar(state.mainDb(), "SELECT fixrows FROM tables WHERE ident = ?", {ident})
                    .toInt();
            QSqlQuery q = sql::exec(state.dataDb(),
                                    "SELECT \"column\", \"row\", data FROM data WHERE year = ? "
                                    "AND hospital = ? AND \"table\" = ?",
                                    {kYear, r.firstHospital, ident});
            while (q.next()) {
                // Turns stored positions into those the mapping uses, counted from 0 below the
                // fixed rows: with fixrows 3, stored row 5 becomes 1, and stored column 3 becomes
                // graph 2.
                const int row = q.value(1).toInt() - fixrows - 1;
                const int graph = q.value(0).toInt() - 1;
                // Both ends of the mapped ranges are inclusive; figures outside them are left out
                // of the document.
                if (row >= l.firstRow && row <= l.lastRow && graph >= l.firstGraph
                    && graph <= l.lastGraph)
                    table.setCellText(l.documentRowOf(row), l.documentColumnOf(graph),
                                      formatGeneral(q.value(2).toDouble()));
            }
        }
        doc.saveAs(r.dir.filePath("plain.docx"));
        baseNs += t.nsecsElapsed();
        // The share of the copy's protection: the password hash is iterated 100000 times.
        t.restart();
        // Measured on a blank document, so the share also includes creating that document, but not
        // saving it.
        DocxDocument::createBlank().protectReadOnly(QStringLiteral("abcdefghijk"));
        protectNs += t.nsecsElapsed();
    }
    const double n = double(st.iterations());
    // The baseline does the copy's work including its protection; without it as well.
    st.counters["ours_ms"] = double(oursNs) / n / 1e6;
    // With 40 ms for filling and 10 ms for protection the baseline is 50 ms; if ours takes 100 ms,
    // ratio is 2 and ratio_unprotected is 2.5.
    st.counters["baseline_ms"] = double(baseNs + protectNs) / n / 1e6;
    st.counters["ratio"] =
        baseNs + protectNs ? double(oursNs) / double(baseNs + protectNs) : 0.0;
    st.counters["baseline_unprotected_ms"] = double(baseNs) / n / 1e6;
    st.counters["ratio_unprotected"] = baseNs ? double(oursNs) / double(baseNs) : 0.0;
    st.counters["protection_ms"] = double(protectNs) / n / 1e6;
}

} // namespace

// The count is fixed at 3 instead of being chosen by the library. The library's own time column
// spans the whole loop body, both exports and the folder handling, so the counters are the figures
// to compare.
BENCHMARK(BM_FormOfIncludedWorkbooks)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintForReportLargestForm)->Unit(benchmark::kMillisecond);
