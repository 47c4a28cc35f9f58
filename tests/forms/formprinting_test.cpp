/*
 * Checks how a mapping file steers the filling of a Word form. A test stores figures, writes
 * mapping lines that tie a block of rows and graphs to cells of a document table, runs one print,
 * then reopens the saved document and compares its cells and the prompt's texts. Answers for the
 * prompt are queued before the print and cleared between prints, since shown texts pile up. Draft
 * and debug prints report a bad line and still finish; the print for a report refuses the whole
 * job with a KdsError before it asks or saves.
 */
#include "printfixture.h"

#include "common/inifile.h"
#include "common/kdserror.h"
#include "engine/figurechecksum.h"
#include "forms/formprinting.h"
#include "storage/sql.h"

#include <QRegularExpression>

#include <QFileInfo>

using namespace kds;

namespace {

class FormPrintingTest : public test::PrintFixture {
protected:
    // Each call builds a new printer, so what one print leaves for the next comes through the
    // files, the settings or the shared state.
    FormPrinter printer(const QString& unitName = "A") { return {state, f30, "Ф30", unitName}; }

    // Table, row and column count from 1. The file is opened again on each call, so a check sees
    // what was saved and not what the printer holds in memory.
    QString cell(const QString& path, int row, int column, int table = 1)
    {
        return DocxDocument::open(path).table(table).cellText(row, column);
    }

    // Fits only the default unit name of printer(). The year is written out in the file name while
    // the folder comes from kYear, so the two must be changed together.
    QString reportCopy() const
    {
        return layout::yearDir(state.baseDir, kYear) + QStringLiteral("Report/Ф30 A 2024.docx");
    }

    // Loads the settings anew each time, so a password that a print has just written to the file
    // is seen.
    QString storedPassword() const
    {
        return IniFile::load(state.home.settingsFile())
            .value(QStringLiteral("Офис"), QStringLiteral("ПарольЗащиты"));
    }
};

TEST(MappingLine, ParsesTheEightFieldsAndTheTableNumberRule)
{
    const ParsedMappingLine p = parseMappingLine("2,3,4,\"(1000)\",5,6,7,8", 1);
    ASSERT_TRUE(p.ok());
    // In the document half the column stands before the row, and in the form half the graph stands
    // before the row. Reading either pair the other way round would transpose the block.
    EXPECT_EQ(p.line.documentTable, 2);
    EXPECT_EQ(p.line.documentColumn, 3);
    EXPECT_EQ(p.line.documentRow, 4);
    EXPECT_EQ(p.line.tableField, "\"(1000)\"");
    EXPECT_EQ(p.line.tableNumber, "(1000)");
    EXPECT_EQ(p.line.firstGraph, 5);
    EXPECT_EQ(p.line.firstRow, 6);
    EXPECT_EQ(p.line.lastGraph, 7);
    EXPECT_EQ(p.line.lastRow, 8);
    // The figure of graph 6, row 7 goes two cells right of and one below the block's corner.
    EXPECT_EQ(p.line.documentRowOf(7), 5);
    // The distance from the first row or graph is added to the corner: row 4 + (7 - 6) = 5, column
    // 3 + (6 - 5) = 4.
    EXPECT_EQ(p.line.documentColumnOf(6), 4);

    // The table number field is cut to 20 characters before its ends are dropped.
    const ParsedMappingLine longField = parseMappingLine("1,1,1,'(12345678901234567890)',1,1,1,1");
    // The field has 24 characters. Its first 20 are the quote, the parenthesis and 18 digits;
    // dropping the first and last of these leaves the parenthesis and 17 digits.
    EXPECT_EQ(longField.line.tableNumber, "(12345678901234567");
    // The end characters go whatever they are, so an unquoted number loses its own parentheses.
    EXPECT_EQ(parseMappingLine("1,1,1,(1000),1,1,1,1").line.tableNumber, "1000");
}

TEST(MappingLine, NumbersBeyondAnyTableAreRefusedWithTheirField)
{
    // The range ends at six digits: 999999 and -999999 are read, 1000000 is not. 99999999999 does
    // not even fit a 32-bit integer, so it gets the other wording, yet the problem is NotInteger
    // for both kinds.
    const struct {
        const char* text;
        const char* error; // empty: read
    } cases[] = {
        {"1,2147483647,2,\"(1000)\",3,1,8,5", "поле wsc: \"2147483647\" вне допустимых пределов"},
        {"1,3,2,\"(1000)\",3,-2147483648,8,5", "поле msr: \"-2147483648\" вне допустимых пределов"},
        {"1,3,2,\"(1000)\",3,1,8,1000000", "поле 8: \"1000000\" вне допустимых пределов"},
        {"1,3,2,\"(1000)\",3,1,8,99999999999", "поле 8: \"99999999999\" не является целым"},
        {"1,999999,-999999,\"(1000)\",3,1,8,999999", ""},
    };
    for (const auto& c : cases) {
        const ParsedMappingLine p = parseMappingLine(QString::fromUtf8(c.text), 1);
        if (QString::fromUtf8(c.error).isEmpty()) {
            EXPECT_TRUE(p.ok()) << c.text << ": " << p.error.toStdString();
            continue;
        }
        EXPECT_EQ(p.problem, MappingProblem::NotInteger) << c.text;
        EXPECT_TRUE(p.error.startsWith(QString::fromUtf8(c.error))) << p.error.toStdString();
    }
}

TEST_F(FormPrintingTest, DebugPrintMarksTheBorderAndEvenCellsOfTheBlock)
{
    // A 3 x 3 block, rows 1..3 and graphs 2..4, at document row 2 and column 2.
    writeMapping({"1,2,2,\"(1000)\",2,1,4,3"});
    const PrintResult r = printer().debugPrint(out("debug.docx"));
    ASSERT_FALSE(r.cancelled);
    for (int row = 1; row <= 3; ++row)
        for (int graph = 2; graph <= 4; ++graph) {
            // Row 1, graph 2 is the corner and lands at (2, 2); row 3, graph 4 lands at (4, 4).
            const QString text = cell(r.path, 2 + row - 1, 2 + graph - 2);
            // The centre is the one cell of a 3 x 3 block that is off the border, and 2 + 3 = 5 is
            // odd, so it keeps the template's text. Row 1, graph 2 also has an odd sum, 3, but is
            // marked because it lies on the border.
            if (row == 2 && graph == 3)
                EXPECT_EQ(text, "т") << "the centre: odd sum, not on the border";
            else
                EXPECT_EQ(text, QStringLiteral("\"(1000)\"(1) стр:%1 гр:%2").arg(row).arg(graph));
        }
    // The block fills rows and columns 2 to 4, so these two cells touch its corners diagonally
    // from outside and must stay as they were.
    EXPECT_EQ(cell(r.path, 1, 1), "т");
    EXPECT_EQ(cell(r.path, 5, 5), "т");
    // Written, and said where.
    EXPECT_EQ(prompt.shownTexts(),
              QStringList{"Отладочная печать формы завершена. Документ записан: " + r.path});
}

TEST_F(FormPrintingTest, DebugPrintNamesEveryBrokenLine)
{
    const QString done = debugPrintFinishedMessage(out("debug.docx"));
    // Ends only the texts that are questions: a field that is not an integer and a cell that
    // cannot be filled. The other errors are plain messages, after which the print goes on
    // unasked.
    const QString go = QStringLiteral("\n\nПродолжить обработку?");
    // When a line is too short, the field named is the last one present, the one with no comma
    // after it: "1,2" ends in its second field, wsc, and seven fields end in mec.
    struct Case {
        QString line;
        QStringList shown;
    } cases[] = {
        {"без запятых", {"Ошибка: некорректный формат строки в файле: без запятых"}},
        {"1,2", {"Ошибка: некорректный формат строки (wsc) в файле"}},
        {"1,2,2", {"Ошибка: некорректный формат строки (wsr) в файле"}},
        {"1,2,2,\"(1000)\"", {"Ошибка: некорректный формат строки (mtn) в файле"}},
        {"1,2,2,\"(1000)\",2", {"Ошибка: некорректный формат строки (msc) в файле"}},
        {"1,2,2,\"(1000)\",2,1", {"Ошибка: некорректный формат строки (msr) в файле"}},
        {"1,2,2,\"(1000)\",2,1,4", {"Ошибка: некорректный формат строки (mec) в файле"}},
        {"1,x,2,\"(1000)\",2,1,4,3",
         {"Ошибка при обработке строки файла: поле wsc: \"x\" не является целым числом" + go}},
        {"1,2,2,\"(1000)\",2,1,4,три",
         {"Ошибка при обработке строки файла: поле 8: \"три\" не является целым числом" + go}},
        // Without its enclosing characters the number loses its parentheses.
        {"1,2,2,(1000),2,1,4,3", {"Ошибка: не удалось получить размер таблицы (1000)"}},
        {"1,2,2,\"(9999)\",2,1,4,3", {"Ошибка: не удалось получить размер таблицы \"(9999)\""}},
        {"7,2,2,\"(1000)\",2,1,4,3",
         {"Ошибка при заполнении таблицы \"(1000)\": В документе нет таблицы с номером 7"}},
    };
    for (const Case& c : cases) {
        // No answer is queued in this loop, and an unanswered question counts as Yes. With No, the
        // text about the interrupted processing would stand between the error and the finished
        // message.
        prompt.clear();
        writeMapping({c.line});
        printer().debugPrint(out("debug.docx"));
        EXPECT_EQ(prompt.shownTexts(), c.shown + QStringList{done}) << qPrintable(c.line);
    }

    // A cell outside the document table asks whether to go on; No stops the whole print.
    prompt.clear();
    prompt.push(false);
    // The first line starts at column 5, so graph 4 falls in column 5 + (4 - 2) = 7, which the
    // document table lacks. The second line is good and shows whether the print went on.
    writeMapping({"1,5,2,\"(1000)\",2,1,4,3", "1,2,2,\"(1000)\",2,1,4,3"});
    const PrintResult stopped = printer().debugPrint(out("debug.docx"));
    EXPECT_TRUE(stopped.cancelled);
    // The question, the note that the user stopped it and the finished message: a stopped print
    // still saves its document.
    ASSERT_EQ(prompt.shownTexts().size(), 3);
    EXPECT_TRUE(prompt.shownTexts().at(0).startsWith(
        "Ошибка при заполнении ячейки (таблица 1, строка 2, столбец 7): "));
    EXPECT_TRUE(prompt.shownTexts().at(0).endsWith(go));
    EXPECT_EQ(prompt.shownTexts().at(1), "Обработка прервана пользователем");
    EXPECT_EQ(prompt.shownTexts().at(2), done);
    EXPECT_EQ(cell(stopped.path, 2, 2), "т") << "the line after the stop is not printed";

    // Yes goes on: the next line is printed.
    prompt.clear();
    prompt.push(true);
    const PrintResult goneOn = printer().debugPrint(out("debug.docx"));
    EXPECT_FALSE(goneOn.cancelled);
    EXPECT_EQ(cell(goneOn.path, 2, 2), "\"(1000)\"(1) стр:1 гр:2");
}

// Either failure ends the print with its own message alone; no finished message follows, because
// no document was written.
TEST_F(FormPrintingTest, DebugPrintWithoutMappingOrTemplateSaysWhich)
{
    printer().debugPrint(out("debug.docx"));
    EXPECT_EQ(prompt.shownTexts(),
              QStringList{QStringLiteral("Ошибка: не удалось открыть файл ") + mappingPath()});
    prompt.clear();
    writeMapping({"1,2,2,\"(1000)\",2,1,4,3"});
    QFile::remove(templatePath());
    const PrintResult r = printer().debugPrint(out("debug.docx"));
    EXPECT_TRUE(r.path.isEmpty());
    EXPECT_EQ(prompt.shownTexts(), QStringList{"Ошибка: не удалось создать документ Word"});
}

TEST_F(FormPrintingTest, RoughPrintFillsFiguresAndLeavesZeroCellsAsTheTemplateHasThem)
{
    addFigure(a, t1, 2, 1, 12.5);
    addFigure(a, t1, 4, 3, 1e20);
    addFigure(a, t1, 3, 2, 7);
    addFigure(b, t1, 3, 1, 99); // another institution
    addStored(a, t1, 4, 3, 55); // graph 3, row 1: a duplicate
    // The row is picked by its value, so 55 must differ from the other figures stored here. Moved
    // to 2023, it must not get into a print for kYear.
    sql::exec(state.dataDb(), "UPDATE data SET year = 2023 WHERE data = 55"); // another year
    writeMapping({"1,2,2,\"(1000)\",2,1,4,3"});
    const PrintResult r = printer().roughPrint(out("draft.docx"));
    // Figures are written with a decimal point, and a large one with a capital E and no plus sign,
    // as in 1E20.
    EXPECT_EQ(cell(r.path, 2, 2), "12.5");
    EXPECT_EQ(cell(r.path, 4, 4), "1E20");
    EXPECT_EQ(cell(r.path, 3, 3), "7");
    // Row 1, graph 3 holds a figure of institution b only, so for a it counts as empty.
    EXPECT_EQ(cell(r.path, 2, 3), "т") << "no figure: the template's text stays";
    EXPECT_EQ(cell(r.path, 3, 2), "т");
    EXPECT_TRUE(r.skippedLines.isEmpty());
    EXPECT_EQ(prompt.messages(),
              QStringList{"Печать формы завершена. Документ записан: " + r.path});
}

TEST_F(FormPrintingTest, RoughPrintReportsUnusableLinesAndPrintsTheRest)
{
    addFigure(a, t1, 2, 1, 5);
    writeMapping({"1,2,2,\"(5000)\",2,1,4,3", "кривая строка", "1,2,2,\"(1000)\",2,1,4,3",
                  "1,5,1,\"(1000)\",2,1,4,3"});
    const PrintResult r = printer().roughPrint(out("draft.docx"));
    EXPECT_EQ(cell(r.path, 2, 2), "5");
    ASSERT_EQ(r.skippedLines.size(), 3);
    EXPECT_TRUE(r.skippedLines.at(0).startsWith("Строка 1 ")) << qPrintable(r.skippedLines.at(0));
    EXPECT_TRUE(r.skippedLines.at(1).startsWith("Строка 2 "));
    EXPECT_TRUE(r.skippedLines.at(2).startsWith("Строка 4 "));
    // All skipped lines are gathered into a single message, which comes before the finished
    // message.
    ASSERT_EQ(prompt.messages().size(), 2);
    EXPECT_TRUE(prompt.messages().at(0).contains(r.skippedLines.at(2)));
    EXPECT_EQ(prompt.messages().at(1), printFinishedMessage(r.path));
}

TEST_F(FormPrintingTest, PrintForReportSavesAProtectedCopyWithItsProtocolOnce)
{
    addFigure(a, t1, 2, 1, 12);
    addFigure(a, t2, 2, 1, 3);
    // Only (1000) is mapped. The protocol must still list (2000), because its rows follow the
    // form's tables and not the mapping.
    writeMapping({"1,2,2,\"(1000)\",2,1,4,3"});
    const PrintResult r = printer().printForReport();
    ASSERT_EQ(r.path, reportCopy());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.shown().at(0).caption, "Внимание!");
    EXPECT_EQ(prompt.questions().at(0),
              "Вы собрались вывести форму № Ф30 для отчета!\nНе забывайте, что другой попытки "
              "распечатать эту форму у Вас НЕ будет...\nЕсли Вы измените данные в форме после "
              "ее печати в этом режиме, Вам придется объяснять эти изменения при сдаче формы\n"
              "Печатать форму?");
    EXPECT_EQ(prompt.messages(), QStringList{printFinishedMessage(r.path)});

    // The password is made once, of eleven Latin letters, and is shown nowhere.
    const QString password = storedPassword();
    EXPECT_TRUE(QRegularExpression("^[A-Za-z]{11}$").match(password).hasMatch())
        << qPrintable(password);
    for (const QString& text : prompt.shownTexts())
        EXPECT_FALSE(text.contains(password));

    const DocxDocument copy = DocxDocument::open(r.path);
    EXPECT_TRUE(copy.isProtected());
    EXPECT_TRUE(copy.protectionPasswordMatches(password));
    // A wrong password of the same length and alphabet shows that the match depends on the
    // password itself.
    EXPECT_FALSE(copy.protectionPasswordMatches("abcdefghijk"));
    EXPECT_EQ(copy.table(1).cellText(2, 2), "12");
    ASSERT_EQ(copy.sectionCount(), 2);
    for (int s = 1; s <= 2; ++s)
        EXPECT_TRUE(copy.headerText(s).startsWith("Ф30 A 2024 ")) << qPrintable(copy.headerText(s));
    EXPECT_EQ(copy.orientation(2), PageOrientation::Portrait);
    const QStringList paragraphs = copy.paragraphTexts();
    for (const char* text :
         {"Протокол печати Ф30",
          "Внимание! Данный протокол является неотъемлемой частью печатной формы при ее сдаче "
          "вышестоящей организации!",
          "Учреждение - A"})
        EXPECT_TRUE(paragraphs.contains(QString::fromUtf8(text))) << text;
    // The protocol is appended after the form's own tables, so it is the last one, and with
    // numbers from 1 the last is tableCount().
    const DocxTable protocol = copy.table(copy.tableCount());
    ASSERT_EQ(protocol.rowCount(), 3);
    EXPECT_EQ(protocol.cellText(1, 1), "Форма в целом");
    // The checksum of the whole form is what a later print for a report compares with the current
    // figures to find a change.
    EXPECT_EQ(protocol.cellText(1, 2), QString::number(checksum::ofForm(state, a, f30, kYear)));
    EXPECT_EQ(protocol.cellText(2, 1), "(1000)");
    EXPECT_EQ(protocol.cellText(2, 2), QString::number(checksum::ofTable(state, a, t1, kYear)));
    EXPECT_EQ(protocol.cellText(3, 1), "(2000)");

    // Printed again unchanged: nothing asked, nothing written.
    const QByteArray bytes = test::readBytes(r.path);
    prompt.clear();
    const PrintResult again = printer().printForReport();
    EXPECT_TRUE(again.existingCopy);
    EXPECT_FALSE(again.changed);
    EXPECT_TRUE(prompt.shownTexts().isEmpty());

    // A changed figure is found; the copy stays as printed.
    sql::exec(state.dataDb(), "UPDATE data SET data = 13 WHERE data = 12");
    const PrintResult changed = printer().printForReport();
    EXPECT_TRUE(changed.changed);
    EXPECT_EQ(prompt.shownTexts(), QStringList{kChangedSincePrint});
    EXPECT_EQ(test::readBytes(r.path), bytes);
    EXPECT_EQ(storedPassword(), password);
}

// The print for a report cannot be repeated, so the mapping is checked as a whole first. One bad
// line is enough to refuse the print, although the line before it is good.
TEST_F(FormPrintingTest, PrintForReportStopsBeforeSavingOnABrokenMapping)
{
    struct Case {
        QString line;
        QString reason;
    } cases[] = {
        {"1,2,2,\"(7777)\",2,1,4,3", "в форме нет таблицы \"(7777)\""},
        // The whole number must match: "(100" is not the beginning of "(1000)".
        {"1,2,2,x(100x,2,1,4,3", "в форме нет таблицы x(100x"},
        {"1,2,2,\"(1000)\",2,1", "некорректный формат строки"},
        {"1,2,2,\"(1000)\",2,один,4,3", "поле msr: \"один\" не является целым числом"},
        {"1,5,2,\"(1000)\",2,1,4,3", "ячейки (строка 2, столбец 7) нет в таблице 1 документа"},
        {"2,2,2,\"(1000)\",2,1,4,3", "в документе нет таблицы 2"},
    };
    for (const Case& c : cases) {
        prompt.clear();
        writeMapping({"1,2,2,\"(1000)\",2,1,2,1", c.line});
        try {
            printer().printForReport();
            ADD_FAILURE() << "printed with " << qPrintable(c.line);
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().contains("строка 2 файла")) << qPrintable(e.message());
            EXPECT_TRUE(e.message().endsWith(c.reason)) << qPrintable(e.message());
        }
        EXPECT_TRUE(prompt.questions().isEmpty()) << "refused before the warning";
        EXPECT_FALSE(QFileInfo::exists(reportCopy()));
    }
}

// No ends the print with the cancelled flag and without a finished message.
TEST_F(FormPrintingTest, AnsweringNoToTheWarningSavesNothing)
{
    writeMapping({"1,2,2,\"(1000)\",2,1,4,3"});
    prompt.push(false);
    const PrintResult r = printer().printForReport();
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(QFileInfo::exists(reportCopy()));
    EXPECT_TRUE(prompt.messages().isEmpty());
}

// A copy that exists is never printed over; its stored checksum is compared with the current one
// instead. Three outcomes are told apart: equal and silent, changed, and unreadable, which is not
// reported as changed.
TEST_F(FormPrintingTest, StoredChecksumIsComparedByItsLowBitsAndAnUnreadableOneIsNamed)
{
    addFigure(a, t1, 2, 1, 12);
    const quint32 sum = checksum::ofForm(state, a, f30, kYear);
    // The test saves the copies itself, without the printer, so the report folder has to be made
    // beforehand.
    QDir().mkpath(QFileInfo(reportCopy()).absolutePath());
    struct Case {
        QString stored;
        QString shown; // empty: nothing to say
    } cases[] = {
        {QString::number(quint64(sum) + (quint64(1) << 32)), {}},
        {QString::number(sum), {}},
        {QString::number(sum ^ 1u), kChangedSincePrint},
        {"нет суммы", "Не удалось прочитать контрольную сумму копии формы для отчета "},
    };
    for (const Case& c : cases) {
        prompt.clear();
        DocxDocument copy = DocxDocument::createBlank();
        // One row with this label is enough for the checksum to be found. No mapping file is
        // written in this test, so an existing copy must end the call before the mapping is
        // needed.
        copy.appendTable({{"Форма в целом", c.stored}});
        copy.saveAs(reportCopy());
        const PrintResult r = printer().printForReport();
        EXPECT_TRUE(r.existingCopy);
        EXPECT_EQ(r.changed, c.shown == kChangedSincePrint) << qPrintable(c.stored);
        EXPECT_EQ(r.unreadable, c.stored == "нет суммы") << qPrintable(c.stored);
        if (c.shown.isEmpty())
            EXPECT_TRUE(prompt.shownTexts().isEmpty()) << qPrintable(c.stored);
        else
            EXPECT_TRUE(prompt.shownTexts().value(0).startsWith(c.shown)) << qPrintable(c.stored);
    }
}

TEST_F(FormPrintingTest, ThePasswordOfTheSettingsIsUsedAndUnitNamesStayInTheReportFolder)
{
    IniFile ini = IniFile::load(state.home.settingsFile());
    ini.setValue("Офис", "ПарольЗащиты", "qwertyuiopa");
    // Saved before printing, because the password is looked up in the settings file. One that is
    // already there is used and kept, and no new one is made.
    ini.save();
    writeMapping({"1,2,2,\"(1000)\",2,1,4,3"});
    // The slashes and dots of the unit name must not act as path steps: the file has to lie
    // directly in the Report folder.
    const PrintResult r = printer("../../Отдел/1").printForReport();
    const QString folder = layout::yearDir(state.baseDir, kYear) + QStringLiteral("Report");
    EXPECT_EQ(QFileInfo(r.path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(DocxDocument::open(r.path).protectionPasswordMatches("qwertyuiopa"));
    EXPECT_EQ(storedPassword(), "qwertyuiopa");
}

TEST_F(FormPrintingTest, ProtocolListsTheChecksumsInADocumentOfItsOwn)
{
    addFigure(a, t2, 3, 2, 4);
    const PrintResult r = printer().protocol(out("protocol.docx"));
    const DocxDocument doc = DocxDocument::open(r.path);
    EXPECT_FALSE(doc.isProtected());
    // The separate protocol has no warning paragraph between its title and the institution, unlike
    // the one in the report copy, and is not protected.
    EXPECT_EQ(doc.paragraphTexts().mid(0, 2),
              (QStringList{"Протокол печати Ф30", "Учреждение - A"}));
    const DocxTable t = doc.table(1);
    EXPECT_EQ(t.cellText(1, 2), QString::number(checksum::ofForm(state, a, f30, kYear)));
    EXPECT_EQ(t.cellText(2, 2), "0") << "(1000) has no figures";
    EXPECT_EQ(t.cellText(3, 2), QString::number(checksum::ofTable(state, a, t2, kYear)));
    EXPECT_FALSE(QFileInfo::exists(reportCopy()));
}

} // namespace
