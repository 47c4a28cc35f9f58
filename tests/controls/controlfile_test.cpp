/*
 * Checks how control formulas are loaded from and written to text files of seven quoted fields,
 * and how their expressions are checked against the forms and tables of a configuration. The
 * fixture tests write a Windows-1251 file, run loadControls or one of the writers against a fresh
 * database, then compare the int_control rows, the returned rejects and messages, or the bytes on
 * disk. The two table-driven tests pass a hand-built StructureDirectory straight to the checkers
 * and need no database. Rows in int_control refer to forms by id, so the forms must be inserted
 * before any control that names them.
 */
#include "common/codec.h"
#include "common/kdserror.h"
#include "common/textfile.h"
#include "controls/controlfile.h"
#include "controls/expressioncheck.h"
#include "controls/structuredirectory.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace kds;
using namespace kds::controls;

namespace {

// Expected file contents are compared as bytes, so literals go through the same encoding as the
// files being read and written.
QByteArray cp(const QString& text) { return codec::toCp1251(text); }

// Form Ф30 with table (1000): colcount 5, rowcount 10, fixcols 1, fixrows 2 (rows 1..8,
// columns 1..5); form Ф12 without tables.
class ControlFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSqlDatabase::database only finds a connection that is already registered, so the
        // configuration has to be made before the lookup on the next line.
        test::makeConfiguration(home, 2024);
        main = QSqlDatabase::database(database::kMain);
        // The name is stored in lower case on purpose: the tests refer to the form as Ф30, and the
        // writers are expected to put it out in upper case.
        f30 = static_cast<int>(sql::lastId(
            sql::exec(main, "INSERT INTO forms (formname, decipher, ind) VALUES ('ф30', '', 1)")));
        f12 = static_cast<int>(sql::lastId(
            sql::exec(main, "INSERT INTO forms (formname, decipher, ind) VALUES ('Ф12', '', 2)")));
        addTable(f30, "(1000)");
    }
    // The number is passed with its brackets, as "(1000)", the way it appears in the table field
    // of a control line. Tests call this again to widen the structure in the middle of a run.
    void addTable(int form, const QString& number)
    {
        sql::exec(main,
                  "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                  "fixrows) VALUES (?, ?, '', 5, 10, 1, 2)",
                  {form, number});
    }
    // Gives each stored control as one string with fields joined by |, in the order of Код. A NULL
    // table is shown as the word NULL, so it can be told apart from an empty string, which would
    // otherwise look the same after toString.
    QStringList controls() const
    {
        QSqlQuery q = sql::exec(main, "SELECT formid, coalesce(tble, 'NULL'), lft, reltion, rght, "
                                      "cycl, commnt FROM int_control ORDER BY \"Код\"");
        QStringList rows;
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < 7; ++i)
                fields << q.value(i).toString();
            rows << fields.join(u'|');
        }
        return rows;
    }
    QString file(const QString& name) const { return home.path(name); }

    // GoogleTest builds a new fixture for each test, so no rows or files carry over. Members are
    // destroyed in reverse order, so the connection handle goes before the home directory object.
    test::TempHome home;
    QSqlDatabase main;
    int f30 = 0, f12 = 0;
};

} // namespace

TEST_F(ControlFiles, LoadsALineUpperCasedWithItsForm)
{
    // Five lines, of which two are stored. The blank line and the one that starts with a space are
    // passed over without a reject. The line with an empty form is inter-form and gets formid 0
    // and a NULL table. The ф99 line is rejected, giving two entries: the message, then the line
    // with its original case.
    test::writeBytes(
        file("c.kds"),
        cp("\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"\"\r\n"
           "\r\n"
           " \"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"\"\r\n"
           "\"\",\"\",\"ф30т(1000)стр1гр3\",\">=\",\"0\",\"\",\"межформенный\"\r\n"
           "\"ф99\",\"\",\"Т(1000)СТР1ГР3\",\"<\",\"Ф30Т(1000)СТР1ГР3\",\"\",\"\"\r\n"));
    const ControlLoadResult r = loadControls(main, file("c.kds"), LoadMode::Append);
    EXPECT_EQ(r.rejects, QStringList({"Несуществующая форма !Ф99!Т[1000]!СТР1!ГР3!",
                                      "\"ф99\",\"\",\"Т(1000)СТР1ГР3\",\"<\",\"Ф30Т(1000)СТР1ГР3\","
                                      "\"\",\"\""}));
    EXPECT_EQ(controls(), QStringList({QString("%1|(1000)|СТР1ГР3|=|СТР2ГР3||").arg(f30),
                                       "0|NULL|Ф30Т(1000)СТР1ГР3|>=|0||межформенный"}));
    // An expression reject adds no message ahead of this one; compare the refused database row
    // further down, whose message does come first.
    EXPECT_EQ(r.messages.first(), QStringLiteral("Загрузка контролей закончена!"));
}

TEST(LoadCheck, Expressions)
{
    // The structure of the fixture above, without a database.
    StructureDirectory s;
    s.forms.insert("Ф30", 1);
    // The key joins form and table number, and the numbers 5, 10, 1, 2 follow the same order as in
    // addTable: colcount, rowcount, fixcols, fixrows.
    s.tables << StructureDirectory::Table{"Ф30Т(1000)", 7, 5, 10, 1, 2, false, 0};
    // The limits follow from the table: 10 rows less 2 fixed leaves 8, so стр8 passes and стр9
    // fails, while гр5 passes and гр6 fails because fixed columns are not subtracted. Form and
    // table may come from the arguments or from the expression itself. A cycle may supply the
    // columns an expression lacks, but гр3 as a cycle for стр1гр3, which already has its column,
    // is refused.
    const struct {
        const char* expression;
        const char* form;
        const char* table;
        const char* cycle;
        const char* message; // nullptr: passes
    } cases[] = {
        {"стр1гр3", "Ф30", "(1000)", "", nullptr},
        {"(стр1гр3+стр2гр3)*2-стр8гр5/1.5", "Ф30", "(1000)", "", nullptr},
        {"стр[1..8]гр[1,5]", "Ф30", "(1000)", "", nullptr},
        {"стр1", "Ф30", "(1000)", "гр3..5", nullptr}, // the cycle gives the columns
        {"Т(1000)стр1гр3", "Ф30", "", "", nullptr},   // inter-table names its table
        {"ф30т(1000)стр1гр3", "", "", "", nullptr},   // inter-form names both
        {"12.5", "", "", "", nullptr},
        {"(стр1гр3", "Ф30", "(1000)", "", "Нарушен баланс скобок"},
        {")стр1гр3(", "Ф30", "(1000)", "", "Неправильная последовательность скобок"},
        {"-стр1гр3", "Ф30", "(1000)", "", "Неправильная последовательность скобок"},
        {"стр1гр3", "", "", "", "Не задана форма !СТР1!ГР3!"},
        {"СТР1ГР3", "Ф30", "", "", "Не указана таблица !Ф30!СТР1!ГР3!"},
        {"стр1гр3", "Ф30", "(2000)", "", "Несуществующая таблица !Ф30!Т[2000]!СТР1!ГР3!"},
        {"стр9гр3", "Ф30", "(1000)", "", "Строка № 9 вне рабочей области таблицы"},
        {"стр1гр0", "Ф30", "(1000)", "", "Графа № 0 вне рабочей области таблицы"},
        {"стр1гр6", "Ф30", "(1000)", "", "Графа № 6 вне рабочей области таблицы"},
        {"стр[1гр3", "Ф30", "(1000)", "", "Ошибка в выражении !Ф30!Т[1000]!СТР[1!ГР3!"},
        {"стр1гр3", "Ф30", "(1000)", "гр3", "Неправильная последовательность скобок"},
    };
    for (const auto& c : cases) {
        const auto result = loadCheck(QString::fromUtf8(c.expression), QString::fromUtf8(c.form),
                                      QString::fromUtf8(c.table), QString::fromUtf8(c.cycle), s);
        // value_or lets a case that wrongly passes show up as "passed" instead of reading an empty
        // optional. In the other branch the streamed text is evaluated only when the expectation
        // fails, that is, when result holds a message.
        if (c.message)
            EXPECT_EQ(result.value_or("passed"), QString::fromUtf8(c.message)) << c.expression;
        else
            EXPECT_FALSE(result) << c.expression << ": " << result->toStdString();
    }
}

TEST(EditorCheck, Expressions)
{
    StructureDirectory s;
    s.forms.insert("Ф30", 1);
    s.forms.insert("Ф12", 2);
    s.tables << StructureDirectory::Table{"Ф30Т(1000)", 7, 5, 10, 1, 2, false, 0};
    // Table (1) exists under Ф12 alone, so Т(1) checked for Ф30 is reported as missing: tables are
    // looked up together with their form. With 3 rows and 1 fixed, СТР2 is its last valid row.
    s.tables << StructureDirectory::Table{"Ф12Т(1)", 8, 3, 3, 1, 1, false, 0};
    const struct {
        const char* expression;
        // Says how much the expression must name itself: with 0 the form and table come from the
        // arguments, with 1 it must name the table, with 2 both the form and the table.
        int kind;
        const char* message; // nullptr: passes
    } cases[] = {
        {"стр1гр3+стр8гр5", 0, nullptr},
        {"Т(1000)СТР1ГР3*2", 1, nullptr},
        {"Ф12Т(1)СТР2ГР3-Ф30Т(1000)СТР1ГР1", 2, nullptr},
        {"(стр1гр3", 0, "Нарушен баланс скобок"},
        {")стр1гр3(", 0, "Неправильная последовательность скобок"},
        {"-стр1гр3", 0, ""},
        {"СТР1ГР3", 1, "Не задана таблица"},
        {"Т(1)СТР1ГР3", 1, "Несуществующая таблица - Т[1]СТР1ГР3"},
        {"Т(1000)СТР1ГР3", 2, "Не задана форма"},
        {"Ф99Т(1000)СТР1ГР3", 2, "Несуществующая форма - Ф99Т[1000]СТР1ГР3"},
        {"стр9гр3", 0, "Строка № 9 вне рабочей области таблицы"},
        {"стр[1гр3", 0, "Ошибка в выражении"},
    };
    for (const auto& c : cases) {
        const CheckResult r =
            checkExpression(QString::fromUtf8(c.expression), c.kind, "Ф30", "(1000)", s);
        // The verdict is checked apart from the text because a failure can carry an empty message,
        // as -стр1гр3 does.
        EXPECT_EQ(r.passed, c.message == nullptr) << c.expression;
        if (c.message) {
            EXPECT_EQ(r.message, QString::fromUtf8(c.message)) << c.expression;
        }
    }
}

TEST_F(ControlFiles, RejectsFileLoadsAgainOnceTheStructureFits)
{
    const QString line = "\"Ф30\",\"(2000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"проверка\"";
    test::writeBytes(file("c.kds"), cp(line + "\r\n"));
    const ControlLoadResult first = loadControls(main, file("c.kds"), LoadMode::Append);
    EXPECT_EQ(first.inserted, 0);
    EXPECT_EQ(first.rejectsFile, file("Несогласованные контроли.kds"));
    // The rejects file holds the message followed by the untouched source line, so it can be fed
    // back to the loader as it is.
    EXPECT_EQ(test::readBytes(first.rejectsFile),
              cp("Несуществующая таблица !Ф30!Т[2000]!СТР1!ГР3!\r\n" + line + "\r\n"));
    EXPECT_EQ(first.messages.last(), "Обнаружены контроли, не согласующиеся с Вашей структурой "
                                     "форм!\nСм. файл \"Несогласованные контроли\"");
    EXPECT_TRUE(controls().isEmpty());

    // The second load sees the new table, so the structure is taken from the database at each
    // load. The message line in the rejects file does not begin with a quote and is passed over,
    // leaving one control to insert.
    addTable(f30, "(2000)");
    const ControlLoadResult again = loadControls(main, first.rejectsFile, LoadMode::Append);
    EXPECT_EQ(again.inserted, 1);
    EXPECT_TRUE(again.rejects.isEmpty());
    EXPECT_EQ(controls(), QStringList({QString("%1|(2000)|СТР1ГР3|=|СТР2ГР3||проверка").arg(f30)}));
}

TEST_F(ControlFiles, UnloadAndReplaceReproduceTheControls)
{
    // The mixed case is deliberate: the writer puts expressions out as stored, and loading them
    // back turns both sides and the cycle to upper case but leaves the comment alone. The empty
    // table of the third row comes back as NULL.
    sql::exec(main,
              "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, commnt) "
              "VALUES (?, '(1000)', 'стр1', '>=', 'стр2', 'гр[3..5]', 'к: 1'), "
              "(?, NULL, 'Т(1000)СТР1ГР3', '=', '0', '', 'меж'), "
              "(0, '', 'Ф30Т(1000)СТР1ГР3', '<=', 'Ф30Т(1000)СТР2ГР3', '', 'форм')",
              {f30, f30});
    // The first 26 characters are the fixed wording up to and including the space after "файл";
    // the rest is not compared.
    EXPECT_EQ(writeAllControls(main, file("all.kds")).left(26), "Контроли выгружены в файл ");
    EXPECT_EQ(test::readBytes(file("all.kds")),
              cp("\"Ф30\",\"(1000)\",\"стр1\",\">=\",\"стр2\",\"гр[3..5]\",\"к: 1\"\r\n"
                 "\"Ф30\",\"\",\"Т(1000)СТР1ГР3\",\"=\",\"0\",\"\",\"меж\"\r\n"
                 "\"\",\"\",\"Ф30Т(1000)СТР1ГР3\",\"<=\",\"Ф30Т(1000)СТР2ГР3\",\"\",\"форм\"\r\n"));
    // Replace must remove the three original rows, since appending would leave six.
    const ControlLoadResult r = loadControls(main, file("all.kds"), LoadMode::Replace);
    EXPECT_EQ(r.inserted, 3);
    EXPECT_EQ(controls(), QStringList({QString("%1|(1000)|СТР1|>=|СТР2|ГР[3..5]|к: 1").arg(f30),
                                       QString("%1|NULL|Т(1000)СТР1ГР3|=|0||меж").arg(f30),
                                       "0|NULL|Ф30Т(1000)СТР1ГР3|<=|Ф30Т(1000)СТР2ГР3||форм"}));
}

TEST_F(ControlFiles, FormAndListWritersSelectTheirControls)
{
    // Код is given explicitly so that the expected order can differ from it and so that the list
    // writer can be asked for particular rows.
    sql::exec(main,
              "INSERT INTO int_control (\"Код\", formid, tble, lft, reltion, rght, cycl, "
              "commnt) VALUES (1, ?, '(1000)', 'Б', '=', '1', '', ''), "
              "(2, ?, '(1000)', 'А', '=', '1', '', ''), "
              "(3, 0, '', 'ф30т(1000)СТР1ГР3', '=', '1', '', ''), "
              "(4, 0, '', 'Ф12Т(1)СТР1ГР3', '=', '1', '', ''), "
              "(5, ?, '(1)', 'В', '=', '1', '', '')",
              {f30, f30, f12});
    // Selects rows 1 and 2 by formid, and row 3 because its expression mentions the form, whatever
    // the case of the letters. Row 4 names another form and row 5 belongs to one. The inter-form
    // row comes first, then А before Б although their Код values run the other way.
    writeFormControls(main, f30, file("f.kds"));
    EXPECT_EQ(test::readBytes(file("f.kds")),
              cp("\"\",\"\",\"ф30т(1000)СТР1ГР3\",\"=\",\"1\",\"\",\"\"\r\n"
                 "\"Ф30\",\"(1000)\",\"А\",\"=\",\"1\",\"\",\"\"\r\n"
                 "\"Ф30\",\"(1000)\",\"Б\",\"=\",\"1\",\"\",\"\"\r\n"));
    // Row 5 is expected before row 1, as in the list passed in, not by ascending Код.
    writeListedControls(main, {5, 1}, file("l.kds"));
    EXPECT_EQ(test::readBytes(file("l.kds")),
              cp("\"Ф12\",\"(1)\",\"В\",\"=\",\"1\",\"\",\"\"\r\n"
                 "\"Ф30\",\"(1000)\",\"Б\",\"=\",\"1\",\"\",\"\"\r\n"));
}

TEST_F(ControlFiles, GarbledFileLeavesTheControlsUntouched)
{
    sql::exec(main,
              "INSERT INTO int_control (formid, tble, lft, reltion, rght, cycl, commnt) "
              "VALUES (?, '(1000)', 'СТР1ГР3', '=', '1', '', 'старый')",
              {f30});
    const QStringList before = controls();
    // The first line is valid and the second has five fields. Nothing from the valid line may be
    // stored, and in Replace mode the old control must survive, so the whole file has to be parsed
    // before the table is touched.
    test::writeBytes(file("c.kds"), cp("\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"1\",\"\",\"\"\r\n"
                                       "\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"1\"\r\n"));
    for (const LoadMode mode : {LoadMode::Append, LoadMode::Replace}) {
        try {
            loadControls(main, file("c.kds"), mode);
            // ADD_FAILURE does not return, unlike FAIL, so the table is still compared and the
            // second mode still runs.
            ADD_FAILURE() << "loaded";
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().contains("c.kds, строка 2: в строке 5 полей из семи"))
                << e.what();
        }
        EXPECT_EQ(controls(), before);
    }
}

// A row the database refuses is shown, set aside with its three lines, and the load goes on.
TEST_F(ControlFiles, ARowTheDatabaseRefusesIsSetAsideAndTheLoadGoesOn)
{
    const QString refused = "\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"2\",\"\",\"\"";
    test::writeBytes(file("c.kds"),
                     cp("\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"1\",\"\",\"\"\r\n" + refused
                        + "\r\n\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"3\",\"\",\"\"\r\n"));
    // SQLite's RAISE(ABORT) undoes just the statement that fired it and keeps the surrounding
    // transaction, so rows 1 and 3 can still go in. The trigger picks out the middle line by its
    // right side, '2'.
    sql::exec(main, "CREATE TRIGGER refuse BEFORE INSERT ON int_control WHEN NEW.rght = '2' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const ControlLoadResult r = loadControls(main, file("c.kds"), LoadMode::Replace);
    EXPECT_EQ(r.inserted, 2);
    EXPECT_EQ(controls().size(), 2);
    // Asserted, not expected, because the lines below index into the list. The blank third entry
    // separates one refused row from the next.
    ASSERT_EQ(r.rejects.size(), 3);
    EXPECT_TRUE(r.rejects.at(0).startsWith("Ошибка: ")) << r.rejects.at(0).toStdString();
    EXPECT_TRUE(r.rejects.at(0).contains("refused"));
    EXPECT_EQ(r.rejects.at(1), "Загружаемая строка: " + refused);
    EXPECT_EQ(r.rejects.at(2), "");
    ASSERT_EQ(r.messages.size(), 3);
    // The message for the user has the line first and the error after it, the reverse of their
    // order in the rejects.
    EXPECT_TRUE(r.messages.at(0).startsWith(
        "Ошибка при загрузке строки:\nЗагружаемая строка: " + refused + "\nОшибка: "))
        << r.messages.at(0).toStdString();
    EXPECT_EQ(r.messages.at(1), "Загрузка контролей закончена!");
    EXPECT_EQ(textfile::readCp1251Lines(r.rejectsFile), r.rejects);
}

TEST_F(ControlFiles, RelationOtherThanTheSixIsRejected)
{
    // "< >" is here because a space inside the sign is not forgiven, whereas the spaces around "
    // <> " below are.
    const char* relations[] = {"==", "", "=<", "!=", "больше", "< >"};
    QByteArray bytes;
    for (const char* relation : relations)
        bytes += cp(QString("\"Ф30\",\"(1000)\",\"стр1гр3\",\"%1\",\"стр2гр3\",\"\",\"\"\r\n")
                        .arg(QString::fromUtf8(relation)));
    // A valid line placed last also shows that the rejects before it do not stop the load. The
    // relation is stored with its spaces, as the final comparison shows.
    bytes += cp("\"Ф30\",\"(1000)\",\"стр1гр3\",\" <> \",\"стр2гр3\",\"\",\"\"\r\n");
    test::writeBytes(file("r.kds"), bytes);
    const ControlLoadResult r = loadControls(main, file("r.kds"), LoadMode::Append);
    // Two entries per rejected line, message and source, so six relations give twelve. The loop
    // steps by two, and i / 2 leads back to the relation: entry 10 belongs to relations[5].
    ASSERT_EQ(r.rejects.size(), 2 * int(std::size(relations)));
    for (qsizetype i = 0; i < r.rejects.size(); i += 2)
        EXPECT_TRUE(r.rejects.at(i).startsWith(
            QString("Недопустимое отношение \"%1\"").arg(QString::fromUtf8(relations[i / 2]))))
            << r.rejects.at(i).toStdString();
    EXPECT_EQ(controls(), QStringList({QString("%1|(1000)|СТР1ГР3| <> |СТР2ГР3||").arg(f30)}));
}

TEST_F(ControlFiles, FormFieldMustNameAFormExactly)
{
    // The form field holds a form's name among other characters: the check of the expression
    // finds the form, but there is no form of that name to store the control under.
    test::writeBytes(file("q.kds"),
                     cp("\"\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"\"\r\n"
                        "\"Ф30 \",\"(1000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"\"\r\n"));
    const ControlLoadResult r = loadControls(main, file("q.kds"), LoadMode::Append);
    ASSERT_EQ(r.rejects.size(), 4);
    // The first line opens with two quotes, and the second of them stays in the field as part of
    // the name, which the message repeats.
    EXPECT_EQ(r.rejects.at(0), QString("Несуществующая форма \"Ф30"));
    // Here the form name ends in a space, and that alone is enough for it not to match.
    EXPECT_TRUE(r.rejects.at(2).startsWith("Несуществующая форма"))
        << r.rejects.at(2).toStdString();
    EXPECT_TRUE(controls().isEmpty());
}

TEST_F(ControlFiles, FileNotInWindows1251IsRefusedBeforeAnythingChanges)
{
    const QString line = "\"Ф30\",\"(1000)\",\"стр1гр3\",\"=\",\"стр2гр3\",\"\",\"\"\r\n";
    test::writeBytes(file("u.kds"), line.toUtf8());
    try {
        loadControls(main, file("u.kds"), LoadMode::Replace);
        FAIL() << "loaded";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("не в кодировке Windows-1251")) << e.what();
    }
    // The fixture adds no controls, so an empty table means that not one line was stored.
    EXPECT_TRUE(controls().isEmpty());
}
