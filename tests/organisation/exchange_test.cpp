/*
 * Runs the exchange of figures between the database and text files in both directions. The plain
 * tests check the line format and the file names; the fixture tests store figures, write or load
 * files, and compare the whole table through figures(). A load replaces the figures in its scope,
 * so a test usually plants some that must vanish and some that must stay. The refusal tests take
 * figures() first and expect the same list after the exception. Catalogue data changed by SQL has
 * to be followed by a rebuild before the exchange uses it.
 */
#include "exchangefixture.h"

#include "common/codec.h"
#include "common/kdserror.h"
#include "common/safefilename.h"
#include "common/scriptedprompt.h"
#include "organisation/exchangeline.h"
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "organisation/institutionfinder.h"
#include <QDirIterator>

#include <QDir>
#include <QFileInfo>

using namespace kds;
using namespace kds::exchange;

namespace {

// Test files are written in Windows-1251, the encoding the readers demand; the same line in UTF-8
// is refused further down.
QByteArray cp(const QString& text) { return codec::toCp1251(text); }

// Adds nothing to the fixture but the suite name. addFigure takes unit, table, column, row and
// value, then optionally the year and the storage table. figures() lists each stored row as text
// in the order unit, table, column, row, value, year.
class Exchange : public test::ExchangeFixture {};

} // namespace

// The sum 0.1 + 0.2 is 0.30000000000000004 in binary and must come out as 0.3, so the format stops
// short of full precision. Exponents have a capital E with no plus sign and no leading zero, while
// a twelve-digit whole number stays in plain digits.
TEST(ExchangeLine, ValuesInGeneralFormat)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.5, "12.5"},
        {7, "7"},
        {-3.25, "-3.25"},
        {0.1 + 0.2, "0.3"},
        {1e20, "1E20"},
        {0.0000015, "1.5E-6"},
        {123456789012, "123456789012"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatValue(c.value), QString::fromLatin1(c.text)) << c.text;
}

// The order of the fields is value, year, form, table, column, row. Formatting the split line has
// to give the same text back, quotes included.
TEST(ExchangeLine, SplitsSixQuotedFieldsAndRefusesOthers)
{
    const auto line = splitLine(QStringLiteral("\"12.5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\""));
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, (ExchangeLine{"12.5", "2024", "Ф30", "(1000)", "3", "4"}));
    EXPECT_EQ(formatLine(*line),
              QStringLiteral("\"12.5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\""));
    for (const char* bad : {"\"12.5\",\"2024\",\"Ф30\",\"(1000)\",\"3\"",     // five fields
                            "\"12.5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4", // cut short
                            "12.5,2024,Ф30,(1000),3,4", ""})
        EXPECT_FALSE(splitLine(QString::fromUtf8(bad))) << bad;
}

// The dots inside a name are the hard part: only the extension and the writer's period and year
// may go, so "с. Березовка" and "Д.Ц." keep theirs, and a path without an extension is taken
// whole.
TEST(ExchangeLine, InstitutionNameFromFileName)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/x/ЦРБ - Годовой - 2024.kdd", "ЦРБ"}, // the writer's own name
        {"/x/ЦРБ.kdd", "ЦРБ"},                  // only the name
        {"/x/Поликлиника 2.kds", "Поликлиника 2"},
        {"/x/Д.Ц. - Годовой - 2024.kdd", "Д.Ц."}, // first dot too far forward: no cut
        {"/x/Участковая больница с. Березовка.kdd", "Участковая больница с. Березовка"},
        {"/x/ФАП п. Лесной - Годовой - 2024.kdd", "ФАП п. Лесной"},
        {"/x/ЦРБ", "ЦРБ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(institutionNameFromFile(QString::fromUtf8(c.path)), QString::fromUtf8(c.name))
            << c.path;
}

// Each forbidden character turns into one underscore, so the five at the end of the last example
// give five. Dots may stay once the slashes are gone, but a name that is only ".." would still
// mean the parent folder, so its dots are replaced too.
TEST(ExchangeLine, FileNamesCannotLeaveTheirFolder)
{
    EXPECT_EQ(institutionFileName("ЦРБ", "Годовой", 2024),
              QStringLiteral("ЦРБ - Годовой - 2024.kdd"));
    EXPECT_EQ(reportFileName("Свод", "Годовой", 2024), QStringLiteral("Свод - Годовой - 2024.rpd"));
    EXPECT_EQ(safeFileName("../../etc/passwd"), QStringLiteral(".._.._etc_passwd"));
    EXPECT_EQ(safeFileName(".."), QStringLiteral("__"));
    EXPECT_EQ(safeFileName("a\\b:c*d?\"<>|"), QStringLiteral("a_b_c_d_____"));
    EXPECT_FALSE(institutionFileName("a/b", "Годовой", 2024).contains(u'/'));
}

// The figure of (2000) is added first and yet comes out second, so the file does not follow the
// order of insertion. Of the five figures three must be left out, each for a different reason.
TEST_F(Exchange, WriterWritesTheLineFormatByteForByte)
{
    addFigure(2, t2000, 3, 4, 7);
    addFigure(2, t1000, 3, 4, 12.5);
    addFigure(2, -1, 3, 4, 99);         // belongs to no table: never exported
    addFigure(2, t1000, 4, 5, 1, 2023); // another year
    addFigure(3, t1000, 3, 4, 5);       // another institution
    const QString path = file("out.kdd");
    const WriteResult r = writeInstitutionFile(ctx(), path, 2, "ЦРБ");
    EXPECT_EQ(r.lines, 2);
    const QByteArray expected = cp("\"12.5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"
                                   "\"7\",\"2024\",\"Ф30\",\"(2000)\",\"3\",\"4\"\r\n");
    EXPECT_EQ(test::readBytes(path), expected);
    // The literal is split after \xD4 because a hex escape takes in every hex digit that follows;
    // joined, it would swallow the 30.
    EXPECT_TRUE(expected.contains("\"\xD4"
                                  "30\"")); // the Cyrillic letter as its 1251 byte
    EXPECT_EQ(r.message, "Данные по ЦРБ за 2024 год выгружены в файл"
                             + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

// The name has 25 characters, one letter and 24 nines. The institution file keeps the letter and
// 19 nines, the report file all of it.
TEST_F(Exchange, InstitutionWriterCutsNamesToTwentyCharactersReportWriterDoesNot)
{
    const QString longName = "Ф" + QString(24, u'9');
    sql::exec(main, "UPDATE forms SET formname = ? WHERE id = ?", {longName, f12});
    // The form was renamed in the database only; the rebuild brings the new name into the
    // catalogues that the context hands to the writers.
    catalogues.rebuild(main);
    addFigure(2, t12, 3, 4, 1);
    addFigure(5, t12, 3, 4, 1, 2024, "repdata");
    writeInstitutionFile(ctx(), file("u.kdd"), 2, "ЦРБ");
    writeReportFile(ctx(), file("r.rpd"), 5, "Свод");
    EXPECT_EQ(test::readBytes(file("u.kdd")),
              cp("\"1\",\"2024\",\"" + longName.left(20) + "\",\"(1000)\",\"3\",\"4\"\r\n"));
    EXPECT_EQ(test::readBytes(file("r.rpd")),
              cp("\"1\",\"2024\",\"" + longName + "\",\"(1000)\",\"3\",\"4\"\r\n"));
}

TEST_F(Exchange, UnloadAndLoadGiveTheSameFiguresBack)
{
    addFigure(2, t1000, 3, 4, 12.5);
    addFigure(2, t1000, 6, 11, 7); // last column and last row of the data area
    addFigure(2, t12, 3, 4, 2);
    writeInstitutionFile(ctx(), file("ЦРБ.kdd"), 2, "ЦРБ");
    const QStringList before = figures();
    // With the table emptied, whatever figures() shows after the load can only have come from the
    // file.
    sql::exec(data, "DELETE FROM data");
    const LoadResult r = loadInstitution(ctx(), file("ЦРБ.kdd"), 2, "ЦРБ");
    EXPECT_EQ(r.inserted, 3);
    EXPECT_EQ(figures(), before);
    EXPECT_EQ(r.message, QStringLiteral("Данные по ЦРБ загружены из файла"));
}

TEST_F(Exchange, InstitutionReaderKeepsOnlyCellsOfTheDataArea)
{
    // (1000) of ф30: colcount 5, rowcount 10, fixcols 1, fixrows 2 -> columns 3..6, rows 4..11
    addFigure(2, t2000, 3, 4, 42); // deleted by the load: all figures of the institution
    addFigure(3, t1000, 3, 4, 9);  // another institution: untouched
    // The first and last lines are opposite corners of the data area, column 3 row 4 and column 6
    // row 11, and are stored. Each of the other seven breaks just one rule and is counted as
    // ignored, not treated as an error.
    writeFile("in.kdd", cp("\"1\",\"2024\",\"ф30\",\"(1000)\",\"3\",\"4\"\r\n"  // lower case name
                           "\"2\",\"2024\",\"Ф30\",\"(1000)\",\"2\",\"4\"\r\n"  // title column
                           "\"3\",\"2024\",\"Ф30\",\"(1000)\",\"7\",\"4\"\r\n"  // past colcount+1
                           "\"4\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"3\"\r\n"  // title row
                           "\"5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"12\"\r\n" // past rowcount+1
                           "\"6\",\"2024\",\"Ф30\",\"(9999)\",\"3\",\"4\"\r\n"  // no such table
                           "\"7\",\"2024\",\"Ф99\",\"(1000)\",\"3\",\"4\"\r\n"  // no such form
                           "\"8\",\"2023\",\"Ф30\",\"(1000)\",\"3\",\"5\"\r\n"  // another year
                           "\"9\",\"2024\",\"Ф30\",\"(1000)\",\"6\",\"11\"\r\n"));
    const LoadResult r = loadInstitution(ctx(), file("in.kdd"), 2, "ЦРБ");
    EXPECT_EQ(r.inserted, 2);
    EXPECT_EQ(r.ignored, 7);
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 1 2024").arg(t1000),
                                      QString("2 %1 6 11 9 2024").arg(t1000),
                                      QString("3 %1 3 4 9 2024").arg(t1000)}));
}

// Here the third field holds the form's id instead of its name. The selection is still given by
// name, in any letter case, and applies to such a file as well.
TEST_F(Exchange, IdKeyedFileMatchesFormsByIdAndHonoursTheSelection)
{
    writeFile("in.kds", cp(QString("\"1\",\"2024\",\"%1\",\"(1000)\",\"3\",\"4\"\r\n"
                                   "\"2\",\"2024\",\"%2\",\"(1000)\",\"3\",\"4\"\r\n")
                               .arg(f30)
                               .arg(f12)));
    loadInstitution(ctx(), file("in.kds"), 2, "ЦРБ");
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 1 2024").arg(t1000),
                                      QString("2 %1 3 4 2 2024").arg(t12)}));
    // The figure of Ф30 from the first load disappears although the selection leaves that form
    // out: without the second argument of fromText, the load clears all figures of the institution
    // and then stores only the selected forms.
    loadInstitution(ctx(), file("in.kds"), 2, "ЦРБ", FormSelection::fromText("ф12"));
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 2 2024").arg(t12)}));
}

TEST_F(Exchange, ClearingSelectedFormsKeepsTheOtherForms)
{
    addFigure(2, t1000, 3, 5, 11); // ф30: kept, outside the selection
    addFigure(2, t12, 3, 5, 12);   // Ф12: replaced
    writeFile("in.kdd", cp("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"
                           "\"2\",\"2024\",\"Ф12\",\"(1000)\",\"3\",\"4\"\r\n"));
    // With true only the selected forms are cleared. Row 5 of Ф30 stays, and the file's own line
    // for Ф30 is not loaded, since the selection limits what is stored as well as what is deleted.
    loadInstitution(ctx(), file("in.kdd"), 2, "ЦРБ", FormSelection::fromText("Ф12", true));
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 5 11 2024").arg(t1000),
                                      QString("2 %1 3 4 2 2024").arg(t12)}));
    // "ЛПУ": every figure of the institution goes first.
    loadInstitution(ctx(), file("in.kdd"), 2, "ЦРБ", FormSelection::fromText("Ф12", false));
    // The Ф30 figure that survived the previous load is now gone, and nothing replaces it because
    // the form is not selected.
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 2 2024").arg(t12)}));
}

// One file mixes a line feed, a blank line, a lone carriage return and a last line with no end at
// all. All three figures must load, so a blank line is passed over and is not taken for a broken
// one.
TEST_F(Exchange, ReaderTakesAnyLineEndAndTheExponentForm)
{
    writeFile("in.kdd", cp("\"1E2\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\n"
                           "\r\n"
                           "\"-2.5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\"\r"
                           "\"1.5E-6\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"6\""));
    EXPECT_EQ(loadInstitution(ctx(), file("in.kdd"), 2, "ЦРБ").inserted, 3);
    // The value 1.5e-06 is how figures() prints the stored number; it is not the form used in the
    // files, which is 1.5E-6.
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 100 2024").arg(t1000),
                                      QString("2 %1 3 5 -2.5 2024").arg(t1000),
                                      QString("2 %1 3 6 1.5e-06 2024").arg(t1000)}));
}

// A load begins by replacing figures, so a file with nothing usable would wipe the institution and
// put nothing back. Each case must raise an error that names the file and the reason, and leave
// both storage tables as they were.
TEST_F(Exchange, FileOfWhichNoLineLoadsIsRefusedBeforeAnythingIsDeleted)
{
    addFigure(2, t1000, 3, 4, 5);
    addFigure(2, t1000, 3, 4, 6, 2023);
    addFigure(7, t1000, 3, 4, 8, 2024, "repdata");
    const QStringList before = figures(), reportBefore = figures("repdata");
    const QString line = QString("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n");
    const struct {
        QByteArray bytes;
        const char* reason;
        // False only for the unknown form: the report reader would accept that line, so there is
        // no refusal to test.
        bool reportToo = true; // the report reader stores lines of unknown tables too
    } cases[] = {
        {cp("\"1\",\"2023\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"),
         "нет строк за 2024 год (в нем строки за 2023)"},
        {QByteArray(), "нет строк данных"},
        {QByteArray("\r\n\r\n"), "нет строк данных"},
        {line.toUtf8(), "не в кодировке Windows-1251: текст записан в кодировке UTF-8"},
        {cp("\"1\",\"2024\",\"Ф99\",\"(1000)\",\"3\",\"4\"\r\n"), "не относится к таблицам форм",
         false},
    };
    for (const auto& c : cases) {
        writeFile("none.kdd", c.bytes);
        // Each file goes through both readers, first into unit 2 of data and then into unit 7 of
        // repdata.
        for (const bool report : {false, true}) {
            if (report && !c.reportToo)
                continue;
            // Caught by hand instead of with EXPECT_THROW because the text of the message is
            // checked too; reaching ADD_FAILURE means the file was accepted.
            try {
                if (report)
                    loadReport(ctx(), file("none.kdd"), 7, "Свод");
                else
                    loadInstitution(ctx(), file("none.kdd"), 2, "ЦРБ");
                ADD_FAILURE() << "loaded: " << c.reason;
            } catch (const KdsError& e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.what();
                EXPECT_TRUE(e.message().contains("none.kdd")) << e.what();
            }
        }
        EXPECT_EQ(figures(), before) << c.reason;
        EXPECT_EQ(figures("repdata"), reportBefore) << c.reason;
    }
}

// Unlike the institution reader, this one does not check the data area: column 1, row 1 is stored.
// A line whose table is unknown is kept under table -1 instead of being dropped. Only the line of
// 2023 is left out, and the figure stored earlier in row 5 is replaced.
TEST_F(Exchange, ReportReaderStoresEveryLineOfTheYear)
{
    addFigure(7, t1000, 3, 4, 5, 2024, "repdata");
    writeFile("r.rps", cp(QString("\"1\",\"2024\",\"%1\",\"(1000)\",\"1\",\"1\"\r\n"
                                  "\"2\",\"2024\",\"%1\",\"(7777)\",\"3\",\"4\"\r\n"
                                  "\"3\",\"2023\",\"%1\",\"(1000)\",\"3\",\"4\"\r\n")
                              .arg(f30)));
    const LoadResult r = loadReport(ctx(), file("r.rps"), 7, "Свод");
    EXPECT_EQ(r.message, QStringLiteral("Данные по Свод загружены из файла"));
    EXPECT_EQ(figures("repdata"),
              QStringList({"7 -1 3 4 2 2024", QString("7 %1 1 1 1 2024").arg(t1000)}));
}

TEST_F(Exchange, FormAndTableReadersReplaceOnlyTheirPart)
{
    addFigure(2, t1000, 3, 9, 100); // current form: replaced
    addFigure(2, t2000, 3, 9, 200); // current form, other table
    addFigure(2, t12, 3, 9, 300);   // another form: kept
    writeFile("in.kdd", cp("\"1\",\"2024\",\"ф30\",\"(1000)\",\"3\",\"4\"\r\n"
                           "\"2\",\"2024\",\"Ф30\",\"(2000)\",\"3\",\"4\"\r\n"
                           "\"3\",\"2024\",\"Ф12\",\"(1000)\",\"3\",\"4\"\r\n"));
    // Only (1000) of Ф30 is cleared and loaded. The file also has lines for (2000) and Ф12, but
    // the old 200 and 300 must stay.
    const LoadResult table = loadTable(ctx(), file("in.kdd"), "data", 2, f30, "(1000)");
    EXPECT_EQ(table.inserted, 1);
    EXPECT_TRUE(table.message.startsWith("Таблица Ф30Т(1000) загружена из "));
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 1 2024").arg(t1000),
                                      QString("2 %1 3 9 200 2024").arg(t2000),
                                      QString("2 %1 3 9 300 2024").arg(t12)}));
    // The wider scope now takes both tables of Ф30, so 200 gives way to the file's 2, while Ф12
    // still keeps its 300 and not the 3 from the file.
    const LoadResult form = loadForm(ctx(), file("in.kdd"), "data", 2, f30);
    EXPECT_EQ(form.inserted, 2);
    EXPECT_TRUE(form.message.startsWith("Форма Ф30 загружена из "));
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 1 2024").arg(t1000),
                                      QString("2 %1 3 4 2 2024").arg(t2000),
                                      QString("2 %1 3 9 300 2024").arg(t12)}));
    // The storage table comes in as text, and SQL cannot bind a table name as a parameter, so a
    // name that is not a storage table has to be refused.
    EXPECT_THROW(loadForm(ctx(), file("in.kdd"), "data; DROP TABLE data", 2, f30), KdsError);
}

// A file whose name matches no institution is reported through the prompt and listed as skipped,
// and the load goes on to the next. The unknown file stands in the middle of the list to show that
// the one after it still loads.
TEST_F(Exchange, GroupLoadFindsInstitutionsByFileName)
{
    const QByteArray line = cp("\"5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n");
    writeFile("ЦРБ - Годовой - 2024.kdd", line);
    writeFile("поликлиника 2.kdd", line); // letter case does not matter
    writeFile("Нет такого.kdd", line);
    ScriptedPrompt prompt;
    const GroupLoadResult r = loadGroup(
        ctx(),
        {file("ЦРБ - Годовой - 2024.kdd"), file("Нет такого.kdd"), file("поликлиника 2.kdd")}, {},
        &prompt);
    EXPECT_EQ(r.loadedFiles, 2);
    EXPECT_EQ(r.skipped, QStringList({"Нет такого"}));
    EXPECT_EQ(prompt.messages(),
              QStringList({"Учреждение Нет такого не найдено.\nВоспользуйтесь режимом одиночного "
                           "ввода"}));
    EXPECT_EQ(r.message, QStringLiteral("Подгрузка информации закончена"));
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 5 2024").arg(t1000),
                                      QString("3 %1 3 4 5 2024").arg(t1000)}));
}

TEST_F(Exchange, GroupLoadOfTwoFilesOfOneInstitutionKeepsTheLast)
{
    writeFile("ЦРБ.kdd", cp("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"));
    writeFile("ЦРБ - Годовой - 2024.kdd", cp("\"2\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\"\r\n"));
    // Both names lead to unit 2. Only row 5 from the later file remains, so the figures of the two
    // files are not merged, and the institution counts as one loaded file.
    const GroupLoadResult r = loadGroup(ctx(), {file("ЦРБ.kdd"), file("ЦРБ - Годовой - 2024.kdd")});
    EXPECT_EQ(r.loadedFiles, 1);
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 5 2 2024").arg(t1000)}));
}

TEST_F(Exchange, GarbledFileLeavesTheDatabaseUntouched)
{
    addFigure(2, t1000, 3, 4, 5);
    addFigure(3, t1000, 3, 4, 6);
    const QStringList before = figures();
    const QByteArray good = cp("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\"\r\n");
    const struct {
        QByteArray tail;
        // A decimal comma is reported as a missing quote because the comma splits the field: "2,5"
        // falls apart into "2 and 5". The value 1e308 is a valid double but lies outside the
        // limits for a figure, as does -2e15.
        const char* why;
    } cases[] = {
        {cp("\"2\",\"2024\",\"Ф30\",\"(1000)\",\"3\""), "в строке меньше шести полей"},
        {cp("\"2\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5"), "поле 6 не заключено в кавычки"},
        {cp("\"2,5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\""), "поле 1 не заключено в кавычки"},
        {cp("\"x\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\""), "значение \"x\" не число"},
        {cp("\"inf\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\""), "значение \"inf\" не число"},
        {cp("\" 2\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\""), "значение \" 2\" не число"},
        {cp("\"2\",\"2024\",\"Ф30\",\"(1000)\",\"3.5\",\"5\""), "номер графы \"3.5\" не целое"},
        {cp("\"1e308\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\""),
         "значение \"1e308\" вне допустимых пределов"},
        {cp("\"-2e15\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\""), "вне допустимых пределов"},
        // A megabyte of a bad value is not echoed whole.
        {"\"" + QByteArray(1 << 20, '7') + "x\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\"",
         "значение \"777777777777"},
    };
    for (const auto& c : cases) {
        writeFile("ЦРБ.kdd", good + c.tail);
        writeFile("Поликлиника 2.kdd", good);
        for (int group = 0; group < 2; ++group) {
            try {
                // The sound file of the other institution comes first, so the check on figures()
                // shows that the group load is all or nothing across its files, not file by file.
                if (group)
                    loadGroup(ctx(), {file("Поликлиника 2.kdd"), file("ЦРБ.kdd")});
                else
                    loadInstitution(ctx(), file("ЦРБ.kdd"), 2, "ЦРБ");
                ADD_FAILURE() << "loaded: " << c.why;
            } catch (const KdsError& e) {
                EXPECT_TRUE(e.message().contains("ЦРБ.kdd, строка 2: ")) << e.what();
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.why))) << e.what();
                // Matters for the last case, where the value is 1,048,576 sevens and an x: the
                // message may quote only its beginning.
                EXPECT_LT(e.message().size(), 400);
            }
            EXPECT_EQ(figures(), before) << c.why;
        }
    }
    // A file that cannot be opened has to end in the same kind of error, again with the old
    // figures in place.
    EXPECT_THROW(loadInstitution(ctx(), file("missing.kdd"), 2, "ЦРБ"), KdsError);
    EXPECT_EQ(figures(), before);
}

TEST_F(Exchange, DatabaseErrorRollsTheLoadBack)
{
    addFigure(2, t1000, 3, 4, 5);
    const QStringList before = figures();
    writeFile("ЦРБ.kdd", cp("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"5\"\r\n"
                            "\"2\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"6\"\r\n"));
    // The trigger lets value 1 through and aborts on value 2, so the failure comes from the
    // database in the middle of the load, after the file itself has passed every check. The old
    // figure must come back and the first line must not stay.
    sql::exec(data, "CREATE TRIGGER refuse BEFORE INSERT ON data WHEN NEW.data = 2 "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(loadInstitution(ctx(), file("ЦРБ.kdd"), 2, "ЦРБ"), KdsError);
    EXPECT_EQ(figures(), before);
}

// Folder names go through the same replacement as file names: the group called ".." becomes "__"
// and the slash in an institution's name an underscore. Both files therefore stay below the data
// folder of the year.
TEST_F(Exchange, GroupUnloadMirrorsTheTreeInsideTheDataFolder)
{
    addFigure(2, t1000, 3, 4, 1);
    addFigure(3, t1000, 3, 4, 2);
    UnitNode root{"Область", 1, 0, {}};
    UnitNode group{"..", 10, 1, {{"ЦРБ", 2, 2, {}}}};
    root.children = {group, {"Поликлиника/2", 3, 3, {}}};
    const GroupUnloadResult r = unloadGroup(ctx(), root);
    EXPECT_EQ(r.message, QStringLiteral("Выгрузка закончена"));
    EXPECT_EQ(r.files, 2);
    const QString dataDir = base + "2024/data/";
    EXPECT_EQ(test::readBytes(dataDir + "Область/__/ЦРБ - Годовой - 2024.kdd"),
              cp("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"));
    EXPECT_TRUE(QFileInfo::exists(dataDir + "Область/Поликлиника_2 - Годовой - 2024.kdd"));
    // The files load back by their names, the one with a replaced character included.
    sql::exec(main, "UPDATE administration SET unit = 'Поликлиника/2' WHERE id = 3");
    // Unit 3 now bears the name with the slash while its file has an underscore, so the load must
    // compare names after the same replacement.
    sql::exec(data, "DELETE FROM data");
    const GroupLoadResult back =
        loadGroup(ctx(), {dataDir + "Область/__/ЦРБ - Годовой - 2024.kdd",
                          dataDir + "Область/Поликлиника_2 - Годовой - 2024.kdd"});
    EXPECT_TRUE(back.skipped.isEmpty());
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 1 2024").arg(t1000),
                                      QString("3 %1 3 4 2 2024").arg(t1000)}));
}

TEST_F(Exchange, GroupUnloadKeepsSameNamedAndLongNamedInstitutionsApart)
{
    addFigure(2, t1000, 3, 4, 1);
    addFigure(3, t1000, 3, 4, 2);
    const QString dataDir = base + "2024/data/";
    // The two names differ only in letter case, and on a file system that ignores case one file
    // would overwrite the other. Both therefore get the institution's id after the year, and a
    // single note tells the user.
    UnitNode twins{"Область", 1, 0, {{"ЦРБ", 2, 1, {}}, {"црб", 3, 2, {}}}};
    const GroupUnloadResult r = unloadGroup(ctx(), twins);
    EXPECT_EQ(r.files, 2);
    EXPECT_EQ(test::readBytes(dataDir + "Область/ЦРБ - Годовой - 2024 - 2.kdd"),
              cp("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"));
    EXPECT_EQ(test::readBytes(dataDir + "Область/црб - Годовой - 2024 - 3.kdd"),
              cp("\"2\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"));
    ASSERT_EQ(r.notes.size(), 1);
    EXPECT_TRUE(r.notes.first().contains("црб - Годовой - 2024 - 3.kdd"))
        << r.notes.first().toStdString();

    // A name longer than a file name may be: cut, and still found by the group load.
    const QString longName =
        QString("Государственное бюджетное учреждение здравоохранения ").repeated(6);
    // The phrase is 53 characters long, so six of them make 318, or 612 bytes in UTF-8, where each
    // Cyrillic letter takes two. The usual limit for one path component is 255 bytes.
    sql::exec(main, "UPDATE administration SET unit = ? WHERE id = 3", {longName});
    UnitNode region{longName, 1, 0, {{longName, 3, 1, {}}}};
    const GroupUnloadResult cut = unloadGroup(ctx(), region, home.path("out"));
    EXPECT_EQ(cut.files, 1);
    QStringList found;
    for (QDirIterator it(home.path("out"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    ASSERT_EQ(found.size(), 1);
    // The region has the long name too, so each part below the output folder is checked, folders
    // as well as the file. The length is measured in encoded bytes, since counting characters
    // would let a Cyrillic name run over.
    for (const QString& part : found.first().mid(home.path("out").size() + 1).split('/'))
        EXPECT_LE(QFile::encodeName(part).size(), 255);
    sql::exec(data, "DELETE FROM data");
    // The cut name no longer equals the one in the database, yet the file must still lead back to
    // unit 3.
    const GroupLoadResult back = loadGroup(ctx(), found);
    EXPECT_TRUE(back.skipped.isEmpty());
    EXPECT_EQ(figures(), QStringList({QString("3 %1 3 4 2 2024").arg(t1000)}));
}

// Once two institutions share a name, only the name together with the id identifies one. The
// unload therefore has to add the id, and the group load has to refuse a file that lacks it rather
// than pick one of the two.
TEST_F(Exchange, InstitutionsOfOneNameLoadByTheIdTheUnloadWritesAndOnlySo)
{
    sql::exec(main, "INSERT INTO administration (id, unit, dependence, ind) VALUES "
                    "(24, 'ЦРБ', 10, 1), (10, 'Район Б', 1, 3)");
    addFigure(2, t1000, 3, 4, 1);
    addFigure(24, t1000, 3, 4, 24);
    // The two are in different folders, where the old unload gave neither an id.
    const UnitNode region{
        "Область", 1, 0, {{"ЦРБ", 2, 1, {}}, {"Район Б", 10, 2, {{"ЦРБ", 24, 3, {}}}}}};
    const GroupUnloadResult unload = unloadGroup(ctx(), region);
    const QString dataDir = base + "2024/data/Область/";
    const QString of2 = dataDir + "ЦРБ - Годовой - 2024 - 2.kdd";
    const QString of24 = dataDir + "Район Б/ЦРБ - Годовой - 2024 - 24.kdd";
    ASSERT_TRUE(QFileInfo::exists(of2));
    ASSERT_TRUE(QFileInfo::exists(of24));
    ASSERT_EQ(unload.notes.size(), 1);
    EXPECT_EQ(unload.notes.first(),
              "Несколько учреждений носят имя \"ЦРБ\": их файлы названы с кодом учреждения после "
              "года (ЦРБ - Годовой - 2024 - 2.kdd, ЦРБ - Годовой - 2024 - 24.kdd)");

    // Each file goes back to its own institution, whatever the order.
    sql::exec(data, "DELETE FROM data");
    // The files are given in the reverse order of the unload, so a load that matched them by
    // position would swap the values 1 and 24.
    const GroupLoadResult back = loadGroup(ctx(), {of24, of2});
    EXPECT_TRUE(back.skipped.isEmpty()) << back.skipped.join(", ").toStdString();
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 1 2024").arg(t1000),
                                      QString("24 %1 3 4 24 2024").arg(t1000)}));

    // A shared name without an id, or with the id of another institution, is not loaded.
    const QByteArray line = cp("\"5\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n");
    writeFile("ЦРБ.kdd", line);
    writeFile("ЦРБ - Годовой - 2024.kdd", line);
    // Id 3 exists, but it belongs to Поликлиника 2. Name and id must agree, so neither is enough
    // by itself here.
    writeFile("ЦРБ - Годовой - 2024 - 3.kdd", line);
    // This name belongs to one institution only, so it loads without an id; it is the single file
    // counted below.
    writeFile("Поликлиника 2 - Годовой - 2024.kdd", line);
    const QStringList before = figures();
    ScriptedPrompt prompt;
    const GroupLoadResult r = loadGroup(ctx(),
                                        {file("ЦРБ.kdd"), file("ЦРБ - Годовой - 2024.kdd"),
                                         file("ЦРБ - Годовой - 2024 - 3.kdd"),
                                         file("Поликлиника 2 - Годовой - 2024.kdd")},
                                        {}, &prompt);
    EXPECT_EQ(r.loadedFiles, 1);
    EXPECT_EQ(r.skipped, QStringList({"ЦРБ (коды 2, 24)", "ЦРБ (коды 2, 24)", "ЦРБ (код 3)"}));
    EXPECT_EQ(prompt.messages(),
              QStringList({"Учреждений с именем ЦРБ несколько (коды 2, 24): файл ЦРБ.kdd не "
                           "загружен.\nВоспользуйтесь режимом одиночного ввода",
                           "Учреждений с именем ЦРБ несколько (коды 2, 24): файл ЦРБ - Годовой - "
                           "2024.kdd не загружен.\nВоспользуйтесь режимом одиночного ввода",
                           "Учреждение ЦРБ с кодом 3 не найдено (учреждения с этим именем: 2, "
                           "24).\nВоспользуйтесь режимом одиночного ввода"}));
    // The new line can simply be appended because the figures are listed as text, where "24" comes
    // before "3".
    EXPECT_EQ(figures(), before + QStringList{QString("3 %1 3 4 5 2024").arg(t1000)});

    // The forms list's group load of a table reads the names the same way.
    const GroupLoadResult table = loadTableGroup(ctx(), {file("ЦРБ.kdd"), of24}, f30, "(1000)");
    // Only the file that carries id 24 is loaded; the plain ЦРБ.kdd is as ambiguous for one table
    // as for a whole institution.
    EXPECT_EQ(table.loadedFiles, 1);
    EXPECT_EQ(table.skipped, QStringList({"ЦРБ (коды 2, 24)"}));
}

// Compares the institution that a file name points to with the one chosen for the load. The result
// is empty when there is nothing to ask: the name fits the target, or it belongs to no
// institution, as with "Свод района".
TEST_F(Exchange, AFileNamedAfterAnotherInstitutionIsTold)
{
    sql::exec(main, "INSERT INTO administration (id, unit, dependence, ind) VALUES "
                    "(24, 'ЦРБ', 1, 3)");
    struct Case {
        const char* file;
        int target;
        QString question; // empty: the file is the target's own or nobody's
    };
    // "ЦРБ.kdd" raises no question for unit 24, since the shared name fits it as well as unit 2.
    // When an id in the file name points to the other bearer of the name, the question adds both
    // codes, because the names alone would read the same.
    const QList<Case> cases = {
        {"Поликлиника 2 - Годовой - 2024.kdd", 2,
         "Имя файла \"Поликлиника 2 - Годовой - 2024.kdd\" указывает на учреждение \"Поликлиника "
         "2\", а данные загружаются в \"ЦРБ\".\nЗагрузить файл в \"ЦРБ\"?"},
        {"поликлиника 2.kdd", 3, ""},
        {"ЦРБ.kdd", 24, ""},
        {"Свод района.kdd", 2, ""},
        {"ЦРБ - Годовой - 2024 - 24.kdd", 24, ""},
        {"ЦРБ - Годовой - 2024 - 24.kdd", 2,
         "Имя файла \"ЦРБ - Годовой - 2024 - 24.kdd\" указывает на учреждение \"ЦРБ (код 24)\", "
         "а данные загружаются в \"ЦРБ (код 2)\".\nЗагрузить файл в \"ЦРБ (код 2)\"?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto foreign = foreignInstitutionFile(main, file(c.file), c.target);
        EXPECT_EQ(foreign ? foreign->question() : QString(), c.question);
    }
    // The same finding worded for the command line, where --force takes the place of an answer.
    // The result is used without a check, so it must not be empty here.
    EXPECT_EQ(foreignInstitutionFile(main, file("ЦРБ.kdd"), 3)->refusal(),
              "Имя файла \"ЦРБ.kdd\" указывает на учреждение \"ЦРБ\", а не на \"Поликлиника "
              "2\". Данные не загружены; загрузить их в \"Поликлиника 2\" всё же можно с --force");
}

// A trailing number counts as an id only when a year stands before it. In "ЦРБ - Годовой - 2024"
// the last number is the year itself, and "прошлый" is no year, so neither gives an id. The period
// may have any text, and the folder part is optional.
TEST(ExchangeLine, TheIdAfterTheYear)
{
    EXPECT_EQ(institutionIdFromFile("/d/ЦРБ - Годовой - 2024 - 24.kdd"), 24);
    EXPECT_EQ(institutionIdFromFile("ЦРБ - 1 квартал - 2024 - 7.kds"), 7);
    EXPECT_EQ(institutionIdFromFile("ЦРБ - Годовой - 2024.kdd"), std::nullopt);
    EXPECT_EQ(institutionIdFromFile("ЦРБ.kdd"), std::nullopt);
    EXPECT_EQ(institutionIdFromFile("ЦРБ - Годовой - 2024 - x.kdd"), std::nullopt);
    EXPECT_EQ(institutionIdFromFile("ЦРБ - Годовой - прошлый - 24.kdd"), std::nullopt);
}

TEST_F(Exchange, TableGroupLoadReplacesOneTableOfEachInstitution)
{
    addFigure(2, t1000, 3, 9, 100);
    addFigure(2, t2000, 3, 9, 200);
    writeFile("ЦРБ.kdd", cp("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"
                            "\"2\",\"2024\",\"Ф30\",\"(2000)\",\"3\",\"4\"\r\n"
                            "\"3\",\"2024\",\"Ф30\",\"(1000)\",\"1\",\"4\"\r\n"));
    // Only the first line is stored: the second belongs to (2000) and the third to column 1,
    // outside the data area. The old 100 in (1000) is replaced, the 200 in (2000) kept.
    const GroupLoadResult r = loadTableGroup(ctx(), {file("ЦРБ.kdd")}, f30, "(1000)");
    EXPECT_EQ(r.inserted, 1);
    EXPECT_EQ(figures(), QStringList({QString("2 %1 3 4 1 2024").arg(t1000),
                                      QString("2 %1 3 9 200 2024").arg(t2000)}));
}

TEST_F(Exchange, PresenceReportCountsLinesPerTable)
{
    sql::exec(main, "UPDATE tables SET tablen = '(2000а)' WHERE ident = ?", {t2000});
    // The new table number reaches countLinesPerTable through the catalogues, hence the rebuild.
    catalogues.rebuild(main);
    writeFile("ЦРБ.kdd", cp("\"1\",\"2024\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"
                            "\"1\",\"2024\",\"ф30\",\"(1000)\",\"1\",\"1\"\r\n"
                            "\"1\",\"2024\",\"Ф30\",\"(2000а)\",\"3\",\"4\"\r\n"
                            "\"1\",\"2024\",\"Ф30\",\"(2000А)\",\"3\",\"4\"\r\n" // letter case
                            "\"1\",\"2023\",\"Ф30\",\"(1000)\",\"3\",\"4\"\r\n"
                            "\"1\",\"2024\",\"Ф12\",\"(5)\",\"3\",\"4\"\r\n"));
    const QMap<int, int> counts = countLinesPerTable(ctx(), file("ЦРБ.kdd"));
    // Table (1000) gets 2 because the line for column 1, row 1 counts too; presence is about
    // lines, not about cells that would load. Form names match in any letter case but table
    // numbers do not, so (2000А) adds nothing to (2000а). The line of 2023 and the unknown table
    // (5) are left out.
    EXPECT_EQ(counts, (QMap<int, int>{{t1000, 2}, {t2000, 1}}));
}

// The choices follow the catalogue and cover every form, with those of the current selection
// ticked whatever the letter case.
TEST_F(Exchange, FormChoicesOfTheSelectionDialog)
{
    const auto choices = formChoices(catalogues, FormSelection::fromText("ф12"));
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].text, QStringLiteral("Ф30 - Сведения"));
    EXPECT_FALSE(choices[0].ticked);
    EXPECT_TRUE(choices[1].ticked);
    // The first flag alone decides between "Все" and a list: the same two ticked forms are spelled
    // out by name when it is false.
    EXPECT_EQ(FormSelection::fromTicked({"Ф30", "Ф12"}, true, true).label(), QStringLiteral("Все"));
    EXPECT_EQ(FormSelection::fromTicked({"Ф30", "Ф12"}, false, true).text(),
              QStringLiteral("Ф30,Ф12"));
    // Clearing only the selected forms has no meaning when none is ticked, so the flag passed as
    // true comes back false.
    EXPECT_FALSE(FormSelection::fromTicked({}, false, true).clearSelectedOnly);
}
