// kdsguidehtml GUIDE_FOLDER OUTPUT_FOLDER: writes the user guide's Markdown chapters as
// OUTPUT_FOLDER/index.html with the pictures they show beside it. Fails, writing nothing, when a
// picture is missing or a link leads nowhere, so that a broken guide breaks the build.
#include "guidemarkdown.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

void fail(const QString& text)
{
    std::fprintf(stderr, "kdsguidehtml: %s\n", qPrintable(text));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        fail(QStringLiteral("вызов: kdsguidehtml ПАПКА_РУКОВОДСТВА ПАПКА_HTML"));
    const QDir source(args.at(1));
    const QDir output(args.at(2));
    kds::guide::GuidePage page;
    try {
        page = kds::guide::renderGuide(kds::guide::readGuideChapters(source.path()));
    } catch (const std::runtime_error& e) {
        fail(QString::fromUtf8(e.what()));
    }
    for (const QString& image : page.images)
        if (!QFileInfo(source.filePath(image)).isFile())
            page.problems << QStringLiteral("нет картинки %1").arg(source.filePath(image));
    if (!page.problems.isEmpty())
        fail(page.problems.join(QLatin1Char('\n')));

    if (!QDir().mkpath(output.path()))
        fail(QStringLiteral("не создается папка %1").arg(output.path()));
    for (const QString& image : page.images) {
        const QString target = output.filePath(image);
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (!QFile::copy(source.filePath(image), target))
            fail(QStringLiteral("не копируется %1 в %2").arg(source.filePath(image), target));
    }
    QSaveFile index(output.filePath(QStringLiteral("index.html")));
    if (!index.open(QIODevice::WriteOnly) || index.write(page.html.toUtf8()) < 0 || !index.commit())
        fail(QStringLiteral("не записывается %1").arg(index.fileName()));
    return 0;
}
