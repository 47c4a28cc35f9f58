/*
 * Follows a line of the ministry's control file on its way into epokaz_controls. The plain tests
 * take the stages one at a time: reading the header and sides, tidying a side, splitting lists,
 * and bracketing them for comparison. The fixture tests use the Links.mdb mapping to translate
 * form, table, row and column codes, then check whole lines, the replacing import and the
 * descriptions written afterwards. An importer works on the connection of a LinksDatabase, so that
 * object has to outlive it.
 */
#include "ministryfixture.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "ministry/linksdatabase.h"
#include "ministry/ministryconditionsteps.h"
#include "ministry/ministrycontrolimporter.h"
#include "shell/programstate.h"
#include "storage/sql.h"

#include <QSqlQuery>

using namespace kds;
using namespace kds::ministry;

namespace {

TEST(MinistryHeader, TheFirstCommaDecidesWhereTheConditionStarts)
{
    // The header is cut by position: 0100000101 gives book 01, condition 000001 and error type 01.
    // With the first comma at index 9, counted from 0, the error type is the single character
    // before it. Outer blanks and a trailing * are dropped. The identifier is the first 12
    // characters of the trimmed line, whether or not there is a header, so it may end inside a
    // reference.
    const struct {
        QString line;
        bool read;
        QString book, condition, errorType, left, relation, right, epokazId;
    } cases[] = {
        {"0100000101(30,1000,1,1)>=(30,1000,2,1)", true, "01", "000001", "01", "(30,1000,1,1)",
         ">=", "(30,1000,2,1)", "0100000101(3"},
        // No header: the comma comes before position 9.
        {"  (30,1000,1,1)<>(30,1000,2,1)  ", true, "", "", "", "(30,1000,1,1)", "<>",
         "(30,1000,2,1)", "(30,1000,1,1"},
        // The error type runs up to a comma at position 9 or 10.
        {"010000070,(30,1000,5,1)<=(30,1000,4,1)", true, "01", "000007", "0", "(30,1000,5,1)",
         "<=", "(30,1000,4,1)", "010000070,(3"},
        {"0100000801(30,1000,3,1)<(30,1000,2,1)*", true, "01", "000008", "01", "(30,1000,3,1)", "<",
         "(30,1000,2,1)", "0100000801(3"},
        {"0100000901 без ссылок", false, {}, {}, {}, {}, {}, {}, {}},                 // no comma
        {"0100001001(30,1000,1,1)+(30,1000,2,1)", false, {}, {}, {}, {}, {}, {}, {}}, // no relation
        {"   ", false, {}, {}, {}, {}, {}, {}, {}},
        {"0101", false, {}, {}, {}, {}, {}, {}, {}}, // short, and no relation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const std::optional<MinistryLine> l = readMinistryLine(c.line);
        ASSERT_EQ(l.has_value(), c.read);
        // A line that could not be read has no fields to compare.
        if (!l)
            continue;
        EXPECT_EQ(l->book, c.book);
        EXPECT_EQ(l->condition, c.condition);
        EXPECT_EQ(l->errorType, c.errorType);
        EXPECT_EQ(l->left, c.left);
        EXPECT_EQ(l->relation, c.relation);
        EXPECT_EQ(l->right, c.right);
        EXPECT_EQ(l->epokazId, c.epokazId);
    }
    // The line has 11 characters, so one 0 is appended to reach the 12 of an identifier.
    EXPECT_EQ(readMinistryLine("(1,2,3,4)=5")->epokazId, "(1,2,3,4)=50") << "padded with 0";
}

TEST(MinistryFinishing, EachSideIsTidiedStepByStep)
{
    // The type decides how much of the prefix survives: 0 drops form and table, 1 keeps the table,
    // 2 keeps both. Summed graphs of one row join into a range only when they are neighbours, even
    // if another term stands between them: graphs 5 and 4 of СТР1 become ГР[4..5], while 3 and 5
    // stay a sum. A repeated graph is removed by its whole number, so ГР3ГР34 remains as it is.
    const struct {
        QString side;
        int type;
        QString finished;
    } cases[] = {
        {"СТР1 ГР[3]+СТР1 ГР[4]+СТР1 ГР[5]", 0, "СТР1ГР[3..5]"},
        {"СТР1 ГР[3] + СТР1 ГР[5]", 0, "СТР1 ГР3+СТР1 ГР5"},
        {"СТР1 ГР[5]+СТР2 ГР[3]+СТР1 ГР[4]", 0, "СТР1ГР[4..5]+СТР2 ГР3"},
        {"СТР[1П3]ГР[3+4]", 0, "СТР[1..3]ГР[3,4]"},
        {"Ф101Т[1000]СТР[1]ГР[3..8]", 0, "СТР1ГР[3..8]"},
        {"Ф101Т[1000]СТР[1]ГР[3..8]", 1, "Т(1000)СТР1ГР[3..8]"},
        {"Ф101Т[1000]СТР[2]", 2, "Ф101Т(1000)СТР2"},
        {"СТР1ГР[3]ГР[3]", 0, "СТР1ГР3"},
        {"  СТР1   ГР[4]  ", 0, "СТР1 ГР4"},
        // Graphs as the translation writes them, without brackets.
        {"Ф101Т[1000]СТР1ГР3+Ф101Т[1000]СТР1ГР4+Ф101Т[1000]СТР1ГР5", 0, "СТР1ГР[3..5]"},
        {"СТР1ГР3+СТР1ГР5", 0, "СТР1ГР3+СТР1ГР5"},
        {"СТР1ГР3ГР3", 0, "СТР1ГР3"},
        {"СТР1ГР3ГР34", 0, "СТР1ГР3ГР34"},
        {"Ф101Т[1000]СТР1..3ГР3,4", 0, "СТР1..3ГР3,4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finishSide(c.side, c.type), c.finished) << c.side.toStdString();
}

TEST(MinistrySplitting, AListOfSingleGraphsOrRowsGivesOneConditionEach)
{
    using Pairs = QList<std::pair<QString, QString>>;
    // Items are paired by position, the first on the left with the first on the right: 3 with 5,
    // then 4 with 6. The part that does not vary moves to the front and the single item follows in
    // brackets. Equal items are not merged, so 3,3 against 5,6 still gives two conditions. Without
    // a list to split, the one pair comes back unchanged.
    const struct {
        QString left, right;
        Pairs conditions;
    } cases[] = {
        {"СТР1ГР3,4", "СТР2ГР5,6",
         Pairs{{"СТР1 ГР[3]", "СТР2 ГР[5]"}, {"СТР1 ГР[4]", "СТР2 ГР[6]"}}},
        {"СТР1ГР[3,4]", "СТР2ГР[5,6]",
         Pairs{{"СТР1 ГР[3]", "СТР2 ГР[5]"}, {"СТР1 ГР[4]", "СТР2 ГР[6]"}}},
        {"СТР1,2ГР3", "СТР3,4ГР3",
         Pairs{{"ГР3 СТР[1]", "ГР3 СТР[3]"}, {"ГР3 СТР[2]", "ГР3 СТР[4]"}}},
        {"ГР3,3", "ГР5,6", Pairs{{"ГР[3]", "ГР[5]"}, {"ГР[3]", "ГР[6]"}}},
        // A range is no list of single items.
        {"СТР1..3ГР3", "СТР4ГР3", Pairs{{"СТР1..3ГР3", "СТР4ГР3"}}},
        {"СТР1ГР3..5", "СТР2ГР[3..5]", Pairs{{"СТР1ГР3..5", "СТР2ГР[3..5]"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steps::splitConditions(c.left, c.right), c.conditions)
            << c.left.toStdString() << " " << c.right.toStdString();
}

TEST(MinistrySplitting, BareListsAreBracketedForComparison)
{
    // With multipleOnly a single number stays bare and only lists and ranges get brackets.
    // Existing brackets are not doubled, letter case is kept, and a number without СТР or ГР
    // before it, such as the 5 in ГР[3]+5, is left alone.
    const struct {
        QString text;
        bool multipleOnly;
        QString bracketed;
    } cases[] = {
        {"СТР1..3ГР3", false, "СТР[1..3]ГР[3]"},
        {"СТР1..3ГР3", true, "СТР[1..3]ГР3"},
        {"стр1,2гр[3..5]", false, "стр[1,2]гр[3..5]"},
        {"Ф101Т[1000]СТР2ГР3-Ф101Т[1000]СТР3ГР3", false,
         "Ф101Т[1000]СТР[2]ГР[3]-Ф101Т[1000]СТР[3]ГР[3]"},
        {"ГР[3]+5", false, "ГР[3]+5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steps::bracketedLists(c.text, c.multipleOnly), c.bracketed)
            << c.text.toStdString();
}

class MinistryImport : public test::MinistryFixture {
protected:
    void SetUp() override
    {
        MinistryFixture::SetUp();
        links = std::make_unique<LinksDatabase>(linksPath());
        importer = std::make_unique<MinistryControlImporter>(main(), links->db());
    }
    void TearDown() override
    {
        // The importer was built on the connection of links, so it is released first, and both go
        // before the fixture is torn down.
        importer.reset();
        links.reset();
        MinistryFixture::TearDown();
    }
    // Gives the import as text, one string per row in order of insertion. The id is used for
    // sorting but left out of the text, so two imports of the same file compare equal.
    QStringList stored() const
    {
        QStringList rows;
        QSqlQuery q =
            sql::exec(main(), "SELECT lft, reltion, rght, cycl, control_type, "
                              "project_formid, project_tble FROM epokaz_controls ORDER BY id");
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                                q.value(6).toString()}
                        .join(u'|');
        return rows;
    }
    int formId(const QString& name) const
    {
        return sql::scalar(main(), "SELECT id FROM forms WHERE formname = ?", {name}).toInt();
    }
    std::unique_ptr<LinksDatabase> links;
    std::unique_ptr<MinistryControlImporter> importer;
};

TEST_F(MinistryImport, FormAndTableCodesAreLookedUpAsTheMinistryWritesThem)
{
    // Codes are brought to five characters: 30 gets one zero in front and two behind, 1200 gets
    // one behind, and 01400 is already complete.
    EXPECT_EQ(MinistryControlImporter::normalisedFormCode("30"), "03000");
    EXPECT_EQ(MinistryControlImporter::normalisedFormCode(" 1200 "), "12000");
    EXPECT_EQ(MinistryControlImporter::normalisedFormCode("01400"), "01400");
    EXPECT_EQ(importer->systemFormId("30"), formId("Ф101"));
    EXPECT_EQ(importer->systemFormId("1200"), formId("Ф102"));
    // A form without a mapping gives 0 rather than an error.
    EXPECT_EQ(importer->systemFormId("47"), 0);
    EXPECT_EQ(importer->systemTableCode("30", "2100"), "(2000)") << "mapped";
    // Without a mapping the ministry's own number is put in parentheses, for form 30 with 3. in
    // front, whether the form is written 30 or Ф30. An empty table stays empty and does not become
    // a pair of parentheses.
    EXPECT_EQ(importer->systemTableCode("30", "5000"), "(3.5000)") << "form 30 unmapped";
    EXPECT_EQ(importer->systemTableCode("Ф30", "5000"), "(3.5000)");
    EXPECT_EQ(importer->systemTableCode("1200", "5000"), "(5000)");
    EXPECT_EQ(importer->systemTableCode("1200", ""), "");
}

TEST_F(MinistryImport, MappedValueWithoutParenthesesGivesTheMinistryNumber)
{
    // The reader is released before changeLinks opens the same file read-write, and opened again
    // afterwards to see the new row. The key of that row is the normalised form code 12000
    // followed by table 2000. Its value holds no code in parentheses, so the result is built from
    // the ministry's number.
    importer.reset();
    links.reset();
    changeLinks({"INSERT INTO tables VALUES ('120002000', 'Ф102 вторая', 0)"});
    links = std::make_unique<LinksDatabase>(linksPath());
    MinistryControlImporter im(main(), links->db());
    EXPECT_EQ(im.systemTableCode("1200", "2000"), "(2000)");
}

TEST_F(MinistryImport, RowAndColumnListsGoThroughTheMap)
{
    const int f101 = formId("Ф101");
    // A colon or П marks a range, a dot or comma a list. Ranges are translated by their two ends,
    // so 1:6 becomes 3..8; if one end has no mapping, both are kept, as in 1:9. Lists are
    // translated item by item, so 01,9 becomes 3,9 with only the first changed. Without a form id
    // or table code the separators are still rewritten but the numbers stay.
    const struct {
        QString form, table;
        int formId;
        QString code, list;
        bool columns;
        QString translated;
    } cases[] = {
        {"30", "1000", f101, "(1000)", "1:6", true, "3..8"},
        {"30", "1000", f101, "(1000)", "1П3", true, "3..5"},
        {"30", "1000", f101, "(1000)", "1.2", true, "3,4"},
        {"30", "1000", f101, "(1000)", "01,9", true, "3,9"},    // 9 is not mapped: kept
        {"30", "1000", f101, "(1000)", "1:9", true, "1..9"},    // an end not mapped: kept
        {"30", "2100", f101, "(2000)", "10:60", false, "1..6"}, // rows by tens
        {"30", "3000", f101, "(3000)", "1:2", false, "1..2"},   // inverted: the column map
        {"30", "3000", f101, "(3000)", "2", true, "4"},         // inverted: the row map
        {"30", "1000", 0, "", "1:5", false, "1..5"},            // no form: formatted only
        {"30", "1000", f101, "", "1.2", false, "1,2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importer->translateList(c.form, c.table, c.formId, c.code, c.list, c.columns),
                  c.translated)
            << c.table.toStdString() << " " << c.list.toStdString();
    // Rows and graphs are written bare, as a user types them; brackets are the cycle's and the
    // splitting's.
    const struct {
        // Each operand of an arithmetic list becomes a full reference of its own, with x written
        // as *. An empty row list leaves СТР out. The table is still in square brackets at this
        // stage; finishSide later turns them into parentheses or drops the prefix.
        MinistryReference ref;
        QString translated;
    } references[] = {
        {{"30", "1000", "1", "1"}, "Ф101Т[1000]СТР1ГР3"},
        {{"30", "1000", "2:6", "1"}, "Ф101Т[1000]СТР2..6ГР3"},
        {{"30", "1000", "1.2", "1"}, "Ф101Т[1000]СТР1,2ГР3"},
        {{"30", "1000", "1", "1:6"}, "Ф101Т[1000]СТР1ГР3..8"},
        {{"30", "1000", "1", "1.2"}, "Ф101Т[1000]СТР1ГР3,4"},
        {{"30", "1000", "", "1"}, "Ф101Т[1000]ГР3"},
        {{"30", "1000", "2-3x4", "1"}, "Ф101Т[1000]СТР2ГР3-Ф101Т[1000]СТР3ГР3*Ф101Т[1000]СТР4ГР3"},
        // A quoted list is taken as it is.
        {{"30", "1000", "1", "1:2", false, true}, "Ф101Т[1000]СТР1ГР1:2"},
    };
    for (const auto& c : references)
        EXPECT_EQ(importer->translateReference(c.ref), c.translated)
            << c.ref.rows.toStdString() << " " << c.ref.columns.toStdString();
}

TEST_F(MinistryImport, EachLineBecomesTheStoredRows)
{
    const QString f101 = QString::number(formId("Ф101"));
    // Sharing is judged after translation: rows 10:60 of one table and 1:6 of another both become
    // 1..6 and so form one cycle. A list that moves into the cycle disappears from both sides. A
    // control between tables stores no table, and one between forms stores form 0, since no single
    // one applies.
    const struct {
        QString line;
        QStringList rows; // lft|reltion|rght|cycl|type|project_formid|project_tble
    } cases[] = {
        // A column list shared by all references becomes the cycle.
        {"0100000101(30,1000,1,1:6)=(30,1000,2:6,1:6)",
         {"СТР1|=|СТР2..6|ГР[3..8]|0|" + f101 + "|(1000)"}},
        // A row list shared, longer than the columns: a row cycle.
        {"0100000301(30,1000,1:7,2)>(30,1000,1:7,1)",
         {"ГР4|>|ГР3|СТР[1..7]|0|" + f101 + "|(1000)"}},
        // Between tables of one form: the form part goes, the table part stays.
        {"0100001101(30,2100,10:60,1)>=(30,1000,1:6,1)",
         {"Т(2000)ГР3|>=|Т(1000)ГР3|СТР[1..6]|1|" + f101 + "|"}},
        // Between forms, a 5- and a 4-character form code.
        {"0100001201(01400,1000,3,2)<=(1200,1000,2,1)",
         {"Ф103Т(1000)СТР3ГР4|<=|Ф102Т(1000)СТР2ГР3||2|0|"}},
        // A list of single graphs is split into one condition each.
        {"0100001401(30,1000,1,1.2)=(30,1000,2,3.4)",
         {"СТР1 ГР3|=|СТР2 ГР5||0|" + f101 + "|(1000)",
          "СТР1 ГР4|=|СТР2 ГР6||0|" + f101 + "|(1000)"}},
        // A list of single rows likewise.
        {"0100001402(30,1000,1.2,1)=(30,1000,3.4,1)",
         {"ГР3 СТР1|=|ГР3 СТР3||0|" + f101 + "|(1000)",
          "ГР3 СТР2|=|ГР3 СТР4||0|" + f101 + "|(1000)"}},
        // Neither a cycle nor a split: the lists stay as translated.
        {"0100001403(30,1000,1:3,1)>=(30,1000,4,1)",
         {"СТР1..3ГР3|>=|СТР4ГР3||0|" + f101 + "|(1000)"}},
        // Neighbouring graphs summed become one range.
        {"0100001501(30,1000,1,1)+(30,1000,1,2)+(30,1000,1,3)<=(30,1000,2,1:3)",
         {"СТР1ГР[3..5]|<=|СТР2ГР3..5||0|" + f101 + "|(1000)"}},
        // An arithmetic row list.
        {"0100001601(30,1000,1,1)>=(30,1000,2-3,1)",
         {"СТР1ГР3|>=|СТР2ГР3-СТР3ГР3||0|" + f101 + "|(1000)"}},
        // Outer parentheses of a whole side go; the same reference twice is placed once.
        {"0100001901((30,1000,1,1)+(30,1000,1,1))>=(30,1000,2,1)",
         {"СТР1ГР3|>=|СТР2ГР3||0|" + f101 + "|(1000)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QStringList unmapped;
        QStringList got;
        // The optional is dereferenced unchecked, so a line added to the cases must be one that
        // readMinistryLine accepts.
        for (const EpokazRow& r : importer->translateLine(*readMinistryLine(c.line), &unmapped))
            got << QStringList{r.left,
                               r.relation,
                               r.right,
                               r.cycle,
                               QString::number(r.controlType),
                               QString::number(r.projectFormId),
                               r.projectTable}
                       .join(u'|');
        EXPECT_EQ(got, c.rows);
        EXPECT_TRUE(unmapped.isEmpty());
    }
}

TEST_F(MinistryImport, TheFileReplacesThePreviousImportInOneTransaction)
{
    // The message counts lines of the file, not stored rows: 14 lines give 15 rows, and the line
    // naming form 47 is skipped.
    const MinistryImportResult demo = importer->importFile(controlsFile());
    EXPECT_EQ(demo.lines, 14);
    EXPECT_EQ(demo.skipped, 1);
    EXPECT_EQ(demo.skippedMessage(), "Пропущено контролей: 1\nФормы без сопоставления (1): 47");
    EXPECT_EQ(demo.closingMessage(), "Импорт завершен. Импортировано строк: 14");
    const QStringList first = stored();
    EXPECT_EQ(first.size(), 15) << "one line was split in two";

    // Only an unmapped form: nothing imported, one skipped line named.
    const QString other = home.path("other.txt");
    // The blank line is neither imported nor counted as skipped. Form 47 occurs three times but is
    // named once, and the codes are listed in order.
    textfile::writeLines(other, {"0100000101(47,1000,1,1)=(47,1000,2,1)", "",
                                 "0100000201(40,1000,1,1)=(47,1000,2,1)"});
    const MinistryImportResult none = importer->importFile(other);
    EXPECT_EQ(none.lines, 0);
    EXPECT_EQ(none.skippedMessage(), "Пропущено контролей: 2\nФормы без сопоставления (2): 40, 47");
    EXPECT_TRUE(stored().isEmpty()) << "each import replaces the previous one";

    // Fills the table again, because the import before it left it empty. The trigger then refuses
    // the first insert, and the old rows can survive only if their removal is rolled back too.
    importer->importFile(controlsFile());
    sql::exec(main(), "CREATE TRIGGER refuse BEFORE INSERT ON epokaz_controls "
                      "BEGIN SELECT RAISE(ABORT, 'отказ'); END");
    EXPECT_THROW(importer->importFile(controlsFile()), KdsError);
    EXPECT_EQ(stored(), first) << "a failed import leaves the previous one in place";
}

TEST_F(MinistryImport, WithoutLinksEveryLineIsSkipped)
{
    // An invalid connection is accepted and simply maps nothing, so the 14 lines that normally
    // import are skipped along with the usual one. The form codes come sorted as text, which puts
    // 01400 before 1200.
    MinistryControlImporter bare(main(), QSqlDatabase());
    const MinistryImportResult r = bare.importFile(controlsFile());
    EXPECT_EQ(r.lines, 0);
    EXPECT_EQ(r.skipped, 15);
    EXPECT_EQ(r.formCodes, (QStringList{"01400", "1200", "30", "47"}));
}

TEST_F(MinistryImport, DescriptionsSayTheConditionInWords)
{
    importer->importFile(controlsFile());
    EXPECT_EQ(importer->writeDescriptions(), 15);
    // Reads the row with the lowest id, СТР1 = СТР2..6 over ГР[3..8]: the range is worded as a sum
    // and the cycle follows after "по". The row cycle checked next is worded as a whole, without
    // its numbers.
    EXPECT_EQ(sql::scalar(main(), "SELECT commnt FROM epokaz_controls ORDER BY id").toString(),
              "стр1 = стр(2+..+6) по гр[3..8]");
    EXPECT_EQ(
        sql::scalar(main(), "SELECT commnt FROM epokaz_controls WHERE cycl LIKE 'СТР%'").toString(),
        "гр4 > гр3 по всем строкам");
    EXPECT_EQ(importer->writeDescriptions(), 0) << "described rows are left alone";
}

} // namespace

namespace {

// Opens no LinksDatabase in SetUp, so a test can change the file before anything reads it.
class MinistryLinks : public test::MinistryFixture {};

TEST_F(MinistryLinks, AMissingTableOfTheMappingIsNamed)
{
    changeLinks({"DROP TABLE cols"});
    // Stands outside the try because opening the file succeeds without the table; the refusal
    // comes from the importer's constructor.
    LinksDatabase links(linksPath());
    try {
        MinistryControlImporter im(main(), links.db());
        ADD_FAILURE() << "no refusal";
    } catch (const KdsError& e) {
        EXPECT_EQ(e.message(), "В файле Links.mdb нет таблиц: cols");
    }
    try {
        // Here the constructor of LinksDatabase itself refuses, as there is no file at that path.
        LinksDatabase(home.path("nowhere/Links.mdb"));
        ADD_FAILURE() << "no refusal";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().startsWith("Не найден файл Links.mdb: "))
            << e.message().toStdString();
    }
}

} // namespace
