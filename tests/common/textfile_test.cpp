/*
 * Checks reading and writing of text files as lines: Windows-1251 with CR LF on output, any line
 * end on input, and the batch mode that replaces a file.
 */
#include "common/kdserror.h"
#include "common/textfile.h"
#include "support/testsupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace kds;

TEST(TextFile, WritesWindows1251WithCrLf)
{
    test::TempHome tmp;
    const QString path = tmp.path("out.txt");
    textfile::writeLines(path, {QStringLiteral("Ф30"), QStringLiteral("итого")});
    // The digits are written as hex escapes too, because a plain 3 after \xD4 would be read as
    // part of that escape.
    EXPECT_EQ(test::readBytes(path), QByteArray("\xD4\x33\x30\r\n\xE8\xF2\xEE\xE3\xEE\r\n"));
    EXPECT_EQ(textfile::readLines(path), (QStringList{"Ф30", "итого"}));
}

TEST(TextFile, ReadsAnyLineEnd)
{
    EXPECT_EQ(textfile::splitLines("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    // An empty line in the middle is kept, but the final line end does not add another one.
    EXPECT_EQ(textfile::splitLines("a\r\n\r\nb\r\n"), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(textfile::splitLines("").isEmpty());
}

TEST(TextFile, MissingFileNamesTheFile)
{
    try {
        textfile::readLines(QStringLiteral("/nonexistent/x.kdd"));
        // Reached only if no exception came, which would otherwise let the test pass unnoticed.
        FAIL() << "no error";
    } catch (const KdsError& e) {
        EXPECT_TRUE(e.message().contains("/nonexistent/x.kdd"));
    }
}

TEST(TextFile, BatchWritesReplaceTheFileWholeAndLeaveNothingBehind)
{
    test::TempHome tmp;
    const QString path = tmp.path("Больница - Годовой - 2024.kdd");
    textfile::writeLines(path, {QStringLiteral("old line")});
    textfile::writeLines(path, {QStringLiteral("Ф30"), QStringLiteral("7")},
                         textfile::Durability::Batch);
    EXPECT_EQ(test::readBytes(path), QByteArray("\xD4\x33\x30\r\n7\r\n"));
    EXPECT_EQ(QDir(tmp.dir()).entryList(QDir::Files),
              (QStringList{"Больница - Годовой - 2024.kdd"}))
        << "no temporary file is left";
    // Batch mode does not create a missing directory; it throws.
    EXPECT_THROW(
        textfile::writeLines(tmp.path("missing/x.kdd"), {"a"}, textfile::Durability::Batch),
        KdsError);
}
