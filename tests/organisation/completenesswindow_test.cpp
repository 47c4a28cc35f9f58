/*
 * Builds a completeness window from a small fixed matrix, checks the table's texts and colours,
 * then exports it and reads the workbook back in three ways: cell values, the raw styles entry and
 * the print settings seen by openpyxl. The office settings and the document viewer are set
 * globally, so they are swapped before the export and put back straight after it. The openpyxl
 * checks stand last because a skip ends the test at that point.
 */
#include "organisation/completenesswindow.h"

#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "office/xlsxreader.h"
#include "office/zippackage.h"
#include "support/openpyxlsheets.h"
#include "support/testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace kds;

namespace {

class RecordingViewer : public DocumentViewer {
public:
    explicit RecordingViewer(QStringList& shown) : m_shown(shown) {}
    void show(const QString& path) override { m_shown << path; }

private:
    // A reference, so the test's list must outlive the viewer; the previous viewer is put back
    // while the list still exists.
    QStringList& m_shown;
};

completeness::Matrix sample()
{
    completeness::Matrix m;
    m.forms = {{1, "Ф101", {1}, 10}, {2, "Ф102", {2}, 10}};
    // The last two numbers are the full forms and the expected ones. The top line adds up those
    // below it: 1 + 0 full of 2 + 1 expected, shown as "1 из 3 (33%)". An empty value gives a
    // blank cell, while 0 still gets a colour.
    m.lines = {{10, "Район", 0, true, {std::nullopt, std::nullopt}, {false, false}, 1, 3},
               {11, "ЦРБ", 1, false, {100, 0}, {true, false}, 1, 2},
               {12, "ФАП", 1, false, {std::nullopt, 40}, {false, false}, 0, 1}};
    return m;
}

// The window colours each cell by how full the form is and writes the same as a workbook.
TEST(CompletenessWindowTest, ColoursTheCellsAndWritesTheWorkbook)
{
    test::TempHome tmp;
    OfficeSettings settings;
    settings.outputDir = tmp.path("out");
    setOfficeSettings(settings);
    QStringList shown;
    auto previous = setDocumentViewer(std::make_unique<RecordingViewer>(shown));

    CompletenessWindow w(sample(), "Район");
    QTableWidget* t = w.table();
    ASSERT_EQ(t->rowCount(), 3);
    ASSERT_EQ(t->columnCount(), 4);
    EXPECT_EQ(t->item(1, 1)->text(), "100%");
    // The mask drops the alpha byte that rgb() sets, since fillColour gives red, green and blue
    // only.
    EXPECT_EQ(t->item(1, 1)->background().color().rgb() & 0xFFFFFF, completeness::fillColour(100));
    EXPECT_EQ(t->item(1, 2)->background().color().rgb() & 0xFFFFFF, completeness::fillColour(0));
    EXPECT_NE(completeness::fillColour(0), completeness::fillColour(100));
    EXPECT_TRUE(t->item(2, 1)->text().isEmpty()); // not a form of its type
    EXPECT_EQ(t->item(0, 3)->text(), "1 из 3 (33%)");
    EXPECT_TRUE(t->item(0, 0)->font().bold());
    if (const QString dir = qEnvironmentVariable("KDS_SHOTS"); !dir.isEmpty()) {
        w.show();
        w.grab().save(QDir(dir).filePath("completeness.png"));
    }

    const QString path = w.exportWorkbook();
    setDocumentViewer(std::move(previous));
    setOfficeSettings({});
    EXPECT_EQ(shown, QStringList{path});
    const XlsxReader book = XlsxReader::open(path);
    const XlsxSheetValues& sheet = book.sheet(0);
    EXPECT_EQ(sheet.text(3, 1), "Учреждение");
    EXPECT_EQ(sheet.text(3, 4), "Полных форм");
    // Headings are in sheet row 3 and the lines start in row 4, so table cell (1, 1) is sheet cell
    // (5, 2).
    EXPECT_EQ(sheet.text(5, 2), "100");
    EXPECT_EQ(sheet.text(4, 4), "1 из 3 (33%)");
    // The fills went into the styles.
    const QByteArray styles = ZipPackage::read(path).entry("xl/styles.xml");
    EXPECT_TRUE(styles.contains(QByteArray::number(completeness::fillColour(100), 16).toUpper()))
        << styles.left(400).toStdString();

    // On paper: one page wide, the heading on every page, the caption above.
    const test::PythonReader openpyxl(QStringLiteral("openpyxl"));
    if (!openpyxl.available())
        GTEST_SKIP() << "python3-openpyxl is not installed";
    const QJsonObject printed =
        test::readWithOpenpyxl(openpyxl, path)["sheets"].toArray().at(0).toObject();
    EXPECT_EQ(printed["fitToWidth"].toInt(), 1);
    EXPECT_TRUE(printed["titleRows"].toString().endsWith("$3:$3"));
    EXPECT_TRUE(printed["header"].toString().contains("Район"))
        << printed["header"].toString().toStdString();
}

} // namespace
