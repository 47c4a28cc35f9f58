/*
 * Tests the export of report figures to a DBF file for the ministry, from the key codes and the
 * bytes of the writer up to whole exports. The fixture adds a section with its tables, graphs and
 * rows to the links database, and the tests put figures into repdata, call exportDbf and read the
 * file back with Python's dbfread. The links must be changed before LinksDatabase is opened and
 * the request filled. Failures are checked through the counters, the message texts and the file
 * left on disk.
 */
#include "ministryfixture.h"

#include "common/kdserror.h"
#include "ministry/dbfwriter.h"
#include "ministry/linksdatabase.h"
#include "ministry/ministryexport.h"
#include "storage/sql.h"
#include "support/pythonreader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <tuple>

using namespace kds;
using namespace kds::ministry;

namespace {

// The records of a DBF file as an independent reader sees them: python3-dbfread.
class DbfReader {
public:
    bool available() const { return m_python.available(); }
    // {"encoding": ..., "fields": [[name, type, length, decimals]...], "records": [{...}]}
    QJsonObject read(const QString& file) const
    {
        // Fields go out as lists in file order and records as objects by field name, so both the
        // layout and the values can be checked. ensure_ascii=False leaves Cyrillic letters
        // unescaped.
        const char* script =
            "import dbfread, json, sys\n"
            "t = dbfread.DBF(sys.argv[1])\n"
            "print(json.dumps({'encoding': t.encoding,\n"
            "  'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],\n"
            "  'records': [dict(r) for r in t]}, ensure_ascii=False))\n";
        return m_python.run(QString::fromLatin1(script), {file}).toObject();
    }

private:
    test::PythonReader m_python{QStringLiteral("dbfread")};
};

TEST(DbfKeys, YearTerritoryAndMinistryRowCodes)
{
    // The code is the last two digits of the year; "7" is too short for that and gives 00.
    EXPECT_EQ(yearCode("2024"), "24");
    EXPECT_EQ(yearCode("024"), "24");
    EXPECT_EQ(yearCode("7"), "00");
    // The territory code is purely the third to sixth character: "450100 - ..." gives 0100 and "45
    // - X" gives " - X". The four characters of "4501" do not reach that far and give 0000.
    EXPECT_EQ(territoryCode("450100 - Первый район"), "0100");
    EXPECT_EQ(territoryCode("4501"), "0000");
    EXPECT_EQ(territoryCode("45 - X"), " - X");
    // In a twelve digit key the table stands in characters 4 to 9 and the row in 10 to 12, here
    // 002100 and 010. The form key keeps the head of the key and is filled with zeros to seven
    // characters.
    EXPECT_EQ(formKey("030002100010"), "0300000");
    EXPECT_EQ(tableKey("030002100010"), "002100");
    EXPECT_EQ(rowKey("030002100010"), "010");
    EXPECT_EQ(formKey("0301"), "0301000");
    EXPECT_EQ(tableKey("03010"), "000000");
    // A code of three digits is filled to five with zeros on the left. With the flag false the
    // last digit of the prefix becomes 0, with true it stays, so 00301 gives 00300 or 00301.
    EXPECT_EQ((MinistrySection{"00301", "x", false}.tablePrefix()), "00300");
    EXPECT_EQ((MinistrySection{"301", "x", false}.tablePrefix()), "00300");
    EXPECT_EQ((MinistrySection{"00301", "x", true}.tablePrefix()), "00301");
    EXPECT_EQ((MinistrySection{"301", "x", true}.item()), "00301 - x");
}

TEST(DbfWriter, ANumberThatDoesNotFitIsRefusedAndNotWritten)
{
    // The two fields take 2 and 15 characters. 1e14 with two decimals is 100000000000000.00, 18
    // characters, and "245" is one too many, so both records are refused and the count stays at 1.
    DbfWriter w({{"a1", 'C', 2, 0}, {"a81", 'N', 15, 2}});
    w.addRecord({"24", 12.5});
    EXPECT_THROW(w.addRecord({"24", 1e14}), KdsError);
    EXPECT_THROW(w.addRecord({"245", 1}), KdsError);
    EXPECT_EQ(w.recordCount(), 1);
    const QByteArray b = w.bytes(QDate(2024, 3, 5));
    // Header 32, two field descriptors of 32, one end byte, one record of 18 and the end of file
    // byte: 116. The record is the deletion mark, 2 characters of text and 15 of number.
    EXPECT_EQ(b.size(), 32 + 2 * 32 + 1 + 18 + 1);
    EXPECT_EQ(b.at(0), char(0x03));
    // The header stores the year less 1900: 2024 gives 124.
    EXPECT_EQ(b.at(1), char(124));
    // The language byte: 0xC9 stands for Windows-1251, and dbfread reports such a file as cp1251.
    EXPECT_EQ(b.at(29), char(0xC9));
    // The leading blank marks a record that is not deleted, and the number is set to the right of
    // its 15 places.
    EXPECT_EQ(b.mid(32 + 64 + 1, 18), QByteArray(" 24          12.50"));
    EXPECT_EQ(b.back(), char(0x1A));
}

class DbfExport : public test::MinistryFixture {
protected:
    void SetUp() override
    {
        MinistryFixture::SetUp();
        // After a skip here the test body does not run but TearDown does, with links still null;
        // reset() accepts that.
        if (!reader.available())
            GTEST_SKIP() << "python3-dbfread is not installed";
        // A section coded 00301 with r3 false takes the tables keyed 00300...; 00301... is not
        // its own. Graph 3 goes to slot 1; slot 55 and graph 150 are not written.
        changeLinks({"INSERT INTO raz VALUES ('00301', 'Проверка', 0)",
                     "INSERT INTO tables VALUES ('003001000', 'Ф101(1000)', 0)",
                     "INSERT INTO tables VALUES ('003011000', 'Ф101(2000)', 0)",
                     "INSERT INTO cols VALUES ('00300100001', '3'), ('00300100055', '4'), "
                     "('00300100002', '150'), ('00301100001', '3')",
                     "INSERT INTO rows VALUES ('003001000001', '1'), ('003001000002', '2'), "
                     "('003011000001', '1')"});
        ident = sql::scalar(main(), "SELECT t.ident FROM tables t JOIN forms f ON f.id = t.form "
                                    "WHERE f.formname = 'Ф101' AND t.tablen = '(1000)'")
                    .toInt();
        // Opened after changeLinks, so that the section just inserted is among those read below.
        links = std::make_unique<LinksDatabase>(linksPath());
        for (const MinistrySection& s : readSections(links->db()))
            if (s.code == "00301")
                request.sections << s;
        request.report = true;
        request.id = 1;
        request.year = kYear;
        request.territoryItem = "450100 - Первый район";
        request.file = home.path("out.dbf");
    }
    void TearDown() override
    {
        links.reset();
        MinistryFixture::TearDown();
    }
    // The figure of report 1 at our row and graph of Ф101 (1000) (fixed rows 4).
    double figure(int row, int graph) const
    {
        return sql::scalar(data(),
                           "SELECT coalesce(sum(data), 0) FROM repdata WHERE hospital = 1 "
                           "AND year = ? AND \"table\" = ? AND \"row\" = ? AND \"column\" = ?",
                           {kYear, ident, row + 5, graph + 1})
            .toDouble();
    }
    void setFigure(int row, int graph, double value) const
    {
        // The old figure is deleted first, so that one row is left for the cell. Stored numbers
        // include the fixed part: row 1, graph 3 is "row" 6 and "column" 4. The INSERT names no
        // columns, so its order counts: hospital, data, year, table, column, row.
        sql::exec(data(),
                  "DELETE FROM repdata WHERE hospital = 1 AND year = ? AND \"table\" = ? AND "
                  "\"row\" = ? AND \"column\" = ?",
                  {kYear, ident, row + 5, graph + 1});
        sql::exec(data(), "INSERT INTO repdata VALUES (1, ?, ?, ?, ?, ?)",
                  {value, kYear, ident, graph + 1, row + 5});
    }

    DbfReader reader;
    std::unique_ptr<LinksDatabase> links;
    DbfExportRequest request;
    int ident = 0;
};

TEST_F(DbfExport, TheIndependentReaderSeesTheKeysAndTheMappedFigures)
{
    setFigure(1, 3, 17.25);
    setFigure(2, 3, 4);
    setFigure(1, 4, 99); // slot 55: not written
    const DbfExportResult r = exportDbf(main(), data(), links->db(), request);
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.closingMessage(), "Выгрузка завершена успешно!\nФайл: " + request.file);
    const QJsonObject dbf = reader.read(request.file);
    EXPECT_EQ(dbf["encoding"].toString(), "cp1251");
    const QJsonArray fields = dbf["fields"].toArray();
    // Five keys, a1, a2, a4, a5 and a6, and fifty slots a81 to a850. There is no a3, so a4 is at
    // index 2.
    ASSERT_EQ(fields.size(), 55);
    EXPECT_EQ(fields[2].toArray(), (QJsonArray{"a4", "C", 7, 0}));
    EXPECT_EQ(fields[3].toArray(), (QJsonArray{"a5", "C", 6, 0}));
    EXPECT_EQ(fields[54].toArray(), (QJsonArray{"a850", "N", 15, 2}));
    const QJsonArray records = dbf["records"].toArray();
    ASSERT_EQ(records.size(), 2);
    const QJsonObject first = records[0].toObject();
    EXPECT_EQ(first["a1"].toString(), "24");
    EXPECT_EQ(first["a2"].toString(), "0100");
    EXPECT_EQ(first["a4"].toString(), "0030000");
    EXPECT_EQ(first["a5"].toString(), "001000");
    EXPECT_EQ(first["a6"].toString(), "001");
    EXPECT_DOUBLE_EQ(first["a81"].toDouble(), 17.25);
    // Slot 2 has only graph 150 behind it and slot 55 has no field, so 17.25 must be the only
    // figure of the record and the 99 must not appear.
    for (int slot = 2; slot <= 50; ++slot)
        EXPECT_DOUBLE_EQ(first[QStringLiteral("a8%1").arg(slot)].toDouble(), 0) << slot;
    EXPECT_DOUBLE_EQ(records[1].toObject()["a81"].toDouble(), 4);

    // A second export replaces the first; a short territory gives 0000.
    setFigure(1, 3, 8);
    request.territoryItem = "45";
    exportDbf(main(), data(), links->db(), request);
    const QJsonArray again = reader.read(request.file)["records"].toArray();
    ASSERT_EQ(again.size(), 2);
    EXPECT_DOUBLE_EQ(again[0].toObject()["a81"].toDouble(), 8);
    EXPECT_EQ(again[0].toObject()["a2"].toString(), "0000");
}

TEST_F(DbfExport, FailuresAreCountedAndNeverCalledSuccess)
{
    setFigure(1, 3, 1e14); // does not fit N(15,2)
    setFigure(2, 3, 3);
    const DbfExportResult r = exportDbf(main(), data(), links->db(), request);
    // One refused record does not stop the export: the good one is written, the failure is
    // counted, and closingMessage() speaks of errors.
    EXPECT_EQ(r.records, 1);
    EXPECT_EQ(r.failedInserts, 1);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].startsWith("Ошибка при вставке данных в DBF файл:\n"));
    EXPECT_TRUE(r.errors[0].contains("\nСтрока: 00301 - Проверка\nSQL: INSERT INTO out (a1, "
                                     "a2, a4, a5, a6, a81,"))
        << r.errors[0].toStdString();
    EXPECT_TRUE(r.errors[0].contains("VALUES ('24', '0100', '0030000', '001000', '001', "
                                     "100000000000000.00, 0.00,"));
    EXPECT_TRUE(r.closingMessage().startsWith("Выгрузка завершена с ошибками"));
    EXPECT_FALSE(r.closingMessage().contains("успешно"));
    EXPECT_EQ(reader.read(request.file)["records"].toArray().size(), 1);

    // A failure before anything is written keeps the file that was there.
    const QByteArray before = test::readBytes(request.file);
    // The plus turns each lambda into a plain function pointer, which gives the list one element
    // type. Each clears one needed value in a copy of the request.
    for (auto change :
         {+[](DbfExportRequest& q) { q.territoryItem.clear(); },
          +[](DbfExportRequest& q) { q.id = 0; }, +[](DbfExportRequest& q) { q.year = 0; }}) {
        DbfExportRequest bad = request;
        change(bad);
        EXPECT_THROW(exportDbf(main(), data(), links->db(), bad), KdsError);
    }
    EXPECT_EQ(test::readBytes(request.file), before);

    // The file's folder cannot be reached, or the table cannot be written there.
    const struct {
        QString file;
        QString message;
    } unwritable[] = {
        {home.path("missing/out.dbf"),
         "Ошибка при подключении к базе данных для работы с DBF файлом:\n"},
        {home.path("taken.dbf"), "Ошибка при создании DBF таблицы:\n"},
    };
    // A folder with the file's own name makes the creation fail although the parent folder is
    // there; the first case fails earlier, as the folder "missing" does not exist.
    QDir().mkpath(home.path("taken.dbf"));
    for (const auto& u : unwritable) {
        DbfExportRequest bad = request;
        bad.file = u.file;
        try {
            exportDbf(main(), data(), links->db(), bad);
            ADD_FAILURE() << u.file.toStdString();
        } catch (const KdsError& e) {
            EXPECT_TRUE(e.message().startsWith(u.message)) << e.message().toStdString();
        }
    }
    // The loop above has already checked that this call throws; here the end of the message
    // counts, where the table is the file name without its ending.
    try {
        DbfExportRequest bad = request;
        bad.file = home.path("taken.dbf");
        exportDbf(main(), data(), links->db(), bad);
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().endsWith("\nТаблица: taken")) << e.message().toStdString();
    }
}

TEST_F(DbfExport, TheDemosSectionsExportTheirTablesInverseOneIncluded)
{
    request.sections = readSections(links->db());
    // Without the section added by SetUp only those of the demo remain, and their tables give 25
    // records.
    request.sections.removeIf([](const MinistrySection& s) { return s.code == "00301"; });
    const DbfExportResult r = exportDbf(main(), data(), links->db(), request);
    EXPECT_EQ(r.failedReads + r.failedInserts, 0);
    EXPECT_EQ(r.records, 5 + 4 + 7 + 6 + 3);
    // The inverted table: ministry row 001 is our graph 3, its columns our rows 1..6.
    const int t3000 = sql::scalar(main(), "SELECT t.ident FROM tables t JOIN forms f ON "
                                          "f.id = t.form WHERE f.formname = 'Ф101' AND "
                                          "t.tablen = '(3000)'")
                          .toInt();
    // This table has three fixed rows, so row 2 is stored as 2 + 3 + 1 = 6 and graph 3 as column
    // 4. With rows and columns swapped, that figure belongs in slot 2 of ministry row 001.
    const double row2graph3 = sql::scalar(data(),
                                          "SELECT coalesce(sum(data), 0) FROM repdata WHERE "
                                          "hospital = 1 AND year = ? AND \"table\" = ? AND "
                                          "\"column\" = 4 AND \"row\" = 2 + 3 + 1",
                                          {kYear, t3000})
                                  .toDouble();
    for (const QJsonValue v : reader.read(request.file)["records"].toArray()) {
        const QJsonObject o = v.toObject();
        if (o["a5"].toString() == "003000" && o["a6"].toString() == "001") {
            EXPECT_DOUBLE_EQ(o["a82"].toDouble(), row2graph3);
        }
    }
    // A figure of 0 would also match an empty slot, so it has to be greater.
    EXPECT_GT(row2graph3, 0) << "the demo has figures there";
}

} // namespace

namespace {

// Ф30 (3.2108): one record per section, its cells going to slot row * 4 + column - 23.
TEST_F(DbfExport, TheTableOfForm30GoesBySlotsOfItsCells)
{
    const int form = sql::lastId(sql::exec(main(), "INSERT INTO forms (formname, decipher, ind, "
                                                   "net) VALUES ('Ф30', 'Ф30', 9, 0)"));
    const int table = sql::lastId(sql::exec(main(),
                                            "INSERT INTO tables (form, tablen, name, colcount, "
                                            "rowcount, fixcols, fixrows, floattype, scan) VALUES "
                                            "(?, '(3.2108)', 'Ф30', 5, 10, 1, 1, 0, 0)",
                                            {form}));
    // Both keys name the same table, one with a small ф, and both start with 00300, the prefix of
    // the requested section. They must lead to one record.
    changeLinks({"INSERT INTO tables VALUES ('003002108', 'Ф30(3.2108)', 0)",
                 "INSERT INTO tables VALUES ('003002109', 'ф30(3.2108)', 0)"});
    // row 6, column 2 -> slot 3; row 18, column 1 -> slot 50; row 18, column 2 -> 51 (out)
    for (const auto& [row, column, value] :
         {std::tuple{6, 2, 7.5}, std::tuple{18, 1, 2.0}, std::tuple{18, 2, 99.0}})
        sql::exec(data(), "INSERT INTO repdata VALUES (1, ?, ?, ?, ?, ?)",
                  {value, kYear, table, column, row});
    const DbfExportResult r = exportDbf(main(), data(), links->db(), request);
    EXPECT_EQ(r.failedReads + r.failedInserts, 0);
    QJsonObject special;
    for (const QJsonValue v : reader.read(request.file)["records"].toArray())
        if (v.toObject()["a5"].toString() == "002108")
            special = v.toObject();
    ASSERT_FALSE(special.isEmpty());
    EXPECT_EQ(r.records, 3) << "two rows of 003001000 and one record for both keys of Ф30";
    // This record carries the form key 0030100, not the 0030000 that the other table of the
    // section gets.
    EXPECT_EQ(special["a4"].toString(), "0030100");
    EXPECT_EQ(special["a6"].toString(), "001");
    EXPECT_DOUBLE_EQ(special["a83"].toDouble(), 7.5);
    EXPECT_DOUBLE_EQ(special["a850"].toDouble(), 2);
    // 7.5 + 2 = 9.5: the sum over the slots shows that the 99 meant for slot 51 landed in none of
    // them.
    double sum = 0;
    for (int slot = 1; slot <= 50; ++slot)
        sum += special[QStringLiteral("a8%1").arg(slot)].toDouble();
    EXPECT_DOUBLE_EQ(sum, 9.5);

    // A figure too wide for its field: the record of Ф30 is not written, and says so.
    sql::exec(data(), "INSERT INTO repdata VALUES (1, 1e14, ?, ?, 2, 7)", {kYear, table});
    // The new figure is in column 2 of row 7, slot 7 * 4 + 2 - 23 = 7. 1e14 needs 18 characters in
    // a field of 15, so the whole record fails, with one error under the table's own heading.
    const DbfExportResult failed = exportDbf(main(), data(), links->db(), request);
    ASSERT_EQ(failed.errors.size(), 1);
    EXPECT_TRUE(failed.errors[0].startsWith("Ошибка при вставке данных Ф30(3.2108) в DBF файл:\n"))
        << failed.errors[0].toStdString();
    EXPECT_TRUE(failed.errors[0].contains("\nSQL: INSERT INTO out (a1, a2, a4, a5, a6, a81,"));
}

} // namespace
