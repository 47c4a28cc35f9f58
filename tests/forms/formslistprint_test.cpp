/*
 * Triggers the print and spreadsheet entries of the forms list and checks which files reach the
 * document viewer. A recording viewer takes the place of the real one and notes the paths, so the
 * tests can open each shown file and read it back. The list of paths grows through a test, while
 * the prompt is cleared between steps. Answers and the state have to be set before the action is
 * triggered, because it runs to its end at once.
 */
#include "printfixture.h"

#include "common/kdserror.h"
#include "forms/formprinting.h"
#include "forms/formslistwindow.h"
#include "forms/formworkbook.h"
#include "office/documentviewer.h"
#include "office/officeconverter.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"
#include "office/xlsxreader.h"
#include "organisation/shortnames.h"
#include "storage/sql.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QTreeWidget>

using namespace kds;

namespace {

// Holds a reference to the fixture's list, so it must be taken out of use before the fixture is
// destroyed.
class RecordingViewer : public DocumentViewer {
public:
    explicit RecordingViewer(QStringList& shown) : m_shown(shown) {}
    void show(const QString& path) override { m_shown << path; }

private:
    QStringList& m_shown;
};

// The forms list of institution A with the print and spreadsheet menus driven as a user does.
class FormsListPrintTest : public test::PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        // The viewer is shared by the whole program. The one in use before is kept here and put
        // back in TearDown, or later tests would write into a list that no longer exists.
        m_previous = setDocumentViewer(std::make_unique<RecordingViewer>(shown));
        writeMapping({"1,2,2,\"(1000)\",2,1,4,3"});
        addFigure(a, t1, 2, 1, 17);
    }
    void TearDown() override
    {
        setDocumentViewer(std::move(m_previous));
        PrintFixture::TearDown();
    }

    // Called by each test after its own changes to the state, so the window is set up from the
    // final values.
    std::unique_ptr<FormsListWindow> open()
    {
        auto window = std::make_unique<FormsListWindow>();
        window->setUp({QStringLiteral("A"), -1});
        window->show();
        return window;
    }

    QStringList shown;
    std::unique_ptr<DocumentViewer> m_previous;
};

TEST_F(FormsListPrintTest, PrintMenuShowsEachDocumentThroughTheViewer)
{
    auto w = open();
    // The selected row is a table, but printing works on the form it belongs to.
    ASSERT_TRUE(w->select("Ф30", "(2000)")) << "a table's form is printed";
    w->menuAction("Печать формы/Черновая")->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(DocxDocument::open(shown.at(0)).table(1).cellText(2, 2), "17");
    EXPECT_EQ(prompt.messages(), QStringList{printFinishedMessage(shown.at(0))});

    prompt.clear();
    // Covers only the next question. The second trigger finds no queued answer, which counts as
    // Yes, so the copy is printed.
    prompt.push(false);
    w->menuAction("Печать формы/Для отчета")->trigger();
    EXPECT_EQ(shown.size(), 1) << "\"Нет\" prints nothing";
    w->menuAction("Печать формы/Для отчета")->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.at(1).endsWith("/Report/Ф30 A 2024.docx")) << qPrintable(shown.at(1));
    EXPECT_TRUE(DocxDocument::open(shown.at(1)).isProtected());

    w->menuAction("Печать формы/Протокол")->trigger();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(DocxDocument::open(shown.at(2)).paragraphTexts().value(0), "Протокол печати Ф30");

    w->menuAction("Печать формы/Отладочная")->trigger();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(DocxDocument::open(shown.at(3)).table(1).cellText(2, 2), "\"(1000)\"(1) стр:1 гр:2");
}

TEST_F(FormsListPrintTest, PdfEntriesShowTheDraftAndTheReportCopyAsPdf)
{
    auto w = open();
    ASSERT_TRUE(w->select("Ф30", "(1000)"));
    OfficeSettings office = officeSettings();
    // Names a program that does not exist, so the conversion fails in the same way on a machine
    // that has LibreOffice.
    office.sofficeProgram = out("no-soffice");
    setOfficeSettings(office);
    w->menuAction("Печать формы/В PDF/Черновая")->trigger();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(prompt.messages().contains(kPdfNeedsLibreOffice))
        << qPrintable(prompt.messages().join("; "));

    // With no program named, it depends on the machine whether a converter is found, so the rest
    // is skipped where there is none.
    office.sofficeProgram.clear();
    setOfficeSettings(office);
    if (!OfficeConverter().isAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    w->menuAction("Печать формы/В PDF/Черновая")->trigger();
    ASSERT_EQ(shown.size(), 1) << qPrintable(prompt.messages().join("; "));
    EXPECT_TRUE(shown.at(0).endsWith(".pdf"));
    // A PDF file begins with these bytes, so this tells a converted file from one that was only
    // renamed.
    EXPECT_TRUE(test::readBytes(shown.at(0)).startsWith("%PDF"));
    w->menuAction("Печать формы/В PDF/Для отчета")->trigger();
    ASSERT_EQ(shown.size(), 2) << qPrintable(prompt.messages().join("; "));
    EXPECT_TRUE(shown.at(1).endsWith("/Report/Ф30 A 2024.pdf")) << qPrintable(shown.at(1));
    EXPECT_TRUE(test::readBytes(shown.at(1)).startsWith("%PDF"));
}

TEST_F(FormsListPrintTest, PrintFailuresAreShownAndNothingIsOpened)
{
    auto w = open();
    // With no current row there is no form to print, and the command stops with a message.
    w->tree()->setCurrentItem(nullptr);
    w->menuAction("Печать формы/Отладочная")->trigger();
    EXPECT_EQ(prompt.messages(), QStringList{"Ошибка: не выбрана форма"});

    prompt.clear();
    ASSERT_TRUE(w->select("Ф30"));
    QFile::remove(mappingPath());
    w->menuAction("Печать формы/Черновая")->trigger();
    EXPECT_EQ(prompt.messages(),
              QStringList{QStringLiteral("Ошибка: не удалось открыть файл ") + mappingPath()});
    EXPECT_TRUE(shown.isEmpty());
    // The status line must not keep a progress text when the print fails.
    EXPECT_TRUE(w->statusLabel()->text().isEmpty());
}

TEST_F(FormsListPrintTest, SpreadsheetMenuWritesAndShowsTheWorkbooks)
{
    state.dataTable = QStringLiteral("repdata");
    state.mode = QStringLiteral("Svod");
    sql::exec(state.mainDb(),
              "INSERT INTO reports (id, report, net, include, ind) VALUES "
              "(?, 'Свод', 0, ?, 1)",
              {a, QStringLiteral("%1,%2").arg(a).arg(b)});
    // Differs in value and in cell from the 17 in "data", so the workbooks show which of the two
    // tables they were filled from.
    addFigure(a, t1, 3, 1, 21, "repdata");
    auto w = open();
    EXPECT_TRUE(w->menuAction("Вывод в Excel/Вся форма по входящим ЛПУ/сводам")->isVisible());
    ASSERT_TRUE(w->select("Ф30", "(1000)"));

    w->menuAction("Вывод в Excel/Вся форма по тек. ЛПУ/своду")->trigger();
    ASSERT_EQ(shown.size(), 1);
    const XlsxReader current = XlsxReader::open(shown.at(0));
    EXPECT_EQ(current.sheetNames(), (QStringList{"(1000)", "(2000)"}));
    EXPECT_EQ(current.sheet(0).text(1, 1), "Свод - (1000) - Таблица (1000)");
    // Row 1 of the form stands in sheet row 3 and graph 3 in column 4: the rows are shifted by two
    // and the graphs by one. Sheets are counted from 0, cells from 1.
    EXPECT_EQ(current.sheet(0).value(3, 4).toDouble(), 21);
    EXPECT_EQ(prompt.messages(), QStringList{kExcelFinished});
    EXPECT_TRUE(w->statusLabel()->text().isEmpty());

    // One workbook per included institution, in the folder of the chosen file name.
    prompt.clear();
    state.selection = QStringLiteral("%1,%2").arg(a).arg(b);
    const QString folder = out("saved");
    QDir().mkpath(folder);
    // Only the folder of the chosen name is used; the files are named after the form and the
    // institution.
    prompt.push(folder + "/всё равно.xlsx");
    w->menuAction("Вывод в Excel/Вся форма по входящим ЛПУ/сводам")->trigger();
    EXPECT_TRUE(QFileInfo::exists(folder + "/Ф30 - A.xlsx"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/Ф30 - B.xlsx"));
    // Graph 2, row 1 lies in column 3. The value is the institution's own 17 from "data", although
    // the window works on "repdata".
    EXPECT_EQ(XlsxReader::open(folder + "/Ф30 - A.xlsx").sheet(0).value(3, 3).toDouble(), 17);
    EXPECT_EQ(prompt.messages(), QStringList{kExcelFinished});

    // Without ShortNames.txt the table command asks first; "Нет" stops it there.
    prompt.clear();
    ASSERT_FALSE(shortnames::exists(state.home));
    prompt.push(false);
    w->menuAction("Вывод в Excel/Таблица по входящим ЛПУ/сводам")->trigger();
    EXPECT_EQ(prompt.shownTexts(), QStringList{"Отсутствует файл ShortNames.txt. Создать?"});
    // Still the first workbook: neither the files saved one per institution nor the stopped
    // command went to the viewer.
    EXPECT_EQ(shown.size(), 1);

    prompt.clear();
    // An empty list is enough, since the question depends only on the file being there.
    shortnames::write(state.home, {});
    w->menuAction("Вывод в Excel/Таблица по входящим ЛПУ/сводам")->trigger();
    ASSERT_EQ(shown.size(), 2);
    // One sheet for each institution, with B before A although the selection lists A first.
    EXPECT_EQ(XlsxReader::open(shown.at(1)).sheetNames(), (QStringList{"B", "A"}));
    EXPECT_EQ(prompt.messages(), QStringList{kExcelFinished});
}

} // namespace
