/*
 * Produces a blank print template for each form in the structure database: a landscape document
 * with the form's tables, and a text file of the same name telling where the figures of each table
 * go. The layout is read back from the database, so the forms and their titles must already be
 * written. Each table passes from tablesOf through gridOf into the document, and its mapping line
 * is made in the same step, so the table number in the text file follows the order in the
 * document.
 */
#include "shell/demoprinttemplates.h"

#include "common/kdserror.h"
#include "common/safefilename.h"
#include "common/textfile.h"
#include "common/textutil.h"
#include "office/docxdocument.h"
#include "storage/sql.h"

#include <QDir>
#include <QMap>

namespace kds::demo {

namespace {

struct TemplateTable {
    int ident = 0;
    QString tablen;
    QString name;
    int colcount = 0;
    int rowcount = 0;
    int fixcols = 0;
    int fixrows = 0;
};

// The order of this query decides the order of the tables in the document and so their numbers in
// the mapping.
QList<TemplateTable> tablesOf(const QSqlDatabase& main, int formId)
{
    QSqlQuery q = sql::exec(main,
                            "SELECT ident, tablen, name, colcount, rowcount, fixcols, fixrows "
                            "FROM tables WHERE form = ? ORDER BY tablen",
                            {formId});
    QList<TemplateTable> tables;
    while (sql::next(q))
        tables << TemplateTable{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toInt(), q.value(4).toInt(),    q.value(5).toInt(),
                                q.value(6).toInt()};
    return tables;
}

// The row titles of the first title column, by layout row.
QMap<int, QString> rowTitles(const QSqlDatabase& main, const TemplateTable& t)
{
    // Titles at or above fixrows belong to the header and are left out. The column names are
    // quoted because they are SQL keywords.
    QSqlQuery q = sql::exec(main,
                            "SELECT \"row\", txt FROM titles WHERE \"table\" = ? AND "
                            "\"column\" = 1 AND \"row\" > ?",
                            {t.ident, t.fixrows});
    QMap<int, QString> titles;
    // Line breaks and repeated spaces inside a title collapse to single spaces. A row without a
    // title is simply absent from the map.
    while (sql::next(q))
        titles.insert(q.value(0).toInt(), storedToShown(q.value(1).toString()).simplified());
    return titles;
}

// Builds a heading row and one row per data row, all of the same width. With 2 fixed columns out
// of 8 the heading runs from "гр. 3" to "гр. 8", and the cells under it stay empty for the
// figures.
QList<QStringList> gridOf(const QSqlDatabase& main, const TemplateTable& t)
{
    QStringList heading{QStringLiteral("Наименование"), QStringLiteral("№ строки")};
    for (int g = t.fixcols + 1; g <= t.colcount; ++g)
        heading << QStringLiteral("гр. %1").arg(g);
    QList<QStringList> rows{heading};
    const QMap<int, QString> titles = rowTitles(main, t);
    // r is the printed row number and fixrows + r the layout row that keys the titles; with 3
    // fixed rows, row 1 takes the title of layout row 4. A missing title gives an empty cell.
    for (int r = 1; r <= t.rowcount - t.fixrows; ++r) {
        QStringList row{titles.value(t.fixrows + r), QString::number(r)};
        for (int g = t.fixcols + 1; g <= t.colcount; ++g)
            row << QString();
        rows << row;
    }
    return rows;
}

} // namespace

void writeDemoPrintTemplates(const QSqlDatabase& main, const QString& formsDir)
{
    if (!QDir().mkpath(formsDir))
        throw KdsError(QStringLiteral("Не удалось создать папку %1").arg(formsDir));
    QSqlQuery forms = sql::exec(main, "SELECT id, formname, decipher FROM forms ORDER BY ind, id");
    QList<std::tuple<int, QString, QString>> list;
    // The list is read to the end before the main loop starts further queries on the same
    // database.
    while (sql::next(forms))
        list.append({forms.value(0).toInt(), forms.value(1).toString(), forms.value(2).toString()});
    for (const auto& [id, name, decipher] : list) {
        DocxDocument doc = DocxDocument::createBlank();
        doc.setOrientation(1, PageOrientation::Landscape);
        doc.appendParagraph(QStringLiteral("Форма %1. %2").arg(name, decipher),
                            DocxAlignment::Center);
        QStringList mapping;
        int number = 0;
        for (const TemplateTable& t : tablesOf(main, id)) {
            // A table without data columns or data rows is skipped before the number is raised, so
            // numbers keep matching the tables really present in the document.
            if (t.colcount <= t.fixcols || t.rowcount <= t.fixrows)
                continue;
            doc.appendParagraph(QStringLiteral("Таблица %1. %2").arg(t.tablen, t.name));
            DocxTableLook look;
            look.fontSize = 8;
            doc.appendTable(gridOf(main, t), look);
            // As an example, table "1000" placed first, with 2 of 8 columns and 3 of 10 rows
            // fixed, gives 1,3,2,"1000",3,1,8,7: its figures run from graph 3, row 1 to graph 8,
            // row 7.
            ++number;
            // Figures go right of the two title columns and below the heading row.
            mapping << QStringLiteral("%1,3,2,\"%2\",%3,1,%4,%5")
                           .arg(number)
                           .arg(t.tablen)
                           .arg(t.fixcols + 1)
                           .arg(t.colcount)
                           .arg(t.rowcount - t.fixrows);
        }
        // Both files share this stem, which pairs a document with its mapping. A form whose tables
        // were all skipped still gets both, the mapping without lines.
        const QString stem = QDir(formsDir).filePath(safeFileName(name));
        doc.saveAs(stem + QStringLiteral(".docx"));
        textfile::writeLines(stem + QStringLiteral(".txt"), mapping);
    }
}

} // namespace kds::demo
