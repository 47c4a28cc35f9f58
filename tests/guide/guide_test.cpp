// The user guide as it is committed: it builds, shows only pictures that exist, and has a
// section for every window's F1.
#include "guidemarkdown.h"
#include "shell/guidesections.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace kds;

namespace {

QString guideFolder()
{
    return QStringLiteral(KDS_GUIDE_SOURCE_DIR);
}

class CommittedGuide : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = guide::renderGuide(guide::readGuideChapters(guideFolder()));
    }

    guide::GuidePage page;
};

TEST_F(CommittedGuide, BuildsWithoutBrokenLinksOrRepeatedHeadings)
{
    EXPECT_TRUE(page.problems.isEmpty()) << page.problems.join('\n').toStdString();
    EXPECT_TRUE(page.html.contains("<h1 id=\"руководство-пользователя\">"));
}

TEST_F(CommittedGuide, EveryPictureItShowsExists)
{
    ASSERT_FALSE(page.images.isEmpty());
    for (const QString& image : page.images)
        EXPECT_TRUE(QFileInfo(QDir(guideFolder()).filePath(image)).isFile())
            << image.toStdString();
}

TEST_F(CommittedGuide, EveryWindowsHelpKeyLeadsToASection)
{
    for (const GuideSection& section : guideSections())
        EXPECT_TRUE(page.anchors.contains(section.anchor))
            << section.windowClass.toStdString() << " → #" << section.anchor.toStdString();
}

// The windows of the sources, as "kds::Name": every class derived from QDialog or QMainWindow.
QSet<QString> windowClassesOfTheSources()
{
    static const QRegularExpression window(
        QStringLiteral(R"(^class (\w+) : public (QDialog|QMainWindow)\b)"),
        QRegularExpression::MultilineOption);
    QSet<QString> classes;
    const QString src = QDir(guideFolder()).filePath(QStringLiteral("../../src"));
    for (QDirIterator it(src, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile header(it.next());
        if (!header.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(header.readAll());
        for (QRegularExpressionMatchIterator m = window.globalMatch(text); m.hasNext();)
            classes.insert(QStringLiteral("kds::") + m.next().captured(1));
    }
    return classes;
}

TEST(GuideSections, EveryWindowHasASectionAndEveryEntryIsAWindow)
{
    // Windows that only pass by: F1 there leads to the section of the window that opened them.
    const QSet<QString> passing{QStringLiteral("kds::ProgressWindow"),
                                QStringLiteral("kds::AboutDialog")};
    const QSet<QString> windows = windowClassesOfTheSources();
    ASSERT_TRUE(windows.contains(QStringLiteral("kds::FormsListWindow")));
    QSet<QString> inTable;
    for (const GuideSection& section : guideSections()) {
        EXPECT_TRUE(windows.contains(section.windowClass))
            << section.windowClass.toStdString() << " is no window of the sources";
        inTable.insert(section.windowClass);
    }
    for (const QString& w : windows)
        EXPECT_TRUE(inTable.contains(w) || passing.contains(w))
            << w.toStdString() << " has no section of the guide for its F1";
}

} // namespace
