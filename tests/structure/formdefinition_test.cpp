/*
 * Exports a form to its text file, imports such files and checks both against the database and the
 * exact bytes. A file holds one record per line with fields split by "#", in Windows-1251: the
 * form, then each table followed by its rows, columns and titles. The fixture gives every test a
 * new configuration and, on request, one form with two tables whose export is known in full. From
 * that good file the tests derive damaged ones and expect an error that names the line, with the
 * structure left as it was.
 */
#include "common/codec.h"
#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "structure/formdefinitionfile.h"
#include "support/testsupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kds;
using namespace kds::formdef;

namespace {

QByteArray cp(const QString& text) { return codec::toCp1251(text); }

// The text in KOI8-R, as a file from a system of that code page would hold it.
QByteArray koi8r(const QString& text)
{
    // The place of a letter in this string is its offset in the KOI8-R block that starts at 0xC0,
    // with capitals 0x20 higher. For example "ф" stands at 6 and gives 0xC6, and "Ф" gives 0xE6.
    // The order must not be changed to the alphabetical one.
    const QString small = QStringLiteral("юабцдефгхийклмнопярстужвьызшэщчъ");
    QByteArray out;
    for (QChar c : text) {
        const qsizetype at = small.indexOf(c.toLower());
        // ASCII passes through unchanged, control characters included, which keeps "#" and the
        // line ends in place. Any other character outside the table becomes "?".
        if (c.unicode() < 0x80 || at < 0)
            out += c.unicode() < 0x80 ? char(c.unicode()) : '?';
        else
            out += char(0xC0 + at + (c.isUpper() ? 0x20 : 0));
    }
    return out;
}

class FormFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first: the two handles below are looked up by the connection names that the
        // configuration opens.
        test::makeConfiguration(home, 2024);
        main = QSqlDatabase::database(database::kMain);
        data = QSqlDatabase::database(database::kData);
    }
    // The data is chosen so that the export has something to convert: a colon in the form's title,
    // a scan of NULL, fractional sizes, a title text with a line break and an empty title text.
    // Table (1000) is inserted before (0900), so idents run against the order of the numbers.
    int insertForm()
    {
        const int form = static_cast<int>(sql::lastId(sql::exec(
            main, "INSERT INTO forms (formname, decipher, ind, net) VALUES ('Ф30', 'Сведения "
                  "об учреждении: итоги', 3, 1)")));
        t1 = static_cast<int>(sql::lastId(sql::exec(
            main,
            "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, fixrows, "
            "floattype, scan) VALUES (?, '(1000)', 'Штаты', 5, 10, 1, 2, 1, NULL)",
            {form})));
        t2 = static_cast<int>(sql::lastId(sql::exec(
            main,
            "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, fixrows, "
            "floattype, scan) VALUES (?, '(0900)', 'Кадры', 3, 4, 1, 1, 0, 2)",
            {form})));
        sql::exec(main, "INSERT INTO rows VALUES (?, 1, 20), (?, 2, 18.5)", {t1, t1});
        sql::exec(main, "INSERT INTO columns VALUES (?, 1, 64), (?, 2, 40.25)", {t1, t1});
        // The text holds a character 3 followed by CR LF, a line break that cannot go into a file
        // of one record per line as it is.
        sql::exec(main,
                  "INSERT INTO titles VALUES (?, 1, 1, 1, 1, 2, 1, 'Arial', 10, 1, 0, 'ab', ?)",
                  {t1, QString("Наименование") + QChar(3) + "\r\nвсего"});
        sql::exec(main, "INSERT INTO titles VALUES (?, 2, 1, 2, 1, 2, 1, 'Arial', 8, 0, 1, '', '')",
                  {t1});
        sql::exec(main, "INSERT INTO columns VALUES (?, 1, 50)", {t2}); // no titles: last table
        return form;
    }
    QString file(const QString& name) const { return home.path(name); }
    QVariant value(const QString& statement, const QVariantList& values = {})
    {
        return sql::scalar(main, statement, values);
    }

    test::TempHome home;
    QSqlDatabase main, data;
    int t1 = 0, t2 = 0;
};

// What insertForm must turn into. The tables come in the order of their numbers, not of their
// idents. The colon of the form's title is dropped, a NULL scan is written as 0, CR LF inside a
// title becomes the characters 2 and 1, and an empty title text is written as one space.
const char* kExpected = "Ф30#Сведения об учреждении итоги#Да\r\n"
                        "(0900)#Кадры#3#4#1#1#False#2\r\n"
                        "гр1#50\r\n"
                        "(1000)#Штаты#5#10#1#2#True#0\r\n"
                        "стр1#20\r\n"
                        "стр2#18.5\r\n"
                        "гр1#64\r\n"
                        "гр2#40.25\r\n"
                        "заг1#1#1#1#2#1#Arial#10#True#False#ab#Наименование\x03\x02\x01всего\r\n"
                        "заг2#1#2#1#2#1#Arial#8#False#True## \r\n";

} // namespace

// Exporting, importing elsewhere and exporting again must give the same bytes, so nothing the file
// can hold is lost on the way in.
TEST_F(FormFile, ExportWritesTheFormatAndImportCreatesTheSameForm)
{
    const int form = insertForm();
    EXPECT_EQ(exportForm(main, form, file("f.frs")), QStringLiteral("Готово"));
    EXPECT_EQ(test::readBytes(file("f.frs")), cp(QString::fromUtf8(kExpected)));

    // Into another installation: the form does not exist there.
    test::TempHome other;
    // Opens the second configuration, after which the handles are fetched again by the same names.
    // From here on the test works with these and not with the fixture's main and data.
    test::makeConfiguration(other, 2024);
    QSqlDatabase otherMain = QSqlDatabase::database(database::kMain);
    ScriptedPrompt prompt;
    const ImportResult r =
        importForm(otherMain, QSqlDatabase::database(database::kData), file("f.frs"), prompt);
    EXPECT_TRUE(r.created);
    EXPECT_EQ(r.message, QStringLiteral("Готово"));
    EXPECT_TRUE(prompt.shownTexts().isEmpty());
    // The file carries no sort position, so a created form gets 999 and not the 3 it had where it
    // was exported.
    EXPECT_EQ(sql::scalar(otherMain, "SELECT ind FROM forms WHERE id = ?", {r.formId}).toInt(),
              999);
    EXPECT_EQ(sql::scalar(otherMain, "SELECT txt FROM titles WHERE \"column\" = 1").toString(),
              QString("Наименование") + QChar(3) + "\r\nвсего");
    exportForm(otherMain, r.formId, file("g.frs"));
    EXPECT_EQ(test::readBytes(file("g.frs")), test::readBytes(file("f.frs")));
}

// Rules and figures refer to a table by its ident. Importing over an existing form therefore has
// to update the table in place: with a new ident the rule and the figure added here would be left
// without their table.
TEST_F(FormFile, ReimportKeepsIdentsRulesAndFigures)
{
    const int form = insertForm();
    sql::exec(main,
              "INSERT INTO conditions (tid, \"row\", \"column\", formula) VALUES (?, 4, 3, "
              "'СТР1ГР3+1')",
              {t1});
    sql::exec(data, "INSERT INTO data VALUES (2, 5, 2024, ?, 3, 4)", {t1});
    exportForm(main, form, file("f.frs"));
    sql::exec(main, "INSERT INTO rows VALUES (?, 9, 99)", {t1}); // replaced by the file's rows
    sql::exec(main, "UPDATE tables SET name = 'старое' WHERE ident = ?", {t1});
    ScriptedPrompt prompt;
    const ImportResult r = importForm(main, data, file("f.frs"), prompt);
    EXPECT_FALSE(r.created);
    EXPECT_EQ(r.formId, form);
    EXPECT_EQ(value("SELECT count(*) FROM tables").toInt(), 2);
    EXPECT_EQ(value("SELECT name FROM tables WHERE ident = ?", {t1}).toString(), "Штаты");
    // There were three rows before the import, 1, 2 and 9. The file describes two, and the layout
    // is replaced, not merged.
    EXPECT_EQ(value("SELECT count(*) FROM rows WHERE \"table\" = ?", {t1}).toInt(), 2);
    EXPECT_EQ(value("SELECT count(*) FROM titles WHERE \"table\" = ?", {t1}).toInt(), 2);
    EXPECT_EQ(value("SELECT count(*) FROM conditions WHERE tid = ?", {t1}).toInt(), 1);
    EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM data WHERE \"table\" = ?", {t1}).toInt(), 1);
    // An existing form keeps its sort position, unlike a created one, which gets 999.
    EXPECT_EQ(value("SELECT ind FROM forms WHERE id = ?", {form}).toInt(), 3);
}

// The extra table is added after the export, so the file does not know it. Answering no keeps it,
// but it is still reported in missingTables; the second import asks again, and yes removes the
// table with its rules and figures.
TEST_F(FormFile, TablesMissingFromTheFileAreOfferedForDeletion)
{
    const int form = insertForm();
    exportForm(main, form, file("f.frs"));
    const int extra = static_cast<int>(sql::lastId(
        sql::exec(main,
                  "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, fixrows) "
                  "VALUES (?, '(3000)', 'Лишняя', 2, 2, 1, 1)",
                  {form})));
    sql::exec(main, "INSERT INTO conditions (tid, formula) VALUES (?, '1')", {extra});
    sql::exec(data, "INSERT INTO repdata VALUES (2, 5, 2024, ?, 3, 4)", {extra});
    const QString question = "Следующие таблицы отсутствуют в импорте:\r\n  - (3000)\r\n\r\n"
                             "Удалить эти таблицы сейчас? (Вы можете удалить их позже вручную)";
    ScriptedPrompt no;
    no.push(false);
    EXPECT_EQ(importForm(main, data, file("f.frs"), no).missingTables, QStringList{"(3000)"});
    EXPECT_EQ(no.questions(), QStringList{question});
    EXPECT_EQ(value("SELECT count(*) FROM tables WHERE ident = ?", {extra}).toInt(), 1);
    ScriptedPrompt yes;
    yes.push(true);
    EXPECT_TRUE(importForm(main, data, file("f.frs"), yes).missingDeleted);
    EXPECT_EQ(value("SELECT count(*) FROM tables WHERE ident = ?", {extra}).toInt(), 0);
    EXPECT_EQ(value("SELECT count(*) FROM conditions WHERE tid = ?", {extra}).toInt(), 0);
    EXPECT_EQ(sql::scalar(data, "SELECT count(*) FROM repdata").toInt(), 0);
}

// Both files name the form Ф1, and the flag is read through the id that importForm returns, so it
// does not matter whether that import created the form or replaced it.
TEST_F(FormFile, NetworkFlagIsExactlyDaOrNet)
{
    for (const auto& [flag, net] : {std::pair{"Нет", 0}, {"Да", 1}}) {
        test::writeBytes(file("n.frs"),
                         cp(QString("Ф1#Форма#%1\r\n").arg(QString::fromUtf8(flag))));
        ScriptedPrompt prompt;
        const int id = importForm(main, data, file("n.frs"), prompt).formId;
        EXPECT_EQ(value("SELECT net FROM forms WHERE id = ?", {id}).toInt(), net) << flag;
    }
}

TEST(FormFileName, ProposedNameStaysInItsFolder)
{
    EXPECT_EQ(proposedFileName("Ф30"), QStringLiteral("Ф30.frs"));
    // The slash becomes an underscore, so a form name cannot lead the proposed file out of its
    // folder.
    EXPECT_EQ(proposedFileName("../Ф30"), QStringLiteral(".._Ф30.frs"));
}

// "#" separates the fields and the format has no way to escape it, so a text with it could not be
// read back. The export is refused instead.
TEST_F(FormFile, HashInATextIsRefusedOnExport)
{
    const int form = insertForm();
    sql::exec(main, "UPDATE titles SET txt = 'Итого #1' WHERE \"column\" = 2");
    try {
        exportForm(main, form, file("f.frs"));
        FAIL() << "exported";
    } catch (const KdsError& e) {
        // The place is given as column and then row: the changed title is in column 2, row 1,
        // hence 2:1.
        EXPECT_TRUE(
            e.message().contains("таблица (1000), заголовок 2:1: текст содержит знак \"#\""))
            << e.what();
    }
    // A refused export leaves no file, not even a partly written one.
    EXPECT_FALSE(QFile::exists(file("f.frs")));
    // Clears the first cause, so the second refusal can come only from the form's title.
    sql::exec(main, "UPDATE titles SET txt = '' WHERE \"column\" = 2");
    sql::exec(main, "UPDATE forms SET decipher = 'Форма #30' WHERE id = ?", {form});
    EXPECT_THROW(exportForm(main, form, file("f.frs")), KdsError);
}

// The last record has no line end and must still be read. Its width also uses a decimal comma:
// 12,5 is stored as 12.5.
TEST_F(FormFile, LastLineOfTheFileIsStoredWithoutALineEnd)
{
    test::writeBytes(file("l.frs"),
                     cp("Ф1#Форма#Нет\r\n(1)#Т#2#2#1#1#False#0\r\nгр1#10\r\nгр2#12,5"));
    ScriptedPrompt prompt;
    const ImportResult r = importForm(main, data, file("l.frs"), prompt);
    const int ident = value("SELECT ident FROM tables WHERE form = ?", {r.formId}).toInt();
    EXPECT_EQ(
        value("SELECT group_concat(width) FROM columns WHERE \"table\" = ?", {ident}).toString(),
        "10.0,12.5");
}

// An import either succeeds as a whole or changes nothing. The form already exists here, so a
// damaged file that was partly applied would overwrite good data.
TEST_F(FormFile, GarbledFileLeavesTheStructureUntouched)
{
    const int form = insertForm();
    exportForm(main, form, file("f.frs"));
    const QByteArray good = test::readBytes(file("f.frs"));
    // One string that stands for the structure: the numbers of rows, columns and titles, the table
    // names, and each form name joined with its net flag, so Ф30 with net 1 adds "Ф301". It is
    // compared after every failed import.
    const auto countAll = [&] {
        return value("SELECT (SELECT count(*) FROM rows) || '/' || (SELECT count(*) FROM columns) "
                     "|| '/' || (SELECT count(*) FROM titles) || '/' || (SELECT group_concat(name) "
                     "FROM tables) || '/' || (SELECT group_concat(formname || net) FROM forms)")
            .toString();
    };
    const QString before = countAll();
    const struct {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {QByteArray(good).replace(cp("стр2#18.5"), cp("стр2#18x")),
         "строка 6: поле 2 \"18x\" не число"},
        {QByteArray(good).replace(cp("#True#0"), cp("#Да#0")), "строка 4: поле 7 \"Да\" не True"},
        {QByteArray(good).replace(cp("#True#0"), cp("#true#0")), "строка 4: поле 7 \"true\""},
        {QByteArray(good).left(good.indexOf(cp("#Arial#8"))), "строка 10: описание заголовка"},
        {cp("без решёток\r\n"), "строка 1: нет описания формы"},
        {QByteArray(), "строка 1: нет описания формы"},
        // Every line end doubled: an empty line after each line.
        {QByteArray(good).replace("\r\n", "\r\n\r\n"), "строка 2: пустая строка"},
        {QByteArray(good).replace(cp("гр1#64\r\n"), cp("гр1#64\r\nмусор\r\n")),
         "строка 8: строка не является описанием"},
        {QByteArray(good).replace(cp("гр1#50\r\n"), cp("гр1#50\r\n \r\n")), "строка 4: строка"},
        {QByteArray(good).replace(cp("Да\r\n"), cp("Да \r\n")), "строка 1: признак сети"},
        {QByteArray(good).replace(cp("#Да\r\n"), cp("\r\n")), "строка 1: описание формы"},
        {QByteArray(good).replace(cp("#Да\r\n"), cp("#да\r\n")), "строка 1: признак сети"},
        {QByteArray(good).replace(cp("#3#4#1#1#"), cp("#2000000000#4#1#1#")),
         "строка 2: поле 3: число 2000000000 вне допустимых пределов"},
        {QByteArray(good).replace(cp("#3#4#1#1#"), cp("#3#20000#1#1#")), "строка 2: поле 4"},
        {QByteArray(good).replace(cp("#3#4#1#1#"), cp("#3#4#5#1#")), "строка 2: поле 5"},
        {QByteArray(good).replace(cp("#3#4#1#1#"), cp("#3# 4#1#1#")),
         "строка 2: поле 4 \" 4\" не целое число"},
        {QByteArray(good).replace(cp("стр2#18.5"), cp("стр2#1e308")), "строка 6: поле 2: размер"},
        {QByteArray(good).replace(cp("стр2#18.5"), cp("стр2#inf")), "строка 6: поле 2 \"inf\""},
        {QByteArray(good).replace(cp("гр1#64\r\n"), cp("гр1#64\r\nстр3#1\r\n")),
         "строка 8: описание строки после"},
        {QByteArray(good).replace(cp("(1000)#Штаты"), cp("(0900)#Штаты")),
         "строка 4: таблица (0900) описана второй раз"},
        {QByteArray(good).replace(cp("#ab#"), cp("#abcde#")), "строка 9: поле 11"},
        // A colon outside title texts: the writer would drop it and name another form.
        {QByteArray(good).replace(cp("Ф30#"), cp("Ф3:0#")), "строка 1: поле 1 \"Ф3:0\" содержит"},
        {QByteArray(good).replace(cp("(0900)#Кадры"), cp("(0900)#Ка:дры")), "строка 2: поле 2"},
        {QByteArray("\xEF\xBB\xBF") + good, "не в кодировке Windows-1251"},
        {codec::fromCp1251(good).toUtf8(), "не в кодировке Windows-1251: текст записан в "
                                           "кодировке UTF-8"},
        {QByteArray(reinterpret_cast<const char*>(codec::fromCp1251(good).utf16()),
                    codec::fromCp1251(good).size() * 2),
         "не в кодировке Windows-1251"},
        {koi8r(codec::fromCp1251(good)), "кодировке KOI8-R"},
    };
    for (const auto& c : cases) {
        test::writeBytes(file("bad.frs"), c.bytes);
        ScriptedPrompt prompt;
        try {
            // Reaching the next line means that the damaged file was accepted. ADD_FAILURE records
            // that without leaving the loop, so the remaining cases still run.
            importForm(main, data, file("bad.frs"), prompt);
            ADD_FAILURE() << "imported: " << c.message;
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
            EXPECT_TRUE(e.message().contains("bad.frs")) << e.what();
        }
        EXPECT_EQ(countAll(), before) << c.message;
    }
    // A database refusal halfway: named by the file's line, the whole import rolled back.
    sql::exec(main, "CREATE TRIGGER refuse BEFORE INSERT ON titles WHEN NEW.fontsize = 8 "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ScriptedPrompt prompt;
    try {
        importForm(main, data, file("f.frs"), prompt);
        ADD_FAILURE() << "imported";
    } catch (const KdsError& e) {
        // The message has to name the line of the file and the statement, because the file itself
        // is in order and the cause lies in the database.
        EXPECT_TRUE(e.message().startsWith("Ошибка на строке 10\r\nSQL: INSERT INTO titles"))
            << e.what();
        EXPECT_TRUE(e.message().contains("\r\nОшибка: ")) << e.what();
    }
    EXPECT_EQ(countAll(), before);
}
