/*
 * Fills the result list window with a small error list and checks what comes out of it: the
 * columns on screen, a Word document, a workbook and a PDF. An output action makes a file and
 * hands its path to the document viewer; a RecordingViewer takes the viewer's place, so m_shown
 * tells which files were made. Failures reach m_prompt. The viewer and the office settings are
 * global, so SetUp replaces them and TearDown resets them.
 */
#include "support/testsupport.h"

#include "common/kdserror.h"
#include "common/scriptedprompt.h"
#include "office/documentviewer.h"
#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"
#include "office/xlsxreader.h"
#include "office/zippackage.h"
#include "shell/programstate.h"
#include "table/resultlistwindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// Notes the path instead of opening it, or throws before noting it when fail is set. It keeps a
// reference to the caller's list, so the list has to live as long as the viewer is installed.
class RecordingViewer : public DocumentViewer {
public:
    explicit RecordingViewer(QStringList& shown, bool fail = false) : m_shown(shown), m_fail(fail)
    {}
    void show(const QString& path) override
    {
        if (m_fail)
            throw KdsError(QStringLiteral("Не удалось показать документ"));
        m_shown << path;
    }

private:
    QStringList& m_shown;
    bool m_fail;
};

const QString kCaption = QStringLiteral("Больница №1 - ошибки контроля");
// The line break lies before a separator: the Word document drops it, the workbook keeps it.
const QString kMessage = QStringLiteral("Ф30 - Таблица 1000\r\n - Проверено 3 контроля");
const QString kHeading = QStringLiteral("Цифры\tТек.\tКонтроль");
// The second line holds =, &, < and >, which a workbook could take for a formula and XML has to
// escape.
const QStringList kLines = {
    QStringLiteral("Таблица (1000)"), // a header line of the error list: no tab
    QStringLiteral("12 <> 13\t5\t=Г3 > Г4 & <Г5>"),
    QStringLiteral("7 <> 8\t6\tГ1=Г2"),
};

class ResultListWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sends the outputs below the temporary home, away from the user's own folders.
        OfficeSettings settings;
        settings.outputDir = m_tmp.path("out");
        setOfficeSettings(settings);
        m_previous = setDocumentViewer(std::make_unique<RecordingViewer>(m_shown));
        m_window.setCaption(kCaption);
        m_window.setMessage(kMessage);
        m_window.fill(kHeading, kLines, LineSplit::ErrorList);
    }
    void TearDown() override
    {
        setDocumentViewer(std::move(m_previous));
        setOfficeSettings({});
    }

    // The window is given m_prompt, so the prompt is declared first and outlives it. The viewer
    // refers to m_shown, and TearDown takes it out before the members go.
    test::TempHome m_tmp;
    ScriptedPrompt m_prompt;
    ResultListWindow m_window{m_prompt};
    QStringList m_shown;
    std::unique_ptr<DocumentViewer> m_previous;
};

} // namespace

TEST(ResultList, MessageGoesInPiecesEndingAfterTheSeparator)
{
    // A piece keeps its separator at the end. Line breaks are removed, a separator at the very end
    // opens no further piece, and an empty message still gives one empty piece.
    EXPECT_EQ(messagePieces(QStringLiteral("Ф30 - Т1000 - ошибки")),
              (QStringList{"Ф30 - ", "Т1000 - ", "ошибки"}));
    EXPECT_EQ(messagePieces(QStringLiteral("a\r\nb - ")), (QStringList{"ab - "}));
    EXPECT_EQ(messagePieces(QString()), (QStringList{QString()}));
}

TEST(ResultList, LinesSplitIntoEntryAndSubItems)
{
    EXPECT_EQ(splitListLine("a\tb\tc", LineSplit::Fields), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(splitListLine("header", LineSplit::Fields), (QStringList{"header"}));
    // A line without a tab is a header in the error list and moves to the second column behind an
    // empty entry; in Fields mode it stays in the first.
    EXPECT_EQ(splitListLine("header", LineSplit::ErrorList), (QStringList{"", "header"}));
    EXPECT_EQ(splitListLine("a\tb", LineSplit::ErrorList), (QStringList{"a", "b"}));
}

TEST_F(ResultListWindowTest, ShowsColumnsEntriesAndSubItems)
{
    QTreeWidget* list = m_window.list();
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Контроль"));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QString());
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Таблица (1000)"));
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("=Г3 > Г4 & <Г5>"));
    // Every column is as wide as its content.
    const QFontMetrics metrics(list->font());
    EXPECT_GE(list->columnWidth(2), metrics.horizontalAdvance(QStringLiteral("=Г3 > Г4 & <Г5>")));
    EXPECT_EQ(m_window.windowTitle(), kCaption);

    // A second fill replaces both columns and lines. Without a mode the line is split as plain
    // fields: ЦРБ stands in column 0, where ErrorList would have put an empty text.
    m_window.fill(QStringLiteral("Пропущенные ЛПУ"), {QStringLiteral("ЦРБ")});
    EXPECT_EQ(list->columnCount(), 1);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("ЦРБ"));
}

TEST_F(ResultListWindowTest, WordDocumentHoldsCaptionMessageAndEveryLine)
{
    m_window.wordAction()->trigger();
    ASSERT_EQ(m_shown.size(), 1) << qPrintable(m_prompt.messages().join("; "));
    const DocxDocument doc = DocxDocument::open(m_shown.first());
    const QStringList paragraphs = doc.paragraphTexts();
    ASSERT_GE(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs.at(0), kCaption);
    EXPECT_EQ(paragraphs.at(1), QStringLiteral("Ф30 - Таблица 1000 - Проверено 3 контроля"));
    ASSERT_EQ(doc.tableCount(), 1);
    // Tables, rows and cells count from 1 here, the paragraphs above from 0. The four rows are the
    // heading and the three lines.
    const DocxTable table = doc.table(1);
    ASSERT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.columnCount(), 3);
    EXPECT_EQ(table.cellText(1, 1), QStringLiteral("Цифры"));
    EXPECT_EQ(table.cellText(2, 1), QString());
    EXPECT_EQ(table.cellText(2, 2), QStringLiteral("Таблица (1000)"));
    EXPECT_EQ(table.cellText(3, 1), QStringLiteral("12 <> 13"));
    EXPECT_EQ(table.cellText(3, 3), QStringLiteral("=Г3 > Г4 & <Г5>"));
    EXPECT_EQ(table.cellText(4, 3), QStringLiteral("Г1=Г2"));
    // The message went in as three pieces.
    const QByteArray xml = ZipPackage::read(m_shown.first()).entry("word/document.xml");
    EXPECT_TRUE(xml.contains(">Ф30 - </w:t>"));
    EXPECT_TRUE(xml.contains(">Таблица 1000 - </w:t>"));
    EXPECT_TRUE(xml.contains(">Проверено 3 контроля</w:t>"));
    // The columns follow their texts: the control texts get the widest one.
    QList<int> grid;
    for (qsizetype at = xml.indexOf("<w:gridCol "); at >= 0;
         at = xml.indexOf("<w:gridCol ", at + 1)) {
        // The number starts 5 characters after the start of w:w=", which is the length of that
        // text, and ends at the next quote: w:w="900" gives 900.
        const qsizetype w = xml.indexOf("w:w=\"", at) + 5;
        grid << xml.mid(w, xml.indexOf('"', w) - w).toInt();
    }
    ASSERT_EQ(grid.size(), 3);
    EXPECT_GT(grid.at(2), grid.at(0));
    EXPECT_GT(grid.at(2), grid.at(1));
    EXPECT_TRUE(m_prompt.messages().isEmpty());
}

TEST_F(ResultListWindowTest, WorkbookHoldsCaptionMessageAndEveryLine)
{
    m_window.excelAction()->trigger();
    ASSERT_EQ(m_shown.size(), 1) << qPrintable(m_prompt.messages().join("; "));
    EXPECT_EQ(QFileInfo(m_shown.first()).suffix(), QStringLiteral("xlsx"));
    const XlsxReader workbook = XlsxReader::open(m_shown.first());
    const XlsxSheetValues& sheet = workbook.sheet(0);
    // Rows and columns count from 1. The heading is in row 3 and starts in column 2, so list
    // column n, counted from 0, is sheet column n + 2, and the three lines fill rows 4 to 6.
    EXPECT_EQ(sheet.value(1, 1).toString(), kCaption);
    EXPECT_EQ(sheet.value(2, 1).toString(), kMessage);
    EXPECT_EQ(sheet.value(3, 2).toString(), QStringLiteral("Цифры"));
    EXPECT_EQ(sheet.value(3, 4).toString(), QStringLiteral("Контроль"));
    // An empty field leaves its cell without a value.
    EXPECT_FALSE(sheet.value(4, 2).isValid());
    EXPECT_EQ(sheet.value(4, 3).toString(), QStringLiteral("Таблица (1000)"));
    EXPECT_EQ(sheet.value(5, 2).toString(), QStringLiteral("12 <> 13"));
    EXPECT_EQ(sheet.value(5, 3).toString(), QStringLiteral("5")); // text, as listed
    EXPECT_EQ(sheet.value(5, 4).toString(), QStringLiteral("=Г3 > Г4 & <Г5>"));
    EXPECT_EQ(sheet.value(6, 4).toString(), QStringLiteral("Г1=Г2"));
    EXPECT_FALSE(sheet.value(7, 2).isValid());
}

TEST_F(ResultListWindowTest, FailureIsShownAndTheListStays)
{
    // The returned viewer is dropped: m_previous already holds the one TearDown restores.
    setDocumentViewer(std::make_unique<RecordingViewer>(m_shown, true));
    m_window.wordAction()->trigger();
    m_window.excelAction()->trigger();
    EXPECT_EQ(m_prompt.messages(),
              (QStringList{"Не удалось показать документ", "Не удалось показать документ"}));
    EXPECT_EQ(m_window.list()->topLevelItemCount(), 3);
    EXPECT_EQ(m_window.message(), kMessage);
}

TEST_F(ResultListWindowTest, LibreOfficeOpensBothOutputs)
{
    if (!OfficeConverter().isAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    m_window.wordAction()->trigger();
    // Word goes first, so m_shown holds the document at 0 and the workbook at 1.
    m_window.excelAction()->trigger();
    ASSERT_EQ(m_shown.size(), 2);
    // Both carry the caption as their name; the converter wants distinct ones.
    const QString workbook = m_tmp.path("list workbook.xlsx");
    ASSERT_TRUE(QFile::copy(m_shown.at(1), workbook));
    m_shown[1] = workbook;
    const QString keep = qEnvironmentVariable("KDS_OFFICE_OUTPUT");
    const QStringList pdfs =
        OfficeConverter().convert(m_shown, "pdf", keep.isEmpty() ? m_tmp.path("pdf") : keep);
    for (const QString& pdf : pdfs)
        EXPECT_TRUE(test::readBytes(pdf).startsWith("%PDF")) << qPrintable(pdf);
}

// "В PDF" shows the PDF made from the list's document, or says what to install.
TEST_F(ResultListWindowTest, PdfEntryShowsThePdfOrSaysWhatToInstall)
{
    OfficeSettings missing = officeSettings();
    // A path with no program behind it brings about the failure on a machine with LibreOffice too.
    missing.sofficeProgram = m_tmp.path("no-soffice");
    setOfficeSettings(missing);
    m_window.pdfAction()->trigger();
    EXPECT_EQ(m_prompt.messages(), QStringList{kPdfNeedsLibreOffice});
    EXPECT_TRUE(m_shown.isEmpty());
    EXPECT_EQ(m_window.list()->topLevelItemCount(), 3);

    missing.sofficeProgram.clear();
    setOfficeSettings(missing);
    if (!OfficeConverter().isAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    m_window.pdfAction()->trigger();
    ASSERT_EQ(m_shown.size(), 1) << qPrintable(m_prompt.messages().join("; "));
    EXPECT_EQ(QFileInfo(m_shown.first()).suffix(), "pdf");
    EXPECT_TRUE(test::readBytes(m_shown.first()).startsWith("%PDF"));
    // chopped(3) takes off pdf and leaves the dot.
    EXPECT_TRUE(QFileInfo::exists(m_shown.first().chopped(3) + "docx")) << "the document beside it";
}

TEST_F(ResultListWindowTest, EscapeAndExitClose)
{
    m_window.show();
    EXPECT_TRUE(m_window.isVisible());
    m_window.exitAction()->trigger();
    EXPECT_FALSE(m_window.isVisible());
    m_window.show();
    // Sent straight to the window, so the test needs no keyboard focus.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&m_window, &esc);
    EXPECT_FALSE(m_window.isVisible());
}

TEST(ResultListWindowOfTheRun, IsOneSharedWindow)
{
    ScriptedPrompt prompt;
    programState().prompt = &prompt;
    ResultListWindow& window = resultListWindow();
    EXPECT_EQ(&window, &resultListWindow());
    EXPECT_EQ(window.objectName(), QStringLiteral("Form1"));
    // Its failures go to the prompt of the moment.
    QStringList shown;
    auto previous = setDocumentViewer(std::make_unique<RecordingViewer>(shown, true));
    window.wordAction()->trigger();
    EXPECT_EQ(prompt.messages(), QStringList{"Не удалось показать документ"});
    setDocumentViewer(std::move(previous));
    // The shared window lives on after this test while the prompt is a local, so the pointer is
    // cleared.
    programState().prompt = nullptr;
}
