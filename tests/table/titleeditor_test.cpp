/*
 * Drives the table window with a real double click on one header box, then checks what the title
 * dialog was filled with and what reached the database. The fixture gives the box at column 4, row
 * 2 its own text, layout code, row height and column width. A test passes a lambda to
 * doubleClickBox, which installs it as the window's execTitleEditor; the lambda works on the
 * dialog's fields and its return value stands for OK or Cancel. After that stored() reads the
 * title, row and column back for comparison. The arithmetic for row heights and layout codes is
 * tested first, without a window.
 */
#include "tablefixture.h"

#include "shell/programstate.h"
#include "storage/sql.h"
#include "table/tablecanvas.h"
#include "table/tableeditorwindow.h"
#include "table/titleeditordialog.h"
#include "table/titlepainter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace kds {
namespace {

using test::TableFixture;

// Does nothing unless KDS_SCREENSHOT_DIR is set, so an ordinary run writes no pictures. Pending
// events are handled before the grab so that a widget just shown has been laid out.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("KDS_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QCoreApplication::processEvents();
    w.grab().save(QDir(dir).filePath(name));
}

TEST(TitleTextLines, RowHeightIsLinesTimesSizeTimesOnePointTwoSevenFive)
{
    struct Case {
        int lines;
        int size;
        double height;
    };
    // Each pair must survive both directions: 3 lines of size 10 give 3 x 12.75 = 38.25, and 38.25
    // gives 3 lines again. Zero lines give height 0 and come back as 0.
    for (const Case& c :
         {Case{3, 10, 38.25}, Case{1, 8, 10.2}, Case{2, 12, 30.6}, Case{0, 10, 0}}) {
        EXPECT_DOUBLE_EQ(titleRowHeight(c.lines, c.size), c.height) << c.lines << "x" << c.size;
        EXPECT_EQ(titleTextLines(c.height, c.size), c.lines);
    }
    EXPECT_EQ(titleTextLines(15, 10), 1) << "15 / 12.75 rounds to 1";
    EXPECT_EQ(titleTextLines(20, 10), 2) << "20 / 12.75 rounds to 2";
    // The code has four characters: vertical letter, horizontal letter, 1 for turned text or 0,
    // and one digit of indent. An indent of 12 comes out as 9, which keeps the code at its length.
    EXPECT_EQ(titleLayoutCode(u'B', u'R', false, 1), "BR01");
    EXPECT_EQ(titleLayoutCode(u'T', u'L', true, 12), "TL19");
}

class TitleEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = f.addForm("Ф30", "Сведения");
        table = f.addHeaderTable(form, "(1000)", 4, 2);
        // Row 2 of the header is 38.25 points high; graph 4 has a width of its own.
        sql::exec(f.main(), "UPDATE rows SET height = 38.25 WHERE \"table\" = ? AND \"row\" = 2",
                  {table});
        f.setWidth(table, 4, 52.5);
        // Character 3 in the stored text is what the dialog shows as a colon. BR01 and the bold
        // flag are the source of the alignment, indent and check box values expected in the first
        // test.
        sql::exec(f.main(),
                  "UPDATE titles SET txt = ?, tchars = 'BR01', fontbold = 1 WHERE \"table\" = ? "
                  "AND \"column\" = 4 AND \"row\" = 2",
                  {QStringLiteral("из них\x03 женщин"), table});
        w = std::make_unique<TableEditorWindow>();
        w->setTable(test::f30Table(form));
        w->resize(800, 400);
        w->show();
        // The box is looked up by its address, column then row, so the tests do not depend on its
        // position in the list.
        for (int i = 0; i < w->tableLayout().boxes.size(); ++i)
            if (w->tableLayout().boxes.at(i).address() == "4,2")
                box = i;
    }

    // Double clicks the box and runs `edit` on the dialog; returns what exec gave back.
    void doubleClickBox(const std::function<int(TitleEditorDialog&)>& edit)
    {
        // The hook stays set after this function returns but refers to its argument, so it is good
        // for this one click only. A later click has to come through here again or set a hook of
        // its own.
        w->execTitleEditor = [&](TitleEditorDialog& d) {
            ++opened;
            return edit(d);
        };
        const QRect r = w->canvas()->boxRect(box);
        QTest::mouseDClick(w->canvas(), Qt::LeftButton, Qt::NoModifier, r.center());
    }

    // Gives eight strings in a fixed order: 0 to 5 are the title's fields as selected, 6 is the
    // row height and 7 the column width. The names table and column are quoted because they are
    // SQL keywords.
    QStringList stored() const
    {
        QSqlQuery q =
            sql::exec(f.main(),
                      "SELECT txt, tchars, fontname, fontsize, fontbold, fontitalic "
                      "FROM titles WHERE \"table\" = ? AND \"column\" = 4 AND \"row\" = 2",
                      {table});
        QStringList out;
        if (q.next())
            for (int i = 0; i < 6; ++i)
                out << q.value(i).toString();
        out << sql::scalar(f.main(), "SELECT height FROM rows WHERE \"table\" = ? AND \"row\" = 2",
                           {table})
                   .toString();
        out << sql::scalar(f.main(),
                           "SELECT width FROM columns WHERE \"table\" = ? AND \"column\" = 4",
                           {table})
                   .toString();
        return out;
    }

    TableFixture f;
    int form = 0;
    int table = 0;
    // Stays -1 when no box has the address; it must be checked before it is used as an index.
    int box = -1;
    // Expectations inside a lambda run only if the dialog opens, so without this count a test
    // could pass with no dialog at all.
    int opened = 0;
    // Declared after the fixture, so it is destroyed first and the window is gone before the
    // database it reads.
    std::unique_ptr<TableEditorWindow> w;
};

TEST_F(TitleEditor, DoubleClickOnATitleOpensTheEditorFilledFromTheBox)
{
    ASSERT_GE(box, 0);
    doubleClickBox([&](TitleEditorDialog& d) {
        EXPECT_EQ(d.textField()->toPlainText(), "из них: женщин");
        EXPECT_EQ(d.sizeField()->value(), 10);
        EXPECT_TRUE(d.boldField()->isChecked());
        EXPECT_FALSE(d.italicField()->isChecked());
        // Index 2 is the last choice of each group, bottom and right; index 0 is top and left, as
        // the TL13 of the next test shows.
        EXPECT_EQ(d.vertical(), 2) << "B: Вниз";
        EXPECT_EQ(d.horizontal(), 2) << "R: Вправо";
        EXPECT_FALSE(d.turnedField()->isChecked());
        EXPECT_EQ(d.indentField()->value(), 1);
        EXPECT_EQ(d.linesField()->value(), 3) << "38.25 / 12.75";
        EXPECT_EQ(d.widthField()->text(), "52.5");
        // Three lines of the height of "9" in the title's font.
        const int nineHeight = QFontMetrics(titleFont(d.edit().title)).height();
        // A new line count must resize the preview at once: the height becomes two font heights,
        // while the width stays that of the box on the canvas.
        d.linesField()->setValue(2);
        EXPECT_EQ(d.preview()->boxSize(),
                  QSize(w->tableLayout().boxes.at(box).rect.width(), 2 * nineHeight));
        d.show();
        saveShot(d, "title-editor.png");
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(opened, 1);
}

TEST_F(TitleEditor, OkStoresTheFieldsWithTheColonAsCodeThree)
{
    doubleClickBox([](TitleEditorDialog& d) {
        d.textField()->setPlainText("всего: в т.ч.");
        d.sizeField()->setValue(10);
        d.italicField()->setChecked(true);
        d.boldField()->setChecked(false);
        d.setVertical(0);
        d.setHorizontal(0);
        d.turnedField()->setChecked(true);
        d.indentField()->setValue(3);
        // With size 10 this gives 3 x 10 x 1.275 = 38.25, the row height read back below.
        d.linesField()->setValue(3);
        d.widthField()->setText("61.25");
        return int(QDialog::Accepted);
    });
    const QStringList s = stored();
    EXPECT_EQ(s.at(0), QStringLiteral("всего\x03 в т.ч."));
    // TL13 is top, left, turned, indent 3. The font name was not touched in the dialog and must
    // come back as it was; then follow size 10, bold off and italic on.
    EXPECT_EQ(s.mid(1, 5), (QStringList{"TL13", "Arial Cyr", "10", "0", "1"}));
    EXPECT_EQ(s.at(6), "38.25");
    EXPECT_EQ(s.at(7), "61.25");
    // The box shows the new text at once.
    EXPECT_EQ(w->tableLayout().boxes.at(box).title.text, "всего: в т.ч.");
    EXPECT_EQ(w->tableLayout().boxes.at(box).title.tchars, "TL13");
}

TEST_F(TitleEditor, WidthThatIsNotANumberIsIgnoredAndCancelChangesNothing)
{
    const QStringList before = stored();
    doubleClickBox([](TitleEditorDialog& d) {
        d.textField()->setPlainText("другое");
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(stored(), before);
    doubleClickBox([](TitleEditorDialog& d) {
        d.widthField()->setText("широко");
        // Zero lines would work out as height 0 and flatten the row, so on OK zero means that the
        // height is left alone.
        d.linesField()->setValue(0);
        return int(QDialog::Accepted);
    });
    const QStringList after = stored();
    EXPECT_EQ(after.at(6), "38.25") << "0 lines keep the height";
    EXPECT_EQ(after.at(7), "52.5") << "a width that is not a number is ignored";
    EXPECT_EQ(opened, 2);
}

TEST_F(TitleEditor, DoubleClickOnADataCellDoesNotOpenTheTitleEditor)
{
    // The hook is set by hand because doubleClickBox would click the title. It rejects, so even an
    // unwanted dialog would store nothing and show up only in the count.
    w->execTitleEditor = [&](TitleEditorDialog&) {
        ++opened;
        return int(QDialog::Rejected);
    };
    QTest::mouseDClick(w->canvas(), Qt::LeftButton, Qt::NoModifier,
                       w->canvas()->cellRect(1, 1).center());
    EXPECT_EQ(opened, 0);
}

} // namespace
} // namespace kds
