// The user guide as it is committed: it builds, shows only pictures that exist, and has a
// section for every window's F1.
#include "guidemarkdown.h"
#include "shell/guidesections.h"

#include <QDir>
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

} // namespace
