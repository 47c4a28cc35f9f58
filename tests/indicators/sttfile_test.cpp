/*
 * Checks that a tree of indicator sets survives the way from the database to an STT file and back.
 * makeTree builds the sets, sttFromDatabase or exportSttFile writes them, and importSttFile merges
 * the file's root into an existing set and creates the sets below it. Comparing sttLines of source
 * and copy covers titles, cells and identifiers at once. The refusal tests use spoiled or
 * incomplete files and count the rows of four tables before and after, so an import that stops
 * halfway would show.
 */
#include "indicatorfixture.h"
#include "qstringprint.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "indicators/indicatorset.h"
#include "indicators/sttfile.h"
#include "storage/sql.h"

using namespace kds;

namespace {

class SttFileTest : public test::IndicatorFixture {
protected:
    // Root with children "А" and "Б"; "Б" has the child "В".
    int makeTree()
    {
        // A title's place in its list is its number: "Гр: 1" at place 1 is exported as "0,1". The
        // colon, the CR LF and the tab in "А" are characters the export has to encode or replace.
        const int root = makeSet("Корень", 0, {"Угол", "Гр: 1"}, {"Угол", "Строка\r\nвторая"},
                                 {{1, 1, "Ф1Т(100)СТР1ГР3"}}, {"X=Ф1Т(100)СТР2ГР3"});
        makeSet("А", root, {"", "Графа\tс табуляцией"}, {"", "Строка"}, {{1, 1, "1+2"}});
        const int b = makeSet("Б", root, {"", "Б1"}, {"", "Б1"}, {{1, 1, "X*2"}}, {"X=5"});
        makeSet("В", b, {"", "В1"}, {"", "В1"});
        return root;
    }

    int treeRows() const { return count("SELECT count(*) FROM tree"); }
    int allRows() const
    {
        return count("SELECT (SELECT count(*) FROM tree) + (SELECT count(*) FROM col_titles) + "
                     "(SELECT count(*) FROM row_titles) + (SELECT count(*) FROM formulas)");
    }
};

TEST_F(SttFileTest, ExportWritesDepthsNumbersAndEncodedTitles)
{
    const int root = makeTree();
    const QStringList lines = sttLines(sttFromDatabase(main(), root));
    // What stands before "[Columns]" is the whole tree section. Four sets give three lines there,
    // because the exported root is left out and its children start at depth 1.
    const int columns = int(lines.indexOf("[Columns]"));
    EXPECT_EQ(lines.mid(0, columns), (QStringList{"[Tree]", "1,А", "1,Б", "2,В"}));
    // The second child is number 2, its child 3; the root is 0.
    EXPECT_TRUE(lines.contains("2,1\tБ1\t64"));
    EXPECT_TRUE(lines.contains("3,1\tВ1\t64"));
    // A colon stays code 3; CR LF become codes 2 and 1; a tab in a title becomes a blank.
    EXPECT_TRUE(lines.contains(QString("0,1\tГр") + QChar(3) + " 1\t64"));
    EXPECT_TRUE(lines.contains(QString("0,1\tСтрока") + QChar(2) + QChar(1) + "вторая\t20"));
    EXPECT_TRUE(lines.contains("1,1\tГрафа с табуляцией\t64"));
    // Formulas carry the column before the row; identifiers are column -1.
    EXPECT_TRUE(lines.contains("0,1\t1\tФ1Т(100)СТР1ГР3"));
    EXPECT_TRUE(lines.contains("0,-1\t0\tX=Ф1Т(100)СТР2ГР3"));
    EXPECT_TRUE(lines.contains("2,-1\t0\tX=5"));
}

TEST_F(SttFileTest, TitlesWithPercentSignsAreWrittenAsTheyAre)
{
    // QString::arg replaces %1 to %99 wherever they stand, so a title put into a line before a
    // further arg call would lose its own "%1" or "%4".
    const QStringList titles{"Доля, %", "Занятые %1 от штатных", "%2%3", "Рост на 100%4"};
    const int root = makeSet("Проценты", 0, QStringList{""} + titles, QStringList{""} + titles);
    const QString path = tmp.path("percent.stt");
    exportSttFile(main(), root, path);
    const QStringList lines = textfile::readLines(path);
    for (int i = 0; i < titles.size(); ++i) {
        // The title is appended with + after arg has run, so its own percent signs are not
        // touched: i = 1 gives "0,2", a tab, "Занятые %1 от штатных", a tab and 64 for the column
        // or 20 for the row.
        EXPECT_TRUE(lines.contains(QString("0,%1\t").arg(i + 1) + titles.at(i) + "\t64"))
            << titles.at(i).toStdString();
        EXPECT_TRUE(lines.contains(QString("0,%1\t").arg(i + 1) + titles.at(i) + "\t20"))
            << titles.at(i).toStdString();
    }
    const int copy = makeSet("Копия", 0, {}, {});
    importSttFile(main(), path, copy);
    EXPECT_EQ(sttLines(sttFromDatabase(main(), copy)), sttLines(sttFromDatabase(main(), root)));
}

TEST_F(SttFileTest, ImportUnderAnotherSetRecreatesTheShapeWithNewIdents)
{
    const int root = makeTree();
    const QString path = tmp.path("tree.stt");
    exportSttFile(main(), root, path);
    const int target = makeSet("Цель", 0, {}, {});
    // The file's root goes into the target and gets no ident of its own, so three idents come back
    // for four sets.
    const QList<int> idents = importSttFile(main(), path, target);
    ASSERT_EQ(idents.size(), 3);

    const QList<IndicatorSetNode> tree = readIndicatorTree(main());
    const IndicatorSetNode* copy = findIndicatorSet(tree, target);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->children.size(), 2);
    EXPECT_EQ(copy->children[0].name, "А");
    EXPECT_EQ(copy->children[1].name, "Б");
    ASSERT_EQ(copy->children[1].children.size(), 1);
    EXPECT_EQ(copy->children[1].children[0].name, "В");
    for (int ident : idents)
        EXPECT_GT(ident, root + 3);

    // The root merged into the target: same titles, cells and identifiers, line ends restored.
    const IndicatorGrid original = readIndicatorGrid(main(), root);
    const IndicatorGrid merged = readIndicatorGrid(main(), target);
    EXPECT_EQ(merged.columnTitles, original.columnTitles);
    EXPECT_EQ(merged.rowTitles, original.rowTitles);
    EXPECT_EQ(merged.rowTitles.value(1), "Строка\r\nвторая");
    EXPECT_EQ(merged.cells, original.cells);
    EXPECT_EQ(merged.identifiers, original.identifiers);
    // The file written again from the copy is the same file.
    EXPECT_EQ(sttLines(sttFromDatabase(main(), target)), sttLines(sttFromDatabase(main(), root)));
    // Importing twice adds the sets twice.
    importSttFile(main(), path, target);
    // The tree is a temporary that lives to the end of this statement, so the node is used at
    // once. Two imports of two children each make four.
    EXPECT_EQ(findIndicatorSet(readIndicatorTree(main()), target)->children.size(), 4);
}

TEST_F(SttFileTest, WholeTreeExportHasAnEmptyRoot)
{
    makeTree();
    // Ident 0 asks for everything, so "Корень" itself becomes a listed set at depth 1 and "В"
    // moves from depth 2 to 3. Number 0 is then a root without titles.
    const SttFile file = sttFromDatabase(main(), 0);
    ASSERT_EQ(file.sets.size(), 4);
    EXPECT_EQ(file.sets[0], (SttFile::Set{1, "Корень"}));
    EXPECT_EQ(file.sets[3], (SttFile::Set{3, "В"}));
    for (const SttFile::Title& t : file.columns)
        EXPECT_NE(t.set, 0);
}

struct BrokenFile {
    const char* why;
    QStringList lines;
    int line; // the line the message names
};

// WithParamInterface adds only the parameter; TestWithParam would bring a second testing::Test
// base beside the one of the fixture.
class SttRefused : public SttFileTest, public testing::WithParamInterface<BrokenFile> {};

TEST_P(SttRefused, NamesTheLineAndLeavesTheTreeUnchanged)
{
    makeTree();
    const int before = allRows();
    const QString path = tmp.path("broken.stt");
    textfile::writeLines(path, GetParam().lines);
    try {
        importSttFile(main(), path, 1);
        FAIL() << "accepted";
    } catch (const KdsError& e) {
        // The colon belongs to the search text: "строка 1:" is not found in "строка 11:".
        EXPECT_TRUE(e.message().contains(QStringLiteral("строка %1:").arg(GetParam().line)))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("broken.stt"));
    }
    EXPECT_EQ(allRows(), before);
}

// Nine lines with each section once and in the required order. Set 1 is "А" and set 2 is "Б" below
// it, so the formula line means set 2, column 1, row 1 and the text 1+1.
const QStringList kGood = {"[Tree]", "1,А",        "2,Б",        "[Columns]",  "0,1\tГ\t64",
                           "[Rows]", "1,1\tС\t20", "[Formulas]", "2,1\t1\t1+1"};

QStringList with(int index, const QString& line)
{
    QStringList lines = kGood;
    lines[index] = line;
    return lines;
}

// Depths start at 1 and grow by one at most from line to line, and set numbers here run from 0 to
// 2, so 3 and -1 are refused. The cut files have all their sections, and only the unfinished
// expression at the end shows that something is missing.
INSTANTIATE_TEST_SUITE_P(
    Faults, SttRefused,
    testing::Values(
        BrokenFile{"no header first", with(0, "1,А"), 1},
        BrokenFile{"tree line without a comma", with(1, "1 А"), 2},
        BrokenFile{"depth not a number", with(1, "x,А"), 2},
        BrokenFile{"first depth 2", with(1, "2,А"), 2},
        BrokenFile{"depth grows by two", with(2, "3,Б"), 3},
        BrokenFile{"title without tabs", with(4, "0,1 Г 64"), 5},
        BrokenFile{"width not a number", with(4, "0,1\tГ\tшироко"), 5},
        BrokenFile{"set number that does not exist", with(6, "3,1\tС\t20"), 7},
        BrokenFile{"negative set number", with(6, "-1,1\tС\t20"), 7},
        BrokenFile{"formula row not a number", with(8, "2,1\tx\t1+1"), 9},
        BrokenFile{"formula without a comma", with(8, "2\t1\t1\t1+1"), 9},
        BrokenFile{"sections out of order", with(3, "[Rows]"), 4},
        BrokenFile{"file cut inside a table code", with(8, "2,1\t1\tФ101Т(10"), 9},
        BrokenFile{"file cut after a graph marker", with(8, "2,1\t1\tФ1Т(100)СТР1ГР"), 9},
        BrokenFile{"file cut after an operator", with(8, "2,1\t1\tФ1Т(100)СТР1ГР3*100/"), 9},
        BrokenFile{"file cut after the form name", with(8, "2,1\t1\tФ1"), 9},
        BrokenFile{"identifier cut inside a group",
                   with(8, "2,-1\t0\tX=(Ф1Т(100)СТР1ГР3+Ф1Т(100)СТР2ГР3"), 9},
        BrokenFile{"a closing bracket too many", with(8, "2,1\t1\t1+2)"), 9}));

// What a cell or an identifier may hold besides an expression stays acceptable.
TEST_F(SttFileTest, WholeFormulasOfEveryKindAreAccepted)
{
    const QStringList formulas{
        "2,1\t1\tФ1Т(100)СТР1..3ГР3,4*1000/НАСЕЛЕНИЕ0;%",
        "2,1\t2\t(Ф1т[100]стр[1,2]гр[3]+X)*2",
        "2,1\t3\t ",
        "2,1\t4\tнет данных",
        "2,1\t5\tФАКТ*2",
        "2,-1\t0\tНеопределенный идентификатор",
        "2,-1\t1\tФАКТ=Ф1Т(100)СТР2ГР3",
    };
    const QString path = tmp.path("whole.stt");
    // The first eight lines end with "[Formulas]", so the list takes the place of the one formula
    // of kGood.
    textfile::writeLines(path, kGood.mid(0, 8) + formulas);
    EXPECT_EQ(readSttFile(path).formulas.size(), formulas.size());
}

TEST_F(SttFileTest, FileNotInWindows1251IsRefusedBeforeAnythingIsStored)
{
    makeTree();
    const int before = allRows();
    const QString path = tmp.path("utf8.stt");
    test::writeBytes(path, (kGood.join("\r\n") + "\r\n").toUtf8());
    try {
        importSttFile(main(), path, 1);
        FAIL() << "accepted";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("UTF-8")) << e.message().toStdString();
    }
    EXPECT_EQ(allRows(), before);
}

TEST_F(SttFileTest, FileWithoutFormulasSectionIsRefused)
{
    makeTree();
    const int before = allRows();
    const QString path = tmp.path("short.stt");
    // Five lines stop after the column title, so both "[Rows]" and "[Formulas]" are missing; eight
    // lines stop right at "[Formulas]" and import "А" and "Б".
    textfile::writeLines(path, kGood.mid(0, 5));
    EXPECT_THROW(importSttFile(main(), path, 1), KdsError);
    EXPECT_EQ(allRows(), before);
    // An empty formulas section is a whole file.
    textfile::writeLines(path, kGood.mid(0, 8));
    EXPECT_EQ(importSttFile(main(), path, 1).size(), 2);
}

TEST_F(SttFileTest, DeleteRemovesTheSetsBelowWithTheirRows)
{
    const int root = makeTree();
    // A second tree beside the first: after the deletion one tree row is expected, and no title or
    // formula with a term other than this ident.
    const int other = makeSet("Другой", 0, {"", "Г"}, {"", "С"}, {{1, 1, "1"}});
    deleteIndicatorSet(main(), root);
    EXPECT_EQ(treeRows(), 1);
    for (const char* table : {"col_titles", "row_titles", "formulas"})
        EXPECT_EQ(
            count(QStringLiteral("SELECT count(*) FROM %1 WHERE term <> ?").arg(table), {other}), 0)
            << table;
}

} // namespace
