/*
 * Checks how a table of a document becomes a stored table layout: extractStructure reads the grid,
 * joins a second table if asked and reports corrections, and writeStructure replaces the layout in
 * the main database. The tests that read documents share files made once by LibreOffice and are
 * skipped without it. The others build their grids and texts in memory or write a small .docx
 * themselves, so they run anywhere. Grids are compared cell by cell and in order, with rows and
 * columns counted from 1 and the last ones included.
 */
#include "structurefixture.h"

#include "common/kdserror.h"
#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "office/zippackage.h"
#include "storage/sql.h"
#include "structure/tablestructureimport.h"

#include <QSqlQuery>
#include <QTemporaryDir>

using namespace kds;
using namespace kds::structure;

namespace {

// Stored titles hold this character with code 3 in place of a colon.
const QChar kColon(3);

} // namespace

namespace kds {
// It stands in the namespace of the cell type because GoogleTest finds PrintTo through the
// argument's namespace. A failed comparison then prints "Число коек" 1,3-1,5 instead of raw bytes.
void PrintTo(const DocxGridCell& c, std::ostream* os)
{
    *os << '"' << c.text.toStdString() << "\" " << c.row << ',' << c.column << '-' << c.lastRow
        << ',' << c.lastColumn;
}
} // namespace kds

namespace {

// The documents LibreOffice makes from the hand-written .odt, made once: starting the program
// costs seconds.
class DocumentTables : public test::StructureFixture {
protected:
    static void SetUpTestSuite()
    {
        if (!OfficeConverter().isAvailable())
            return;
        // Set only when the converter is available, so a null pointer later tells SetUp to skip.
        s_dir = new QTemporaryDir;
        s_odt = s_dir->filePath(QStringLiteral("form.odt"));
        test::writeFormOdt(s_odt);
        s_doc = OfficeConverter().convert(s_odt, QStringLiteral("doc"), s_dir->path());
        // What LibreOffice writes as .docx from its own .doc, read without another conversion.
        const QString again = s_dir->filePath(QStringLiteral("docx"));
        s_docx = OfficeConverter().convert(s_doc, QStringLiteral("docx"), again);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_dir)
            GTEST_SKIP() << "LibreOffice is not installed";
        StructureFixture::SetUp();
        form = addForm(QStringLiteral("Ф30"));
        ident = addTable(form, QStringLiteral("(1000)"));
    }
    // The values go in by position, and the ident stands before the form: both are int, so
    // swapping them would still compile. A join of 0 means no second table. The last two are the 2
    // fixed columns and 4 fixed rows of the written form.
    StructureImportRequest request(const QString& file, int docTable = 1, int join = 0) const
    {
        return {file, ident, form, docTable, join, 2, 4};
    }
    // Reads the titles in reading order, one string a title. "3|1|3|1|5|1|Arial|10|CC00|Число
    // коек" is a title at column 3, row 1 that covers columns 3 to 5 of row 1.
    QStringList storedTitles() const
    {
        QStringList titles;
        QSqlQuery q =
            sql::exec(main(),
                      "SELECT \"column\", \"row\", union_sc, union_sr, union_ec, union_er, "
                      "fontname, fontsize, tchars, txt FROM titles WHERE \"table\" = ? "
                      "ORDER BY \"row\", \"column\"",
                      {ident});
        while (q.next()) {
            QStringList fields;
            // The bound is the number of selected columns and has to change with the query.
            for (int i = 0; i < 10; ++i)
                fields << q.value(i).toString();
            titles << fields.join(u'|');
        }
        return titles;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_odt, s_doc, s_docx;
    int form = 0, ident = 0;
};

// Each cell is its text, row, column, last row and last column. A merged area appears once, at its
// top left cell: "в том числе" at 2,4 reaches 2,5, so there is no entry for 2,5. Empty data cells
// are entries too. The order is by row, then by column.
const QList<DocxGridCell> kFirstTable = {
    {QStringLiteral("Наименование") + kColon + QStringLiteral(" показателя"), 1, 1, 4, 1},
    {QStringLiteral("№ строки"), 1, 2, 4, 2},
    {QStringLiteral("Число коек"), 1, 3, 1, 5},
    {QStringLiteral("всего"), 2, 3, 3, 3},
    {QStringLiteral("в том числе"), 2, 4, 2, 5},
    {QStringLiteral("городских"), 3, 4, 3, 4},
    {QStringLiteral("сельских\r\nрайонов"), 3, 5, 3, 5},
    {QStringLiteral("3"), 4, 3, 4, 3},
    {QStringLiteral("4"), 4, 4, 4, 4},
    {QStringLiteral("5"), 4, 5, 4, 5},
    {QStringLiteral("Всего коек"), 5, 1, 5, 1},
    {QStringLiteral("01"), 5, 2, 5, 2},
    {QString(), 5, 3, 5, 3},
    {QString(), 5, 4, 5, 4},
    {QString(), 5, 5, 5, 5},
};

TEST_F(DocumentTables, MergedAreasOfAWordProcessorsDocumentBecomeTheGrid)
{
    // The same table must give the same grid from all three formats, although the merged areas
    // reach the program by different routes.
    for (const QString& file : {s_doc, s_odt, s_docx}) {
        SCOPED_TRACE(file.toStdString());
        const ImportedStructure s = extractStructure(request(file));
        EXPECT_EQ(s.grid.rowCount, 5);
        EXPECT_EQ(s.grid.columnCount, 5);
        EXPECT_EQ(s.grid.cells, kFirstTable);
        EXPECT_TRUE(s.corrections.isEmpty()) << s.corrections.join('\n').toStdString();
        // Table 3 guards the edge where a merged area ends with the table and no further row
        // closes it.
        const ImportedStructure third = extractStructure(request(file, 3));
        EXPECT_EQ(third.grid.rowCount, 3);
        EXPECT_EQ(third.grid.cells.first(),
                  (DocxGridCell{QStringLiteral("Показатель"), 1, 1, 3, 1}))
            << "merged down to the last row";
    }
}

TEST_F(DocumentTables, AStoredLayoutReplacesTheOldOneWithTheTitlesOfTheGrid)
{
    const ImportedStructure s = extractStructure(request(s_docx));
    writeStructure(main(), request(s_docx), s.grid);
    QSqlQuery t = sql::exec(
        main(), "SELECT colcount, rowcount, fixcols, fixrows FROM tables WHERE ident = ?", {ident});
    ASSERT_TRUE(t.next());
    EXPECT_EQ((QList<int>{t.value(0).toInt(), t.value(1).toInt(), t.value(2).toInt(),
                          t.value(3).toInt()}),
              (QList<int>{5, 5, 2, 4}));
    // The order of group_concat is not fixed without an ORDER BY, which does no harm here because
    // the five values are equal. The cast drops the fraction, so the text does not depend on how
    // the number is stored.
    EXPECT_EQ(
        sql::scalar(main(),
                    "SELECT group_concat(CAST(width AS INTEGER)) FROM columns WHERE \"table\" = ?",
                    {ident})
            .toString(),
        "100,100,100,100,100");
    EXPECT_EQ(
        sql::scalar(main(),
                    "SELECT group_concat(CAST(height AS INTEGER)) FROM rows WHERE \"table\" = ?",
                    {ident})
            .toString(),
        "20,20,20,20,20");
    const QString colon = QString(kColon);
    // 12 titles come from 15 cells, as the three empty data cells get none. Only the top left
    // title has font size 9, and only column 1 has TL00. The line break inside a title is kept as
    // "\r\n".
    EXPECT_EQ(
        storedTitles(),
        (QStringList{"1|1|1|1|1|4|Arial|9|TL00|Наименование" + colon + " показателя",
                     "2|1|2|1|2|4|Arial|10|CC00|№ строки", "3|1|3|1|5|1|Arial|10|CC00|Число коек",
                     "3|2|3|2|3|3|Arial|10|CC00|всего", "4|2|4|2|5|2|Arial|10|CC00|в том числе",
                     "4|3|4|3|4|3|Arial|10|CC00|городских",
                     "5|3|5|3|5|3|Arial|10|CC00|сельских\r\nрайонов", "3|4|3|4|3|4|Arial|10|CC00|3",
                     "4|4|4|4|4|4|Arial|10|CC00|4", "5|4|5|4|5|4|Arial|10|CC00|5",
                     "1|5|1|5|1|5|Arial|10|TL00|Всего коек", "2|5|2|5|2|5|Arial|10|CC00|01"}));
    EXPECT_EQ(count(main(), QStringLiteral("conditions"), ident), 1) << "cell rules stay";
    EXPECT_EQ(count(data(), QStringLiteral("data"), ident), 1) << "figures stay";
}

// Table 2 repeats the 2 fixed columns of table 1, so they are left out and its third column
// becomes 5 + 1 = 6.
TEST_F(DocumentTables, ASecondTableOfTheSameRowsJoinsAfterTheFixedColumns)
{
    const ImportedStructure s = extractStructure(request(s_docx, 1, 2));
    EXPECT_TRUE(s.joinMessage.isEmpty());
    EXPECT_EQ(s.grid.rowCount, 5);
    EXPECT_EQ(s.grid.columnCount, 7);
    QList<DocxGridCell> expected = kFirstTable;
    // The indexes are positions in the list as it already stands, so the inserts have to run in
    // ascending order: "Из них" at 3 pushes the later cells on by one before the next two go in at
    // 6 and 7.
    expected.insert(3, {QStringLiteral("Из них"), 1, 6, 1, 7});
    expected.insert(6, {QStringLiteral("детских"), 2, 6, 3, 6});
    expected.insert(7, {QStringLiteral("взрослых"), 2, 7, 3, 7});
    expected.insert(13, {QStringLiteral("6"), 4, 6, 4, 6});
    expected.insert(14, {QStringLiteral("7"), 4, 7, 4, 7});
    expected << DocxGridCell{QString(), 5, 6, 5, 6} << DocxGridCell{QString(), 5, 7, 5, 7};
    EXPECT_EQ(s.grid.cells, expected);

    // Table 3 has 3 rows against 5, so it can't be joined. This is no exception: the first table
    // comes back alone and joinMessage says why.
    const ImportedStructure refused = extractStructure(request(s_docx, 1, 3));
    EXPECT_EQ(refused.joinMessage,
              "Вторая таблица не импортирована, тк в таблицах разное количество строк");
    EXPECT_EQ(refused.grid.columnCount, 5);
    EXPECT_EQ(refused.grid.cells, kFirstTable);
}

// A missing file, a missing table and a missing table to join all throw, unlike a second table
// with another number of rows, which is only reported.
TEST_F(DocumentTables, FailuresNameTheirCause)
{
    const struct {
        StructureImportRequest request;
        QString message;
    } cases[] = {
        {request(home.path("missing.doc")),
         "Ошибка при извлечении структуры таблицы: Файл не найден: " + home.path("missing.doc")},
        {request(s_docx, 4), "Ошибка при извлечении структуры таблицы: В документе нет таблицы с "
                             "номером 4"},
        {request(s_docx, 1, 9), "Ошибка при извлечении структуры таблицы: В документе нет "
                                "таблицы с номером 9"},
    };
    for (const auto& c : cases) {
        try {
            extractStructure(c.request);
            // Reached only if nothing was thrown; without it a call that succeeds would pass
            // unnoticed.
            ADD_FAILURE() << "no failure for " << c.message.toStdString();
        } catch (const KdsError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// These tests write to the database without a document, so they need no LibreOffice.
class StructureWrite : public test::StructureFixture {};

TEST_F(StructureWrite, AFailingStatementKeepsTheOldLayout)
{
    const int form = addForm(QStringLiteral("Ф30"));
    const int ident = addTable(form, QStringLiteral("(1000)"));
    // RAISE(ABORT) undoes only the failing insert and leaves earlier statements of the transaction
    // in place. The old layout can therefore survive only if writeStructure rolls back all it did
    // before the first title.
    sql::exec(main(), "CREATE TRIGGER refuse BEFORE INSERT ON titles BEGIN "
                      "SELECT RAISE(ABORT, 'отказ'); END");
    DocxTableGrid grid;
    grid.rowCount = 3;
    grid.columnCount = 4;
    // One title over the whole grid of 3 by 4 is enough to fire the trigger.
    grid.cells = {{QStringLiteral("Всего"), 1, 1, 3, 4}};
    EXPECT_THROW(writeStructure(main(), {"x.docx", ident, form, 1, 0, 1, 1}, grid), KdsError);
    EXPECT_EQ(sql::scalar(main(), "SELECT colcount FROM tables WHERE ident = ?", {ident}).toInt(),
              2);
    // The counts are those addTable made: one title, two rows and two columns. The first letter
    // 't' picks out "titles".
    for (const char* t : {"rows", "columns", "titles"})
        EXPECT_EQ(count(main(), QString::fromLatin1(t), ident), t[0] == 't' ? 1 : 2) << t;
}

// Both forms have a table "(1000)", so the number can't tell them apart and the ident has to be
// checked against the form. A table of another form and an ident that exists nowhere get different
// messages.
TEST_F(StructureWrite, TheTableMustBeOneOfTheChosenForm)
{
    const int form = addForm(QStringLiteral("Ф30"));
    const int other = addForm(QStringLiteral("Ф31"));
    const int mine = addTable(form, QStringLiteral("(1000)"));
    const int theirs = addTable(other, QStringLiteral("(1000)"));
    EXPECT_EQ(findTargetTable(main(), mine, form).number, "(1000)");
    EXPECT_EQ(findTargetTable(main(), mine, form).formName, "Ф30");
    for (const auto& [ident, message] :
         {std::pair{theirs, QStringLiteral("Таблица %1 не найдена в форме Ф30!").arg(theirs)},
          std::pair{999, QStringLiteral("Таблица 999 не найдена!")}}) {
        try {
            findTargetTable(main(), ident, form);
            ADD_FAILURE() << ident;
        } catch (const KdsError& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

TEST(StoredCellText, ParagraphsAreJoinedByALineBreakAndColonsStoredAsCode3)
{
    // '\r' separates paragraphs. Each is trimmed, empty ones are dropped and a closing \x07 is
    // removed, so "a\r\r b \x07" becomes "a\r\nb" and a cell with only marks becomes empty.
    const std::pair<QString, QString> cases[] = {
        {"Всего", "Всего"},
        {"  в том числе\rдетей ", "в том числе\r\nдетей"},
        {"a\r\r b \x07", "a\r\nb"},
        {"Итого: всего", "Итого" + QString(kColon) + " всего"},
        {"\r\x07", ""},
    };
    for (const auto& [paragraphs, stored] : cases)
        EXPECT_EQ(storedCellText(paragraphs), stored) << paragraphs.toStdString();
}

// One grid before and after clipping. The clipped list has to match in order too, and notes has
// one entry for each cell that was shortened or dropped.
struct ClipCase {
    const char* name;
    int rows, columns;
    QList<DocxGridCell> cells;
    QList<DocxGridCell> clipped;
    QStringList notes; // a piece of each note, in order
};

class ClipAreas : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipAreas, NoTitleCoversAnotherOrLeavesTheGrid)
{
    const ClipCase& c = GetParam();
    // clipAreas changes the grid it is given, so it works on a copy made from the constant
    // parameter.
    DocxTableGrid grid{c.rows, c.columns, c.cells};
    const QStringList notes = clipAreas(grid);
    EXPECT_EQ(grid.cells, c.clipped);
    // ASSERT stops here on a different count, because the loop indexes both lists by the same
    // number.
    ASSERT_EQ(notes.size(), c.notes.size()) << notes.join('\n').toStdString();
    for (int i = 0; i < notes.size(); ++i)
        EXPECT_TRUE(notes[i].contains(c.notes[i])) << notes[i].toStdString();
}

// An area past an edge is cut back: columns 2-5 of a 3-column grid become 2-3. A cell that starts
// outside the grid or inside an earlier area is dropped. An area that runs into an earlier one is
// shortened: "c" over columns 1-3 of row 2 keeps column 1 because "b" holds 2-3. Earlier means
// reading order, not list order: in the last case "c" starts in row 1 and wins over "b" from row
// 2, though "b" is listed first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipAreas,
    ::testing::Values(
        ClipCase{"Regular",
                 2,
                 3,
                 {{"a", 1, 1, 2, 1}, {"b", 1, 2, 1, 3}, {"c", 2, 2, 2, 3}},
                 {{"a", 1, 1, 2, 1}, {"b", 1, 2, 1, 3}, {"c", 2, 2, 2, 3}},
                 {}},
        ClipCase{"BeyondTheRightEdge",
                 2,
                 3,
                 {{"a", 1, 2, 1, 5}},
                 {{"a", 1, 2, 1, 3}},
                 {"Ячейка \"a\" (строка 1, столбец 2) выходит за край таблицы (строки 1-1, "
                  "столбцы 2-5): объединение сокращено до: строки 1-1, столбцы 2-3"}},
        ClipCase{"BelowTheLastRow",
                 2,
                 3,
                 {{"a", 1, 1, 4, 1}},
                 {{"a", 1, 1, 2, 1}},
                 {"выходит за край таблицы"}},
        ClipCase{"StartOutside",
                 2,
                 3,
                 {{"a", 3, 1, 3, 1}, {"b", 1, 4, 1, 4}},
                 {},
                 {"вне таблицы", "вне таблицы"}},
        ClipCase{"StartCovered",
                 2,
                 3,
                 {{"a", 1, 1, 2, 2}, {"b", 2, 2, 2, 3}},
                 {{"a", 1, 1, 2, 2}},
                 {"Ячейка \"b\" (строка 2, столбец 2) закрыта"}},
        ClipCase{"OverlapOnTheRight",
                 2,
                 3,
                 {{"a", 1, 1, 1, 1}, {"b", 1, 2, 2, 3}, {"c", 2, 1, 2, 3}},
                 {{"a", 1, 1, 1, 1}, {"b", 1, 2, 2, 3}, {"c", 2, 1, 2, 1}},
                 {"Ячейка \"c\" (строка 2, столбец 1) пересекается"}},
        ClipCase{"ReadingOrderDecides",
                 3,
                 2,
                 {{"a", 1, 1, 3, 1}, {"b", 2, 2, 2, 2}, {"c", 1, 2, 3, 2}},
                 {{"a", 1, 1, 3, 1}, {"c", 1, 2, 3, 2}},
                 {"Ячейка \"b\" (строка 2, столбец 2) закрыта"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A run of one blank between two runs is text: "№" " " "строки" reads "№ строки".
TEST(DocumentText, ABlankRunBetweenRunsIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("blank.docx");
    // A document with a single cell "x" is saved first, and its XML is then edited inside the
    // package to get runs split the way the test needs.
    DocxDocument doc = DocxDocument::createBlank();
    DocxTable table = doc.appendTable({{"x"}});
    Q_UNUSED(table);
    doc.saveAs(path);
    ZipPackage package = ZipPackage::read(path);
    QByteArray xml = package.entry("word/document.xml");
    const QByteArray x = "<w:t xml:space=\"preserve\">x</w:t>";
    const qsizetype at = xml.indexOf(x);
    // If the text were written in another form, the search would give -1 and the replacement would
    // have no place to go, so the test stops and prints the XML.
    ASSERT_GE(at, 0) << xml.toStdString();
    // The new text closes the run that held "x" and leaves its own last run open. The closing tag
    // still standing after the old text ends that run, so the XML stays balanced.
    xml.replace(at, x.size(),
                QStringLiteral("<w:t>№</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
                               "<w:r><w:t>строки</w:t>")
                    .toUtf8());
    package.setEntry("word/document.xml", xml);
    package.save(path);
    // value(0) gives an empty cell if no cell was read, so the test fails on the text instead of
    // crashing.
    EXPECT_EQ(readDocumentTable(path, 1).cells.value(0).text, "№ строки");
}

} // namespace
