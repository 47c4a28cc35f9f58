/*
 * Checks the guarded reading of input files: recognising text that is not Windows-1251, enforcing
 * the size bound, and shortening long values for messages. The bound is a process-wide setting, so
 * the test that changes it holds a guard that restores the default.
 */
#include "common/codec.h"
#include "common/inputfile.h"
#include "common/kdserror.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

using namespace kds;

namespace {
// Restores the bound in its destructor, so it is reset even when an assertion leaves the test
// early.
struct BoundGuard {
    ~BoundGuard() { inputfile::setMaxSize(inputfile::kDefaultMaxSize); }
};
} // namespace

TEST(InputFile, EncodingOfTheTextIsTold)
{
    const QString russian = QStringLiteral("Сведения о медицинских кадрах#Нет\r\nФорма 101");
    // Byte strings with embedded zeros are given an explicit length, since otherwise they would
    // end at the first zero. A byte order mark is reported even when Windows-1251 text follows it.
    const struct {
        QByteArray bytes;
        const char* problem; // nullptr: taken as Windows-1251
    } cases[] = {
        {codec::toCp1251(russian), nullptr},
        {QByteArray("ASCII only, 12.5"), nullptr},
        {codec::toCp1251(QStringLiteral("ЦРБ, ФАП, Ф101, СТР1ГР3")), nullptr},
        {russian.toUtf8(), "UTF-8"},
        {QByteArray("\xEF\xBB\xBF") + codec::toCp1251(russian), "метки порядка байтов"},
        {QByteArray("\xFF\xFE") + QByteArray("a\0b\0", 4), "метки порядка байтов"},
        {QByteArray("a\0b\0", 4), "нулевые байты"},
        // "Сведения о кадрах" in KOI8-R.
        {QByteArray("\xf3\xd7\xc5\xc4\xc5\xce\xc9\xd1 \xcf \xcb\xc1\xc4\xd2\xc1\xc8"), "KOI8-R"},
    };
    for (const auto& c : cases) {
        const auto problem = inputfile::encodingProblem(c.bytes);
        if (!c.problem)
            EXPECT_FALSE(problem) << problem.value_or(QString()).toStdString();
        else
            EXPECT_TRUE(problem && problem->contains(QString::fromUtf8(c.problem)))
                << c.problem << ": " << problem.value_or(QString()).toStdString();
    }
}

TEST(InputFile, ReadsWithoutAllocatingTheBoundAndRefusesWhatExceedsIt)
{
    test::TempHome tmp;
    BoundGuard guard;
    test::writeBytes(tmp.path("small.txt"), "twelve bytes");
    // A bound far beyond the memory: reading a small file must not allocate it.
    inputfile::setMaxSize(qint64(1) << 45);
    EXPECT_EQ(inputfile::read(tmp.path("small.txt")), QByteArray("twelve bytes"));
    // The file has twelve bytes, so a bound of 11 is exceeded by exactly one.
    inputfile::setMaxSize(11);
    EXPECT_THROW(inputfile::read(tmp.path("small.txt")), KdsError);
    EXPECT_THROW(inputfile::read(tmp.path("missing.txt")), KdsError);
    // A directory is refused with the same exception type as a missing file.
    EXPECT_THROW(inputfile::read(tmp.dir()), KdsError);
}

TEST(InputFile, LongValuesAreCutForMessages)
{
    EXPECT_EQ(inputfile::shortened("short"), QString("short"));
    // 1 << 20 is 1048576 characters; the shortened text must state that length and stay under 100
    // characters itself.
    const QString cut = inputfile::shortened(QString(1 << 20, u'7'));
    EXPECT_LT(cut.size(), 100);
    EXPECT_TRUE(cut.contains("1048576")) << cut.toStdString();
}
