#include "guidemarkdown.h"

#include <gtest/gtest.h>

using namespace kds::guide;

namespace {

GuidePage render(const QString& text, const QString& other = {})
{
    QList<GuideChapter> chapters{{QStringLiteral("README.md"), text}};
    if (!other.isEmpty())
        chapters.append({QStringLiteral("02-other.md"), other});
    return renderGuide(chapters);
}

TEST(GuideMarkdown, HeadingsGetTheIdsGitHubGivesThem)
{
    struct Case {
        const char* heading;
        const char* anchor;
        const char* why;
    } cases[] = {
        {"Ввод формы и ее проверка", "ввод-формы-и-ее-проверка", "lower case, blanks as hyphens"},
        {"Печать: «Черновая», \"Для отчета\"!", "печать-черновая-для-отчета", "punctuation dropped"},
        {"Файл `kds.ini`", "файл-kdsini", "code marks and dots dropped"},
        {"Уровни отчета (подотчеты)", "уровни-отчета-подотчеты", "brackets dropped"},
        {"Ф101 и Ф147", "ф101-и-ф147", "digits kept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(headingAnchor(QString::fromUtf8(c.heading)), QString::fromUtf8(c.anchor))
            << c.why;
}

TEST(GuideMarkdown, BlocksBecomeTheirHtml)
{
    const GuidePage page = render(QStringLiteral(
        "# Заголовок\n\nПервая строка\nи вторая <b>.\n\n"
        "- пункт **один**\n  продолжение\n- пункт `a<b`\n\n"
        "1. шаг\n2. шаг два\n\n![снимок](images/a.png)\n\n3. шаг три\n\n"
        "| графа | значение |\n|---|---|\n| Ф101 | 5 |\n\n"
        "```sh\nkdsctl demo <x>\n```\n\n"
        "![Главное окно](images/main-window.png)\n"));
    EXPECT_TRUE(page.problems.isEmpty());
    EXPECT_TRUE(page.html.contains("<h1 id=\"заголовок\">Заголовок</h1>"));
    EXPECT_TRUE(page.html.contains("<p>Первая строка и вторая &lt;b&gt;.</p>"));
    EXPECT_TRUE(page.html.contains("<ul>\n<li>пункт <strong>один</strong> продолжение</li>\n"
                                   "<li>пункт <code>a&lt;b</code></li>\n</ul>"));
    EXPECT_TRUE(page.html.contains("<ol>\n<li>шаг</li>\n<li>шаг два</li>\n</ol>"));
    EXPECT_TRUE(page.html.contains("<ol start=\"3\">\n<li>шаг три</li>\n</ol>"));
    EXPECT_TRUE(page.html.contains("<tr><th>графа</th><th>значение</th></tr>\n"
                                   "<tr><td>Ф101</td><td>5</td></tr>"));
    EXPECT_TRUE(page.html.contains("<pre><code>kdsctl demo &lt;x&gt;</code></pre>"));
    EXPECT_TRUE(page.html.contains("<img src=\"images/main-window.png\" alt=\"Главное окно\">"));
    EXPECT_EQ(page.images, (QStringList{"images/a.png", "images/main-window.png"}));
    EXPECT_EQ(page.anchors, QStringList{"заголовок"});
}

TEST(GuideMarkdown, LinksBetweenChaptersLeadIntoThePage)
{
    const GuidePage page = render(
        QStringLiteral("# Содержание\n\n[Ввод](02-other.md), [контроль](02-other.md#контроль), "
                       "[сайт](https://example.org/a.md)\n"),
        QStringLiteral("# Ввод\n\n## Контроль\n"));
    EXPECT_TRUE(page.problems.isEmpty()) << page.problems.join('\n').toStdString();
    EXPECT_TRUE(page.html.contains("<a href=\"#ввод\">Ввод</a>"));
    EXPECT_TRUE(page.html.contains("<a href=\"#контроль\">контроль</a>"));
    EXPECT_TRUE(page.html.contains("<a href=\"https://example.org/a.md\">сайт</a>"));
}

TEST(GuideMarkdown, BrokenLinksAndRepeatedHeadingsAreProblems)
{
    const GuidePage page = render(
        QStringLiteral("# Содержание\n\n[нет](03-missing.md) [нет раздела](02-other.md#нет)\n"),
        QStringLiteral("# Содержание\n"));
    ASSERT_EQ(page.problems.size(), 3) << page.problems.join('\n').toStdString();
    EXPECT_TRUE(page.problems.at(0).contains("уже есть"));
    EXPECT_TRUE(page.problems.at(1).contains("03-missing.md"));
    EXPECT_TRUE(page.problems.at(2).contains("02-other.md#нет"));
}

TEST(GuideMarkdown, NothingInsideCodeIsAHeading)
{
    const GuidePage page = render(QStringLiteral("# Раздел\n\n```\n# не заголовок\n```\n"));
    EXPECT_EQ(page.anchors, QStringList{"раздел"});
    EXPECT_TRUE(page.html.contains("<pre><code># не заголовок</code></pre>"));
}

} // namespace
