/*
 * Adds or removes one data row or column of a table by rewriting its structure records in SQL.
 * Rows and columns share the same statements: namesOf supplies the mirrored column names and
 * Counts the mirrored numbers for the chosen kind of line. Two coordinate systems meet here:
 * titles and sizes use one-based layout lines that count the title lines first, while `conditions`
 * uses zero-based data lines. An edit runs inside one Transaction committed as its last step, so
 * an exception from an index or overlap check leaves it uncommitted. refreshTableCounts is a
 * separate step that copies the stored count into the catalogues after the edit.
 */
#include "table/tablestructureedit.h"

#include "common/kdserror.h"
#include "shell/catalogues.h"
#include "storage/sql.h"

#include <QSqlQuery>
#include <algorithm>

namespace kds {

namespace {

// The column names of one kind of line; every statement below is put together from these
// fixed names only, never from outside text.
struct LineNames {
    QString count;      // of `tables`
    QString fixed;      // title lines of this kind
    QString crossFixed; // title lines of the other kind
    // The SQL quotes are part of the value, because `column` is a keyword; the statements insert
    // the name as it stands.
    QString along;      // the title cell's own coordinate of this kind
    QString start;      // its span along this kind
    QString end;
    QString crossStart; // its span along the other kind
    QString crossEnd;
    QString sizes; // `rows` or `columns`
    QString size;  // `height` or `width`
    int defaultSize = 0;
};

// The two sets mirror each other: what is "along" for a row is "cross" for a column, so swapping
// the set turns a row edit into a column edit. Both are static, so the returned reference stays
// valid for the whole run.
const LineNames& namesOf(TableLine line)
{
    static const LineNames rows{QStringLiteral("rowcount"),
                                QStringLiteral("fixrows"),
                                QStringLiteral("fixcols"),
                                QStringLiteral("\"row\""),
                                QStringLiteral("union_sr"),
                                QStringLiteral("union_er"),
                                QStringLiteral("union_sc"),
                                QStringLiteral("union_ec"),
                                QStringLiteral("rows"),
                                QStringLiteral("height"),
                                kNewRowHeight};
    static const LineNames columns{QStringLiteral("colcount"),
                                   QStringLiteral("fixcols"),
                                   QStringLiteral("fixrows"),
                                   QStringLiteral("\"column\""),
                                   QStringLiteral("union_sc"),
                                   QStringLiteral("union_ec"),
                                   QStringLiteral("union_sr"),
                                   QStringLiteral("union_er"),
                                   QStringLiteral("columns"),
                                   QStringLiteral("width"),
                                   kNewColumnWidth};
    return line == TableLine::Row ? rows : columns;
}

struct Counts {
    int colcount = 0;
    int rowcount = 0;
    int fixcols = 0;
    int fixrows = 0;
    int count(TableLine line) const { return line == TableLine::Row ? rowcount : colcount; }
    int fixed(TableLine line) const { return line == TableLine::Row ? fixrows : fixcols; }
    // This is also the number of title cells a new line needs: with fixcols = 2 a new row gets two
    // of them, one per title column.
    int crossFixed(TableLine line) const { return line == TableLine::Row ? fixcols : fixrows; }
};

Counts readCounts(const QSqlDatabase& main, int tableId)
{
    QSqlQuery q = sql::exec(
        main,
        QStringLiteral("SELECT colcount, rowcount, fixcols, fixrows FROM tables WHERE ident = ?"),
        {tableId});
    // A missing table has to stop the edit here, since zero counts would pass for a real, empty
    // table.
    if (!sql::next(q))
        throw KdsError(QStringLiteral("Таблица не определена!"));
    return {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt()};
}

// Accepts zero-based data indexes from 0 to count - fixed - 1. With 5 layout rows of which 2 are
// titles, 0 to 2 pass and 3 is refused; the message names the line counting from 1.
void checkIndex(const Counts& t, TableLine line, int index)
{
    if (index < 0 || index >= t.count(line) - t.fixed(line))
        throw KdsError(line == TableLine::Row
                           ? QStringLiteral("В таблице нет строки данных %1").arg(index + 1)
                           : QStringLiteral("В таблице нет графы данных %1").arg(index + 1));
}

// A title region: its span along the edited kind of line and across it.
struct Region {
    int start = 0;
    int end = 0;
    int crossStart = 0;
    int crossEnd = 0;
};

// `condition` must hold exactly two placeholders, and both receive layoutLine. Each title cell of
// a merged region carries the span of the whole region, so DISTINCT folds those cells into one
// Region; without it checkLine would see a region overlapping itself. The ordering by the cross
// span is what checkLine relies on.
QList<Region> regionsCrossing(const QSqlDatabase& main, int tableId, const LineNames& n,
                              const QString& condition, int layoutLine)
{
    QSqlQuery q = sql::exec(main,
                            QStringLiteral("SELECT DISTINCT %1, %2, %3, %4 FROM titles WHERE "
                                           "\"table\" = ? AND %5 ORDER BY %3, %4, %1, %2")
                                .arg(n.start, n.end, n.crossStart, n.crossEnd, condition),
                            {tableId, layoutLine, layoutLine});
    QList<Region> regions;
    while (sql::next(q))
        regions << Region{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                          q.value(3).toInt()};
    return regions;
}

void insertTitleCell(const QSqlDatabase& main, int tableId, TableLine line, int layoutLine,
                     int cross, const Region& span)
{
    // Turns the along/cross coordinates back into real columns and rows. For a row edit the along
    // span becomes union_sr to union_er and the cross span union_sc to union_ec; for a column edit
    // it is the other way round.
    const bool rows = line == TableLine::Row;
    const int column = rows ? cross : layoutLine;
    const int row = rows ? layoutLine : cross;
    const int sc = rows ? span.crossStart : span.start;
    const int ec = rows ? span.crossEnd : span.end;
    const int sr = rows ? span.start : span.crossStart;
    const int er = rows ? span.end : span.crossEnd;
    sql::exec(main,
              QStringLiteral("INSERT INTO titles (\"table\", \"column\", \"row\", union_sc, "
                             "union_sr, union_ec, union_er, fontname, fontsize, fontbold, "
                             "fontitalic, tchars, txt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                             "?, ?)"),
              {tableId, column, row, sc, sr, ec, er, QStringLiteral("Arial Cyr"), 10, 0, 0,
               QStringLiteral("CC00"), QStringLiteral(" ")});
}

// No title region may reach beyond the table.
void clampSpans(const QSqlDatabase& main, int tableId)
{
    // The counts are read afresh, so this must run after `tables` has been updated. Only span ends
    // are cut: with rowcount 4 a region ending on row 6 ends on row 4 afterwards.
    const Counts t = readCounts(main, tableId);
    sql::exec(main,
              QStringLiteral("UPDATE titles SET union_er = CASE WHEN union_er > ? THEN ? ELSE "
                             "union_er END, union_ec = CASE WHEN union_ec > ? THEN ? ELSE "
                             "union_ec END WHERE \"table\" = ? AND (union_er > ? OR "
                             "union_ec > ?)"),
              {t.rowcount, t.rowcount, t.colcount, t.colcount, tableId, t.rowcount, t.colcount});
}

// On one line no two title regions may cover the same layout cell; `regions` are the ones
// that cover the line, ordered by their start across it.
void checkLine(const QList<Region>& regions, TableLine line, int layoutLine)
{
    // Comparing neighbours is enough because the list is sorted by crossStart. Spans 1-2 and 3-3
    // pass, while 1-2 and 2-3 meet on cell 2 and throw.
    for (qsizetype i = 1; i < regions.size(); ++i)
        if (regions.at(i).crossStart <= regions.at(i - 1).crossEnd)
            throw KdsError(QStringLiteral("Заголовки таблицы перекрываются в %1 %2; структура "
                                          "таблицы не изменена")
                               .arg(line == TableLine::Row ? QStringLiteral("строке")
                                                           : QStringLiteral("столбце"))
                               .arg(layoutLine));
}

// After a deletion: spans within the table, and no overlap on the line now at the deleted
// one's place.
void checkSpansAfterDelete(const QSqlDatabase& main, int tableId, TableLine line, int layoutLine)
{
    clampSpans(main, tableId);
    // When the last line was deleted, nothing moved into its place and there is no line to check:
    // of 5 rows the fifth goes, the count is 4, and 5 > 4 returns.
    if (layoutLine > readCounts(main, tableId).count(line))
        return;
    const LineNames& n = namesOf(line);
    checkLine(regionsCrossing(main, tableId, n,
                              QStringLiteral("%1 <= ? AND %2 >= ?").arg(n.start, n.end),
                              layoutLine),
              line, layoutLine);
}

} // namespace

QString lastLineMessage(TableLine line)
{
    return line == TableLine::Row ? QStringLiteral("Нельзя удалить последнюю строку данных")
                                  : QStringLiteral("Нельзя удалить последний столбец данных");
}

bool isLastDataLine(const QSqlDatabase& main, int tableId, TableLine line)
{
    const Counts t = readCounts(main, tableId);
    // The same test guards deleteDataLine. With 2 title rows and rowcount 3 it gives 3 >= 3, one
    // data row left; a table without data lines also counts as being at its last.
    return t.fixed(line) + 1 >= t.count(line);
}

void insertDataLine(const QSqlDatabase& main, int tableId, TableLine line, int index, bool after)
{
    const LineNames& n = namesOf(line);
    Transaction transaction(main);
    const Counts t = readCounts(main, tableId);
    checkIndex(t, line, index);
    // With 2 title rows, index 0 inserted before gives layout row 3, and inserted after gives row
    // 4. Inserting after the last data line gives count + 1, which appends.
    const int layoutLine = index + t.fixed(line) + 1 + (after ? 1 : 0);
    const int dataLine = index + (after ? 1 : 0);

    sql::exec(main, QStringLiteral("UPDATE tables SET %1 = %1 + 1 WHERE ident = ?").arg(n.count),
              {tableId});
    // The regions the new line falls inside, with their spans as they were before the shift.
    const QList<Region> crossing = regionsCrossing(
        main, tableId, n, QStringLiteral("%1 < ? AND %2 >= ?").arg(n.start, n.end), layoutLine);
    // The new line is covered by these regions, lengthened, and by single new cells beside
    // them: it overlaps only where they overlap already.
    checkLine(crossing, line, layoutLine);
    // `t` still holds the counts from before the edit, which suits `crossing`, whose spans were
    // also read before the shift. It notes whether one of these regions already reached outside
    // the table, since lengthening would carry that excess along.
    const bool beyond = std::any_of(crossing.begin(), crossing.end(), [&](const Region& r) {
        return r.end > t.count(line)
               || r.crossEnd > t.count(line == TableLine::Row ? TableLine::Column : TableLine::Row);
    });
    // The right-hand sides see the old values, so the three columns shift independently. For a new
    // row 4, a region 3-5 keeps its start and becomes 3-6, while a region 4-5 moves whole to 5-6.
    // Regions ending before the new line are left out by the WHERE clause. This runs before the
    // new cells are inserted, or they would be shifted too.
    sql::exec(main,
              QStringLiteral("UPDATE titles SET %1 = CASE WHEN %1 >= ? THEN %1 + 1 ELSE %1 END, "
                             "%2 = CASE WHEN %2 >= ? THEN %2 + 1 ELSE %2 END, %3 = CASE WHEN "
                             "%3 >= ? THEN %3 + 1 ELSE %3 END WHERE \"table\" = ? AND %3 >= ?")
                  .arg(n.along, n.start, n.end),
              {layoutLine, layoutLine, layoutLine, tableId, layoutLine});
    // One title cell is added per title line of the other kind, because the new line crosses each
    // of them. By default the cell spans only itself.
    for (int k = 1; k <= t.crossFixed(line); ++k) {
        Region span{layoutLine, layoutLine, k, k};
        for (const Region& r : crossing)
            if (r.crossStart <= k && k <= r.crossEnd) {
                // r was read before the shift, so its end is raised by one here to match what the
                // UPDATE stored for the region's other cells. The start lies before the new line
                // and did not move.
                span = Region{r.start, r.end + 1, r.crossStart, r.crossEnd};
                break;
            }
        insertTitleCell(main, tableId, line, layoutLine, k, span);
    }
    // The sizes from this line on move up first, which frees the number for the record inserted
    // next.
    sql::exec(main,
              QStringLiteral("UPDATE %1 SET %2 = %2 + 1 WHERE \"table\" = ? AND %2 >= ?")
                  .arg(n.sizes, n.along),
              {tableId, layoutLine});
    sql::exec(main,
              QStringLiteral("INSERT INTO %1 (\"table\", %2, %3) VALUES (?, ?, ?)")
                  .arg(n.sizes, n.along, n.size),
              {tableId, layoutLine, n.defaultSize});
    // Rules are addressed by data line, so the shift starts at dataLine and not at layoutLine.
    // With 2 title rows, a row inserted at layout row 4 moves the rules from data row 1 on.
    sql::exec(
        main,
        QStringLiteral("UPDATE conditions SET %1 = %1 + 1 WHERE tid = ? AND %1 >= ?").arg(n.along),
        {tableId, dataLine});
    // Skipped when the crossing regions lay within the table, so an ordinary insert does not touch
    // unrelated spans.
    if (beyond)
        clampSpans(main, tableId);
    transaction.commit();
}

void deleteDataLine(const QSqlDatabase& main, int tableId, TableLine line, int index)
{
    const LineNames& n = namesOf(line);
    Transaction transaction(main);
    const Counts t = readCounts(main, tableId);
    // Tested before the index, so on a table with one data line the caller gets the last-line
    // message even for a wrong index.
    if (t.fixed(line) + 1 >= t.count(line))
        throw KdsError(lastLineMessage(line));
    checkIndex(t, line, index);
    const int layoutLine = index + t.fixed(line) + 1;

    sql::exec(main,
              QStringLiteral("DELETE FROM titles WHERE \"table\" = ? AND %1 = ?").arg(n.along),
              {tableId, layoutLine});
    // A region that ended on the deleted line ends one line earlier, so it never reaches
    // past its own last line into the next one.
    sql::exec(main,
              QStringLiteral("UPDATE titles SET %1 = CASE WHEN %1 > ? THEN %1 - 1 ELSE %1 END, "
                             "%2 = CASE WHEN %2 > ? THEN %2 - 1 ELSE %2 END, %3 = CASE WHEN %3 > "
                             "? OR (%3 = ? AND %2 < ?) THEN %3 - 1 ELSE %3 END WHERE "
                             "\"table\" = ? AND %3 >= ?")
                  .arg(n.along, n.start, n.end),
              {layoutLine, layoutLine, layoutLine, layoutLine, layoutLine, tableId, layoutLine});
    // The deleted line's size must go before the later ones move down, or two records would share
    // one line number.
    sql::exec(main,
              QStringLiteral("DELETE FROM %1 WHERE \"table\" = ? AND %2 = ?").arg(n.sizes, n.along),
              {tableId, layoutLine});
    sql::exec(main,
              QStringLiteral("UPDATE %1 SET %2 = %2 - 1 WHERE \"table\" = ? AND %2 > ?")
                  .arg(n.sizes, n.along),
              {tableId, layoutLine});
    // The line's cell rules and its own line rule go with it; otherwise the line that moves
    // into its place would carry two line rules at one address.
    sql::exec(main, QStringLiteral("DELETE FROM conditions WHERE tid = ? AND %1 = ?").arg(n.along),
              {tableId, index});
    sql::exec(
        main,
        QStringLiteral("UPDATE conditions SET %1 = %1 - 1 WHERE tid = ? AND %1 > ?").arg(n.along),
        {tableId, index});
    // The count has to drop before checkSpansAfterDelete, which reads it again to clamp the spans
    // and to see whether a line now stands at the deleted place.
    sql::exec(main, QStringLiteral("UPDATE tables SET %1 = %1 - 1 WHERE ident = ?").arg(n.count),
              {tableId});
    checkSpansAfterDelete(main, tableId, line, layoutLine);
    transaction.commit();
}

// Counts distinct holders and not records, so a hospital with fifty figures in the table counts
// once. Stored zeros count too, as the query does not look at the value.
TableFigureHolders tableFigureHolders(const QSqlDatabase& data, int year, int tableId)
{
    auto holders = [&](const QString& figures) {
        return sql::scalar(data,
                           QStringLiteral("SELECT count(DISTINCT hospital) FROM %1 WHERE year = ? "
                                          "AND \"table\" = ?")
                               .arg(figures),
                           {year, tableId})
            .toInt();
    };
    return {holders(QStringLiteral("data")), holders(QStringLiteral("repdata"))};
}

QString figuresStayQuestion(const TableFigureHolders& holders, int year, TableLine line)
{
    const QString lines =
        line == TableLine::Row ? QStringLiteral("строками") : QStringLiteral("графами");
    // The chained arg calls fill the lowest marker left, so their order must follow %1 to %4.
    return QStringLiteral("В таблице есть данные за %1 год: учреждений - %2, сводных отчетов - "
                          "%3. Сохраненные цифры остаются в прежних ячейках хранения и после "
                          "изменения окажутся под другими %4. Продолжить?")
        .arg(year)
        .arg(holders.institutions)
        .arg(holders.reports)
        .arg(lines);
}

// Reads the counts from the database instead of adding or subtracting one, so it must run after
// the edit; run before it, the old count would be copied. Only the count of the edited kind is
// written.
void refreshTableCounts(Catalogues& catalogues, const QSqlDatabase& main, int tableId,
                        TableLine line)
{
    try {
        const Counts t = readCounts(main, tableId);
        const int index = catalogues.tableIndexOfIdent(tableId);
        if (index < 0)
            throw KdsError(QStringLiteral("таблица с кодом %1 не найдена").arg(tableId));
        auto& entry = catalogues.tableMatrix[index];
        if (line == TableLine::Row)
            entry[Catalogues::RowCount] = t.rowcount;
        else
            entry[Catalogues::ColCount] = t.colcount;
    } catch (const KdsError& e) {
        // The unknown-table error thrown above is caught here as well, so both failures reach the
        // caller with the same prefix.
        throw KdsError(QStringLiteral("Ошибка при обновлении кеша таблиц: ") + e.message());
    }
}

} // namespace kds
