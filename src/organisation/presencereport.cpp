/*
 * Turns row counts per table into text lines that say how full each table of a form is. The counts
 * come either from one grouped query over the stored rows of a year or from exchange files, and
 * both routes end in formLines, which matches table idents with catalogue entries, works out
 * percentages and hands the pieces on for wrapping. No state is shared, so the caller fetches the
 * database counts first and passes them in.
 */
#include "organisation/presencereport.h"

#include "organisation/exchangeline.h"
#include "organisation/exchangereader.h"
#include "shell/catalogues.h"
#include "storage/sql.h"

#include <QLocale>
#include <cmath>

namespace kds::presence {

QHash<int, QMap<int, int>> countRowsPerUnit(const QSqlDatabase& data, int year)
{
    QSqlQuery q = sql::exec(data,
                            QStringLiteral("SELECT hospital, \"table\", COUNT(*) FROM data "
                                           "WHERE year = ? GROUP BY hospital, \"table\""),
                            {year});
    QHash<int, QMap<int, int>> counts;
    while (sql::next(q))
        counts[q.value(0).toInt()][q.value(1).toInt()] = q.value(2).toInt();
    return counts;
}

int fillPercentage(int count, int colcount, int rowcount, int fixcols, int fixrows)
{
    // With 10 columns, 22 rows and 2 fixed of each, the area is 8 × 20 = 160, so a count of 40
    // gives 25. The product is taken in double, which keeps large tables from overflowing int.
    const double area = double(colcount - fixcols) * double(rowcount - fixrows);
    if (area <= 0)
        return 0;
    return static_cast<int>(std::nearbyint(100.0 * count / area)); // default mode: half to even
}

namespace {

// The table number of a catalogue entry "<FORMNAME>*Т<tablen> - <name>".
QString tableNumberOf(const QString& entry, qsizetype keyLength)
{
    // The search starts behind the key, so a " - " within the form name is not taken for the
    // separator. Without a separator the length -1 makes mid return the whole rest.
    const qsizetype dash = entry.indexOf(QStringLiteral(" - "), keyLength);
    return entry.mid(keyLength, dash < 0 ? -1 : dash - keyLength);
}

void addFormLines(const QString& formName, const QStringList& pieces, QStringList& out)
{
    const QString start = formName + u'\t';
    QString line = start;
    // Each piece ends in ", ", and chopping two characters drops the last separator of the line.
    auto flush = [&] { out.append(line.chopped(2)); };
    for (const QString& piece : pieces) {
        // The first condition keeps a piece that is too long by itself from leaving a line with
        // nothing but the form name; such a piece is written whole.
        if (line.size() > start.size() && line.size() + piece.size() > kMaxLineLength) {
            flush();
            line = start;
        }
        line += piece;
    }
    if (line.size() > start.size())
        flush();
}

} // namespace

QStringList formLines(const Catalogues& c, const QMap<int, int>& countsPerIdent)
{
    QStringList out;
    if (countsPerIdent.isEmpty())
        return out;
    for (int formId : c.formIds) {
        const QString formName = c.formNameOfId(formId).toUpper();
        const QString key = Catalogues::tableKey(formName, QString());
        QStringList pieces;
        for (qsizetype i = 0; i < c.tables.size(); ++i) {
            if (!c.tables[i].startsWith(key, Qt::CaseInsensitive))
                continue;
            const auto& m = c.tableMatrix[i];
            const int count = countsPerIdent.value(m[Catalogues::Ident], 0);
            // A form whose tables are all skipped here ends up without pieces and gets no line.
            if (count == 0)
                continue;
            const int pct = fillPercentage(count, m[Catalogues::ColCount], m[Catalogues::RowCount],
                                           m[Catalogues::FixCols], m[Catalogues::FixRows]);
            pieces.append(tableNumberOf(c.tables[i], key.size()) + QStringLiteral(" - ")
                          + QString::number(pct) + QStringLiteral("%, "));
        }
        addFormLines(formName, pieces, out);
    }
    return out;
}

namespace {

void addNode(const Catalogues& c, const AdmTreeNode& node, const QHash<int, QMap<int, int>>& counts,
             QStringList& out)
{
    out.append(node.row.unit);
    if (node.isLeaf()) {
        // An institution missing from the hash yields an empty map, so only its name is listed.
        out.append(formLines(c, counts.value(node.row.id)));
        return;
    }
    for (const AdmTreeNode& child : node.children)
        addNode(c, child, counts, out);
}

} // namespace

QStringList reportFromDatabase(const Catalogues& c, const AdmTreeNode& node,
                               const QHash<int, QMap<int, int>>& counts)
{
    QStringList out;
    addNode(c, node, counts, out);
    return out;
}

QStringList reportFromFiles(const exchange::ExchangeContext& ctx, const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths) {
        const QMap<int, int> counts = exchange::countLinesPerTable(ctx, path);
        out.append(exchange::institutionNameFromFile(path));
        out.append(formLines(ctx.catalogues, counts));
    }
    return out;
}

QString reportLabel(const QString& mainCaption, const QDateTime& when)
{
    // Only the first separator cuts: "A - B - C" becomes "B - C" plus the time.
    const qsizetype dash = mainCaption.indexOf(QStringLiteral(" - "));
    const QString tail = dash < 0 ? mainCaption : mainCaption.mid(dash + 3);
    return tail + QStringLiteral(" - ")
           + QLocale::c().toString(when, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace kds::presence
