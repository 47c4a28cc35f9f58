/*
 * Tests the export and import of a form's cell rules through the forms list window, and the
 * reading of yes/no flags. Rules go from the conditions table to a text file with F2 and come back
 * with F3 or ImportRulesClick, while a scripted prompt supplies first the file path and then, for
 * an import, the answer to the confirmation. Answers must therefore be pushed before the action
 * and in that order. The tests compare snapshots of the stored rules taken before and after.
 */
#include "formlistfixture.h"

#include "common/textfile.h"
#include "forms/cellruletransfer.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QKeyEvent>

using namespace kds;

namespace {

class CellRuleTransferTest : public test::FormListFixture {
protected:
    void SetUp() override
    {
        FormListFixture::SetUp();
        // F2 and F3 depend on this flag; the test that clears it expects no dialog at all.
        state.networkFlag = true;
        state.mode = "Net";
        state.dataTable = "RepData";
        // Has CR LF in the formula and a bare LF in the condition, so the export meets both kinds
        // of line end.
        addRule(n1, 0, 1, "Ф47т(1000)СТР1ГР3\r\n+Ф47т(1000)СТР2ГР3", "1,", "ГР3>0\nИ ГР4>0", 2,
                true, true, false);
        // Row -1 makes this a rule for a whole column; the next one, with column -1, covers a
        // whole row.
        addRule(n1, -1, 2, "Ф47т(1000)СТР1ГР4", "*,", {}, 1, false, false, true);
        addRule(n2, 3, -1, "Ф47т(2000)ГР3", "2,3,");
        addRule(t1, 0, 0, "Ф30т(1000)СТР1ГР3"); // another form: never touched
        path = tmp.path("Ф47.cnd");
    }

    QStringList rules(int form)
    {
        // Sorted by table, row and column, so the order of insertion does not matter when
        // snapshots are compared. Null and empty values look alike here, and lft and rght are left
        // out.
        QSqlQuery q = sql::exec(
            state.mainDb(),
            "SELECT t.tablen, c.\"row\", c.\"column\", c.type, c.formula, c.condition, c.koeff, "
            "c.country, c.midle, c.types FROM conditions c JOIN "
            "tables t ON t.ident = c.tid WHERE t.form = ? ORDER BY 1, 2, 3",
            {form});
        QStringList out;
        while (q.next()) {
            QStringList fields;
            // The bound must match the number of columns selected above.
            for (int i = 0; i < 10; ++i)
                fields << q.value(i).toString();
            out << fields.join(u'|');
        }
        return out;
    }

    void press(FormsListWindow& w, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // sendEvent delivers at once, so the key's handler has finished when press returns.
        QApplication::sendEvent(&w, &event);
    }

    QString path;
};

TEST_F(CellRuleTransferTest, RoundTripKeepsMultiLineTexts)
{
    auto w = open({"Ф47", -1, true});
    ASSERT_TRUE(w->select("Ф47"));
    const QStringList before = rules(f47);
    prompt.push(path);
    press(*w, Qt::Key_F2);
    EXPECT_EQ(prompt.shown().value(0).caption, "Выгрузить условия формирования Ф47");
    const QByteArray bytes = test::readBytes(path);
    // The count also shows that the rule of Ф30 was not exported.
    EXPECT_EQ(bytes.count("\r\n"), 3); // one line per rule: the texts' line ends are escaped
    EXPECT_TRUE(bytes.contains("\x01"));
    EXPECT_TRUE(bytes.contains("\x02"));

    // Rules changed since: the import puts the file's rules back, those of Ф30 stay.
    sql::exec(state.mainDb(), "DELETE FROM conditions WHERE tid = ?", {n2});
    // This extra rule must be gone afterwards, which shows that the import replaces the rules and
    // does not merge them.
    addRule(n1, 5, 5, "Ф47т(1000)СТР9ГР9");
    prompt.clear();
    prompt.push(path);
    prompt.push(true);
    press(*w, Qt::Key_F3);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.questions().at(0).startsWith("Заменить все условия формирования формы Ф47"));
    EXPECT_EQ(rules(f47), before);
    // Equal snapshots alone would not show that the line break is a real CR LF, so the text is
    // checked directly.
    EXPECT_TRUE(rules(f47).join(u'\n').contains("Ф47т(1000)СТР1ГР3\r\n+Ф47т(1000)СТР2ГР3"));
    EXPECT_EQ(sql::scalar(state.mainDb(),
                          "SELECT count(*) FROM conditions WHERE lft IS NULL "
                          "AND rght IS NULL AND tid IN (?, ?)",
                          {n1, n2})
                  .toInt(),
              3); // inserted as null, as the rule table's positional order has them
    EXPECT_EQ(rules(f30).size(), 1);
}

TEST_F(CellRuleTransferTest, ImportChecksTheFileBeforeItDeletesAnything)
{
    struct Case {
        const char* why;
        QStringList lines;
        // True only if the file passes the checks, because the confirmation comes after them.
        bool asks;
        bool answer;
    } cases[] = {
        {"rules of another form only",
         {"Ф30\t(1000)\t0\t0\tTrue\tГР3\t\t1\tFalse\tFalse\t*,"},
         false,
         true},
        {"a table the form does not have",
         {"Ф47\t(9000)\t0\t0\tTrue\tГР3\t\t1\tFalse\tFalse\t*,"},
         false,
         true},
        {"a malformed flag", {"Ф47\t(1000)\t0\t0\tTrue\tГР3\t\t1\tда\tFalse\t*,"}, false, true},
        {"a line of the form with too few fields", {"Ф47\t(1000)\t0\t0"}, false, true},
        {"the user says No", {"Ф47\t(1000)\t0\t0\tTrue\tГР3\t\t1\tFalse\tFalse\t*,"}, true, false},
    };
    const QStringList before = rules(f47);
    for (const Case& c : cases) {
        textfile::writeLines(path, c.lines);
        prompt.clear();
        prompt.push(path);
        // Pushed even where no question is expected; clear() drops an unused answer in the next
        // round.
        prompt.push(c.answer);
        auto w = open({"Ф47", -1, true});
        ASSERT_TRUE(w->select("Ф47"));
        w->ImportRulesClick();
        EXPECT_EQ(prompt.questions().size(), c.asks ? 1 : 0) << c.why;
        EXPECT_EQ(rules(f47), before) << c.why;
    }
}

TEST_F(CellRuleTransferTest, FlagsAreReadAsAnyWriterWroteThem)
{
    // Flags end up as 1 or 0 however they are spelled: -1, 1 and TRUE become 1, while 0, false and
    // False become 0. The empty koeff of the first line stays empty and is not replaced by 1.
    textfile::writeLines(path, {"Ф47\t(1000)\t0\t1\t-1\tГР3\t\t\t1\t0\t*,",
                                "Ф47\t(1000)\t1\t1\tfalse\tГР4\t\t3\tTRUE\t1\t1,",
                                "Ф47\t(2000)\t0\t0\t0\tГР5\t\t1\tFalse\t-1\t*,"});
    prompt.push(path);
    prompt.push(true);
    auto w = open({"Ф47", -1, true});
    ASSERT_TRUE(w->select("Ф47"));
    w->ImportRulesClick();
    EXPECT_EQ(rules(f47), (QStringList{"(1000)|0|1|1|ГР3|||1|0|*,", "(1000)|1|1|0|ГР4||3|1|1|1,",
                                       "(2000)|0|0|0|ГР5||1|0|1|*,"}));
}

TEST_F(CellRuleTransferTest, KeysDoNothingWithoutTheNetworkFlag)
{
    state.networkFlag = false;
    auto w = open({"A", -1});
    press(*w, Qt::Key_F2);
    press(*w, Qt::Key_F3);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST(CellRuleFlags, ParsesEverySpellingOfYesAndNo)
{
    struct Case {
        const char* text;
        // No value means the text is not a flag, and an import then refuses the file, as with "да"
        // above. An empty text is a valid no.
        std::optional<bool> value;
    } cases[] = {{"True", true}, {"False", false}, {"true", true}, {"FALSE", false}, {"-1", true},
                 {"1", true},    {"0", false},     {"", false},    {"2", {}},        {"да", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(cellrules::parseFlag(c.text), c.value) << c.text;
}

} // namespace
