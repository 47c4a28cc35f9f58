/*
 * Provides the common ground for the structure tests: a temporary configuration wired into the
 * global program state, helpers that insert a form or a fully populated table, and counters for
 * what remains of them. The free functions at the end build a small OpenDocument file with three
 * tables for the layout import, assembling its XML from cell strings and packing it as a zip.
 */
#include "structurefixture.h"

#include "office/zippackage.h"
#include "shell/programstate.h"
#include "storage/sql.h"

namespace kds::test {

void StructureFixture::SetUp()
{
    // The configuration has to exist before the state is pointed at it, and the catalogues come
    // last, since they are built from the database that main() gets through that state.
    const QString base = makeConfiguration(home, kYear);
    ProgramState& state = programState();
    state.workingYear = kYear;
    state.baseDir = base;
    state.configName = QStringLiteral("Тест");
    state.adminMode = false;
    state.prompt = &prompt;
    state.catalogues.rebuild(main());
}

void StructureFixture::TearDown()
{
    // The program state outlives the fixture, whose prompt is about to be destroyed, so the
    // pointer must not stay behind. The catalogues are emptied so that the next test does not meet
    // this one's entries.
    programState().prompt = nullptr;
    programState().catalogues.clear();
}

// Both handles are fetched from the program state on each call instead of being kept in the
// fixture.
QSqlDatabase StructureFixture::main() const { return programState().mainDb(); }
QSqlDatabase StructureFixture::data() const { return programState().dataDb(); }

int StructureFixture::addForm(const QString& name, bool net, int ind)
{
    return static_cast<int>(sql::lastId(
        sql::exec(main(), "INSERT INTO forms (formname, decipher, ind, net) VALUES (?, ?, ?, ?)",
                  {name, QStringLiteral("Сведения ") + name, ind, net ? 1 : 0})));
}

// Leaves exactly one row in tables, two in columns and in rows, one title, one cell rule and one
// figure each in data and repdata. Tests compare against these counts, so a change here alters
// their expected values.
int StructureFixture::addTable(int formId, const QString& number, int scan)
{
    const int ident = static_cast<int>(sql::lastId(
        sql::exec(main(),
                  "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, fixrows, "
                  "floattype, scan) VALUES (?, ?, ?, 2, 2, 1, 1, 0, ?)",
                  {formId, number, QStringLiteral("Таблица ") + number, scan})));
    sql::exec(main(), "INSERT INTO columns VALUES (?, 1, 100), (?, 2, 60)", {ident, ident});
    sql::exec(main(), "INSERT INTO rows VALUES (?, 1, 20), (?, 2, 20)", {ident, ident});
    sql::exec(main(),
              "INSERT INTO titles VALUES (?, 2, 1, 2, 1, 2, 1, 'Arial', 10, 0, 0, 'CC00', 'Всего')",
              {ident});
    sql::exec(main(),
              "INSERT INTO conditions (tid, \"row\", \"column\", formula) VALUES (?, 2, 2, "
              "'СТР1')",
              {ident});
    // Figures go to the year database: hospital 7, value 5, column 3, row 3. A table name cannot
    // be a bound parameter, so it is put into the text, while the year and ident are bound.
    for (const char* figures : {"data", "repdata"})
        sql::exec(data(),
                  QStringLiteral("INSERT INTO %1 (hospital, data, year, \"table\", \"column\", "
                                 "\"row\") VALUES (7, 5, ?, ?, 3, 3)")
                      .arg(QLatin1String(figures)),
                  {kYear, ident});
    return ident;
}

int StructureFixture::count(const QSqlDatabase& db, const QString& table, int ident) const
{
    // The column that holds the table's ident has a different name in conditions and in tables
    // than elsewhere. The word table itself is quoted because it is an SQL keyword.
    const QString key = table == QLatin1String("conditions") ? QStringLiteral("tid")
                        : table == QLatin1String("tables")   ? QStringLiteral("ident")
                                                             : QStringLiteral("\"table\"");
    return sql::scalar(db, QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, key),
                       {ident})
        .toInt();
}

int StructureFixture::formCount(int formId) const
{
    return sql::scalar(main(), "SELECT count(*) FROM forms WHERE id = ?", {formId}).toInt();
}

namespace {

// One table cell. A vertical bar in the text starts a new paragraph, so сельских|районов gives
// two; an empty text gives a cell without paragraphs. The text goes into the XML as it is, so
// callers pass plain text without markup characters.
QString cell(const QString& text, int columns = 1, int rows = 1)
{
    QString spans;
    if (columns > 1)
        spans += QStringLiteral(" table:number-columns-spanned=\"%1\"").arg(columns);
    if (rows > 1)
        spans += QStringLiteral(" table:number-rows-spanned=\"%1\"").arg(rows);
    QString paragraphs;
    for (const QString& p : text.split(u'|', Qt::SkipEmptyParts))
        paragraphs += QStringLiteral("<text:p>%1</text:p>").arg(p);
    // Both values are given to one arg() call, so a percent sign in the text is not taken for a
    // place marker.
    return QStringLiteral("<table:table-cell office:value-type=\"string\"%1>%2</table:table-cell>")
        .arg(spans, paragraphs);
}

// OpenDocument wants a placeholder for each grid position hidden under a spanned cell, to the
// right of it or below. Without them the following cells would move to wrong columns.
QString covered(int n = 1) { return QStringLiteral("<table:covered-table-cell/>").repeated(n); }

// Each string in rows is the finished XML of one row, whose cells and placeholders must add up to
// columns. The empty paragraph at the end keeps neighbouring tables apart.
QString table(const QString& name, int columns, const QStringList& rows)
{
    QString xml = QStringLiteral("<table:table table:name=\"%1\"><table:table-column "
                                 "table:number-columns-repeated=\"%2\"/>")
                      .arg(name)
                      .arg(columns);
    for (const QString& r : rows)
        xml += QStringLiteral("<table:table-row>") + r + QStringLiteral("</table:table-row>");
    return xml + QStringLiteral("</table:table><text:p/>");
}

} // namespace

void writeFormOdt(const QString& path)
{
    // Five rows by five columns, with a header four rows deep. In the first row two cells, one
    // spanning three columns and two placeholders make 1 + 1 + 1 + 2 = 5. Below, covered(2) stands
    // for the first two cells, which span all four header rows.
    const QString first = table(
        QStringLiteral("Штаты"), 5,
        {cell(QStringLiteral("Наименование: показателя"), 1, 4)
             + cell(QStringLiteral("№ строки"), 1, 4) + cell(QStringLiteral("Число коек"), 3)
             + covered(2),
         covered(2) + cell(QStringLiteral("всего"), 1, 2) + cell(QStringLiteral("в том числе"), 2)
             + covered(),
         covered(3) + cell(QStringLiteral("городских")) + cell(QStringLiteral("сельских|районов")),
         covered(2) + cell(QStringLiteral("3")) + cell(QStringLiteral("4"))
             + cell(QStringLiteral("5")),
         cell(QStringLiteral("Всего коек")) + cell(QStringLiteral("01")) + cell({}) + cell({})
             + cell({})});
    // Also five rows, so it can be joined to the first. Its two leading columns repeat the first
    // table's row name and number. The row made only of placeholders lies wholly under cells that
    // span down from above.
    const QString second = table(
        QStringLiteral("Продолжение"), 4,
        {cell(QStringLiteral("Наименование"), 1, 4) + cell(QStringLiteral("№ строки"), 1, 4)
             + cell(QStringLiteral("Из них"), 2) + covered(),
         covered(2) + cell(QStringLiteral("детских"), 1, 2)
             + cell(QStringLiteral("взрослых"), 1, 2),
         covered(4), covered(2) + cell(QStringLiteral("6")) + cell(QStringLiteral("7")),
         cell(QStringLiteral("Всего коек")) + cell(QStringLiteral("01")) + cell({}) + cell({})});
    // Three rows only, so joining it to the five-row first table has to be refused.
    const QString third =
        table(QStringLiteral("Короткая"), 2,
              {cell(QStringLiteral("Показатель"), 1, 3) + cell(QStringLiteral("b")),
               covered() + cell(QStringLiteral("c")), covered() + cell(QStringLiteral("d"))});
    const QString content =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<office:document-content "
            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
            "<office:body><office:text><text:p>Форма</text:p>")
        + first + second + third
        + QStringLiteral("</office:text></office:body></office:document-content>");
    // Declares the two entries a reader needs, the document itself and content.xml; the file
    // carries no styles.
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    // The mimetype entry is set first, since OpenDocument packages are expected to begin with it.
    ZipPackage package;
    package.setEntry(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text");
    package.setEntry(QStringLiteral("META-INF/manifest.xml"), manifest);
    package.setEntry(QStringLiteral("content.xml"), content.toUtf8());
    package.save(path);
}

} // namespace kds::test
