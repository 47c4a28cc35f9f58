/*
 * Checks how a cell reference such as Ф30т(1000)СТР1ГР3 is spelled out as form, table, row and
 * graph titles, how references are picked out of a longer formula, and how the result is compared
 * with the previous year's. The fixture stores one small table with merged titles in the current
 * structure database. Tests of the comparison add a second database for kYear - 1 under the same
 * ids, with chosen titles changed. The last tests need no database, since they pass ready text to
 * static functions. Expected texts are compared whole, so spacing, arrows and CRLF breaks all
 * count.
 */
#include "enginefixture.h"

#include "common/kdserror.h"
#include "engine/referencedecipher.h"
#include "shell/settingsfile.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/schema.h"
#include "storage/sql.h"

#include <QDir>

namespace kds::test {
namespace {

// Stands between the lines of an expected text and not after the last one, because the deciphered
// text ends without a line break.
const QString kCrLf = QStringLiteral("\r\n");

// Form Ф30, table (1000): two title columns, a two-row header. "Всего" is merged over both
// title columns of data row 3 (and has a record at each position it covers); graph 3-4 share
// "Врачи" in header row 1.
class DecipherTest : public EngineFixture {
protected:
    // The base SetUp has to run first: it lays out the configuration under tmp whose settings file
    // is loaded below. The year is written there too, so that it agrees with state.workingYear.
    // Titles need the id from addTable, and rebuild comes last so that the catalogues are built
    // from the finished structure.
    void SetUp() override
    {
        EngineFixture::SetUp();
        state.home = tmp.home();
        state.baseDir = tmp.base();
        SettingsFile settings = SettingsFile::load(tmp.home().settingsFile());
        settings.setYear(kYear);
        settings.save();
        form = addForm(QStringLiteral("Ф30"));
        table = addTable(form, QStringLiteral("(1000)"), 5, 6, 2, 2);
        fillTitles(state.mainDb(), QStringLiteral("Терапевты"));
        rebuild();
    }

    // Stores the title record at column c, row r. The union arguments give the merged block it
    // belongs to, both ends included: 3, 1, 4, 1 covers columns 3 and 4 of row 1, and an unmerged
    // title repeats its own position. The db parameter lets both years be filled through the same
    // code, under the id held in table.
    void addTitle(const QSqlDatabase& db, int c, int r, int sc, int sr, int ec, int er,
                  const QString& text)
    {
        sql::exec(db,
                  "INSERT INTO titles (\"table\", \"column\", \"row\", union_sc, union_sr, "
                  "union_ec, union_er, txt) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  {table, c, r, sc, sr, ec, er, text});
    }

    // Rows count from the top of the header, so with two header rows data row 1 is title row 3.
    // row2Name becomes the second title column of data row 2. Title row 6, which is data row 4,
    // gets no record on purpose, to show a row without titles.
    void fillTitles(const QSqlDatabase& db, const QString& row2Name)
    {
        addTitle(db, 1, 1, 1, 1, 2, 2, QStringLiteral("Наименование"));
        // The \x03 inside the text comes out as a colon, so this title reads "Врачи: всего" in the
        // expected paths.
        addTitle(db, 3, 1, 3, 1, 4, 1, QStringLiteral("Врачи\x03 всего"));
        addTitle(db, 4, 1, 3, 1, 4, 1, QStringLiteral("Врачи\x03 всего"));
        addTitle(db, 5, 1, 5, 1, 5, 2, QStringLiteral("Прочие"));
        addTitle(db, 3, 2, 3, 2, 3, 2, QStringLiteral("штатные"));
        addTitle(db, 4, 2, 4, 2, 4, 2, QStringLiteral("занятые"));
        addTitle(db, 1, 3, 1, 3, 1, 3, QStringLiteral("Врачи"));
        addTitle(db, 2, 3, 2, 3, 2, 3, QStringLiteral("1"));
        addTitle(db, 1, 4, 1, 4, 1, 4, QStringLiteral("в том числе"));
        addTitle(db, 2, 4, 2, 4, 2, 4, row2Name);
        addTitle(db, 1, 5, 1, 5, 2, 5, QStringLiteral("Всего"));
        addTitle(db, 2, 5, 1, 5, 2, 5, QStringLiteral("Всего"));
    }

    // The previous year's structure: the same form and table under the same ids.
    QSqlDatabase makePreviousYear(const QString& row2Name, const QString& graph4Name)
    {
        // The comparison looks for the file at the path that layout gives for kYear - 1, so the
        // database must be created exactly there, after its directory exists.
        const QString dir = layout::yearDir(tmp.base(), kYear - 1);
        QDir().mkpath(dir);
        QSqlDatabase db = database::create(QStringLiteral("prevfixture"),
                                           layout::structureDatabase(tmp.base(), kYear - 1));
        schema::createStructureDatabase(db);
        sql::exec(db, "INSERT INTO forms (id, formname, decipher, ind) VALUES (?, ?, ?, 1)",
                  {form, QStringLiteral("Ф30"), QStringLiteral("Форма Ф30")});
        // The sizes repeat those SetUp gives to addTable. Different fixcols or fixrows would shift
        // which titles belong to a row or graph, and the years would differ for a reason the test
        // did not choose.
        sql::exec(db,
                  "INSERT INTO tables (ident, form, tablen, name, colcount, rowcount, fixcols, "
                  "fixrows) VALUES (?, ?, '(1000)', 'Таблица (1000)', 5, 6, 2, 2)",
                  {table, form});
        fillTitles(db, row2Name);
        // Replaces "занятые", the lower header title of graph 4, after fillTitles has written it.
        // The merged title above it stays the same in both years.
        sql::exec(db, "UPDATE titles SET txt = ? WHERE \"column\" = 4 AND \"row\" = 2",
                  {graph4Name});
        return db;
    }

    // Closes the previous year's connection by name before the base class cleans up. It runs after
    // each test, also after those that never called makePreviousYear.
    void TearDown() override
    {
        database::close(QStringLiteral("prevfixture"));
        EngineFixture::TearDown();
    }

    QString decipher(const QString& ref) { return ReferenceDecipher(state).decipher(ref); }

    // Ids from the current structure database, set in SetUp. makePreviousYear writes them
    // explicitly so that they mean the same form and table in both years.
    int form = 0;
    int table = 0;
};

// Both spellings must give the same text: ranges and lists with or without square brackets, the
// table in round or square brackets, either letter case, and blanks around the whole reference.
TEST_F(DecipherTest, WorkedReferenceNamesRowsAndGraphsWithTheirTitlePaths)
{
    // A row path runs across the title columns and a graph path down the header rows. Row 1 is
    // title row 3, hence "Врачи -> 1"; graph 3 takes header rows 1 and 2, hence "Врачи: всего ->
    // штатные". Row 4 has no titles, so its label stands alone.
    const QString expected =
        QStringList{
            QStringLiteral("Форма: Ф30 - Форма Ф30"),
            QStringLiteral("Таблица: (1000) - Таблица (1000)"),
            QStringLiteral("Строки:"),
            QStringLiteral("  стр.1 Врачи -> 1"),
            QStringLiteral("  стр.2 в том числе -> Терапевты"),
            // merged over both title columns: once in the path
            QStringLiteral("  стр.3 Всего"),
            QStringLiteral("  стр.4"),
            QStringLiteral("Графы:"),
            QStringLiteral("  гр.3 Врачи: всего -> штатные"),
            QStringLiteral("  гр.5 Прочие"),
        }
            .join(kCrLf);
    EXPECT_EQ(decipher(QStringLiteral("Ф30т(1000)СТР1..4ГР3,5")), expected);
    EXPECT_EQ(decipher(QStringLiteral(" ф30Т[1000]стр[1..4]гр[3,5] ")), expected);
}

// A reference without a row part gives no "Строки:" heading, and one that stops at the table gives
// just the two head lines.
TEST_F(DecipherTest, OnlyTheNamedSectionsAppear)
{
    EXPECT_EQ(decipher(QStringLiteral("Ф30т(1000)ГР4")),
              QStringLiteral("Форма: Ф30 - Форма Ф30\r\nТаблица: (1000) - Таблица (1000)\r\n"
                             "Графы:\r\n  гр.4 Врачи: всего -> занятые"));
    EXPECT_EQ(decipher(QStringLiteral("Ф30т(1000)")),
              QStringLiteral("Форма: Ф30 - Форма Ф30\r\nТаблица: (1000) - Таблица (1000)"));
}

// The ids in the message tell the cases apart: TableId=0 goes with a form that was not found,
// TableId=-1 with a known form that lacks the table. In both cases the text ends there, without
// the rows and graphs asked for.
TEST_F(DecipherTest, UnknownFormAndTable)
{
    EXPECT_EQ(decipher(QStringLiteral("Ф99т(1000)СТР1ГР3")),
              QStringLiteral("Форма: не найдена (FormId=-1)\r\n"
                             "Таблица: не найдена (TableId=0, FormId=-1)"));
    EXPECT_EQ(decipher(QStringLiteral("Ф30т(7)СТР1")),
              QStringLiteral("Форма: Ф30 - Форма Ф30\r\nТаблица: не найдена (TableId=-1, "
                             "FormId=%1)")
                  .arg(form));
}

// A range fails when its end is absent or is not a number. The message quotes the reference as
// typed but the range in upper case, so "3..x" is reported as "3..X".
TEST_F(DecipherTest, IncompleteRangesAreNamed)
{
    const struct {
        QString reference;
        QString message;
    } cases[] = {
        {QStringLiteral("Ф30т(1000)СТР68..ГР3"),
         QStringLiteral("Ошибка при парсинге ссылки \"Ф30т(1000)СТР68..ГР3\": Ошибка при "
                        "обработке диапазона строк \"68..\": неполный или некорректный диапазон "
                        "(например, \"68..\" без конечного значения)")},
        {QStringLiteral("Ф30т(1000)СТР1ГР3..x"),
         QStringLiteral("Ошибка при парсинге ссылки \"Ф30т(1000)СТР1ГР3..x\": Ошибка при "
                        "обработке диапазона граф \"3..X\": неполный или некорректный диапазон "
                        "(например, \"68..\" без конечного значения)")},
    };
    for (const auto& c : cases) {
        try {
            decipher(c.reference);
            // Reached only if decipher returned without throwing, which would otherwise let the
            // case pass unnoticed.
            ADD_FAILURE() << c.reference.toStdString();
        } catch (const KdsError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// Operators, brackets, blanks and a word joining two references end a reference. What is found
// comes back in text order with т(1000) rewritten as Т[1000], while ranges stay unexpanded. In
// "ГР-3" the minus ends it early, leaving ГР without a number.
TEST_F(DecipherTest, ReferencesFoundInText)
{
    const struct {
        QString text;
        QStringList refs;
    } cases[] = {
        {QStringLiteral("Ф30т(1000)СТР1ГР3+Ф30т(1000)СТР2ГР3"),
         {QStringLiteral("Ф30Т[1000]СТР1ГР3"), QStringLiteral("Ф30Т[1000]СТР2ГР3")}},
        {QStringLiteral("(Ф30т(1000)СТР1ГР3)*2"), {QStringLiteral("Ф30Т[1000]СТР1ГР3")}},
        {QStringLiteral("Ф30т(1000)СТР1ГР3>0ANDФ30т(1000)СТР2ГР3=0"),
         {QStringLiteral("Ф30Т[1000]СТР1ГР3"), QStringLiteral("Ф30Т[1000]СТР2ГР3")}},
        {QStringLiteral("Ф30т(1000)СТР1ГР3 OR Ф30т(1000)СТР2ГР4"),
         {QStringLiteral("Ф30Т[1000]СТР1ГР3"), QStringLiteral("Ф30Т[1000]СТР2ГР4")}},
        // a word at the very end does not stop a reference
        {QStringLiteral("Ф30т(1000)СТР1ГР3OR"), {QStringLiteral("Ф30Т[1000]СТР1ГР3OR")}},
        {QStringLiteral("100<Ф30т(1000)СТР1..5ГР4-Ф30т(1000)СТР6ГР4"),
         {QStringLiteral("Ф30Т[1000]СТР1..5ГР4"), QStringLiteral("Ф30Т[1000]СТР6ГР4")}},
        {QStringLiteral("Ф30т(1000)СТР[1,2]ГР-3"), {QStringLiteral("Ф30Т[1000]СТР[1,2]ГР")}},
        {QStringLiteral("нет ссылок"), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferenceDecipher::referencesInText(c.text), c.refs) << c.text.toStdString();
}

// Position 1 lies in the bare ГР3, which names no form, so nothing is found. Position 6 is inside
// the first full reference. A caret after the last character still belongs to the reference that
// ends there.
TEST_F(DecipherTest, ReferenceUnderTheCaret)
{
    const QString text = QStringLiteral("ГР3+Ф30т(1000)СТР1ГР3 - ф30т(1000)СТР2ГР4");
    EXPECT_FALSE(ReferenceDecipher::referenceAt(text, 1));
    EXPECT_EQ(ReferenceDecipher::referenceAt(text, 6)->text, QStringLiteral("Ф30Т[1000]СТР1ГР3"));
    EXPECT_EQ(ReferenceDecipher::referenceAt(text, text.size())->text,
              QStringLiteral("ф30Т[1000]СТР2ГР4"));
}

// A missing previous database is not an error: the explanation takes the place of the previous
// text and error stays empty.
TEST_F(DecipherTest, PreviousYearWithoutDatabase)
{
    const DecipherComparison cmp =
        ReferenceDecipher(state).compareWithPreviousYear(QStringLiteral("Ф30т(1000)СТР1ГР3"));
    EXPECT_TRUE(cmp.error.isEmpty());
    EXPECT_EQ(cmp.previous, QStringLiteral("База данных прошлого года не найдена: ")
                                + layout::structureDatabase(tmp.base(), kYear - 1));
}

TEST_F(DecipherTest, PreviousYearDifferences)
{
    // Row 2 and graph 4 both get new titles. The first reference touches just the row, the second
    // both, so the graph title is what turns differ on.
    makePreviousYear(QStringLiteral("Терапевты (всего)"), QStringLiteral("совместители"));
    const ReferenceDecipher highlight(state);
    // Only the last segment of a row path changed: the same reference.
    DecipherComparison same = highlight.compareWithPreviousYear(QStringLiteral("Ф30т(1000)СТР2"));
    EXPECT_NE(same.current, same.previous);
    EXPECT_TRUE(same.previous.contains(QStringLiteral("Терапевты (всего)")));
    EXPECT_FALSE(same.differ);
    // A graph title changed: shown side by side.
    DecipherComparison changed =
        highlight.compareWithPreviousYear(QStringLiteral("Ф30т(1000)СТР2ГР4"));
    EXPECT_TRUE(changed.differ);
    EXPECT_TRUE(changed.previous.endsWith(QStringLiteral("  гр.4 Врачи: всего -> совместители")));
    // The previous year's file was only read.
    EXPECT_FALSE(QSqlDatabase::connectionNames().join(',').contains(QStringLiteral("dbmain_prev")));
}

// A reference that cannot be deciphered for the current year does not throw here. The message
// arrives in error behind "Ошибка: ", and differ stays false.
TEST_F(DecipherTest, CurrentFailureGivesNoComparison)
{
    const DecipherComparison cmp =
        ReferenceDecipher(state).compareWithPreviousYear(QStringLiteral("Ф30т(1000)СТР68.."));
    EXPECT_TRUE(cmp.error.startsWith(QStringLiteral("Ошибка: Ошибка при парсинге ссылки")));
    EXPECT_FALSE(cmp.differ);
}

// The form and table lines are dropped. A row path loses its last segment, so "Врачи -> из них ->
// терапевты" becomes "Врачи -> из них", while graph paths stay whole. Text without a rows section
// starts at "Графы:".
TEST(DecipherText, NormalisationKeepsRowsAndGraphsWithoutLastRowSegment)
{
    const QString text = QStringLiteral("Форма: Ф30 - A\r\nТаблица: (1000) - B\r\nСтроки:\r\n"
                                        "  стр.1 Врачи -> из них -> терапевты\r\nГрафы:\r\n"
                                        "  гр.3 Всего -> штатные");
    EXPECT_EQ(ReferenceDecipher::normalisedForComparison(text),
              QStringLiteral("Строки:\r\n  стр.1 Врачи -> из них\r\nГрафы:\r\n"
                             "  гр.3 Всего -> штатные"));
    EXPECT_EQ(ReferenceDecipher::normalisedForComparison(QStringLiteral("Форма: A\r\nГрафы:\r\n"
                                                                        "  гр.3 X")),
              QStringLiteral("Графы:\r\n  гр.3 X"));
}

TEST(DecipherText, PanelsTidyAndColourTheLabels)
{
    const QString text = QStringLiteral("Форма:  Ф30 - A\r\n\r\nСтроки:\r\n  стр.1 Врачи -> 1 ");
    EXPECT_EQ(ReferenceDecipher::tidied(text),
              QStringLiteral("Форма: Ф30 - A\r\nСтроки:\r\nстр.1 Врачи -> 1"));
    // Runs are cut from the tidied text, so the indent of the row line is gone, and joined
    // together they give that text again. Styles are compared as numbers: 0 plain, 1 section
    // label, 2 arrow, 3 previous year heading. Reordering the enum would break this.
    const QList<DecipherRun> runs = ReferenceDecipher::runs(
        text + QStringLiteral("\r\n") + ReferenceDecipher::kPreviousYearHeading);
    QStringList seen;
    for (const DecipherRun& r : runs)
        seen << QStringLiteral("%1|%2").arg(r.text).arg(int(r.style));
    EXPECT_EQ(seen, (QStringList{"Форма:|1", " Ф30 - A\r\n|0", "Строки:|1", "\r\nстр.1 Врачи|0",
                                 " -> |2", "1\r\n|0", "--- Расшифровка из прошлого года ---|3"}));
}

} // namespace
} // namespace kds::test
