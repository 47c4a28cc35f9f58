#pragma once

#include "common/scriptedprompt.h"
#include "support/testsupport.h"

#include <QSqlDatabase>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kds::test {

// A configuration of year 2024 open in program state with a scripted prompt, and helpers that
// put forms, tables with a small layout, cell rules and figures into it.
class StructureFixture : public ::testing::Test {
protected:
    static constexpr int kYear = 2024;
    void SetUp() override;
    void TearDown() override;

    QSqlDatabase main() const;
    QSqlDatabase data() const;
    int addForm(const QString& name, bool net = false, int ind = 1);
    // A table with two columns, two rows, one title, one cell rule and a figure of unit 7 in
    // `data` and in `repdata`.
    int addTable(int formId, const QString& number, int scan = 0);
    // Rows of a table of the structure or year database that refer to the ident ("table",
    // `tid` for conditions).
    int count(const QSqlDatabase& db, const QString& table, int ident) const;
    int formCount(int formId) const;

    TempHome home;
    ScriptedPrompt prompt;
};

// An OpenDocument text written by hand, the way a form is published: table 1 is a header of
// 4 rows by 5 columns ("Число коек" merged over columns 3-5, the first two cells merged down
// the header, a text with a colon, a cell of two paragraphs) and one data row; table 2 has
// the same rows, the same two fixed columns and two more ("Из них" over both); table 3 has 3
// rows and its first cell merged down to the last one.
void writeFormOdt(const QString& path);

} // namespace kds::test
