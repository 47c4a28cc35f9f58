// Update archives (ZIP) unpacked as the installer unpacks a downloaded package. Whatever an
// archive holds, nothing outside its extraction folder changes: the folder's parent, and the
// folders above it up to the process's temporary folder, hold the same files before and
// after. An accepted archive, packed again from what was unpacked, unpacks to the same files.
#include "fuzzsupport.h"

#include "common/kdserror.h"
#include "updates/updatearchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

using namespace kds;

namespace {

// Every path below the folder (links as links, never followed) with its kind and contents,
// leaving out the folder `skip`.
QStringList listing(const QString& folder, const QString& skip = {})
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!skip.isEmpty() && (path == skip || path.startsWith(skip + u'/')))
            continue;
        const QFileInfo info = it.fileInfo();
        QString entry = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isDir())
            entry += u'/';
        else
            entry += u' '
                     + QString::fromLatin1(
                         QCryptographicHash::hash(fuzz::readFile(path), QCryptographicHash::Sha1)
                             .toHex());
        out << entry;
    }
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::demo(); // the temporary folder and the application object
    const QString top = fuzz::tempPath(QStringLiteral("archive"));
    const QString parent = top + QStringLiteral("/package/parent");
    const QString folder = parent + QStringLiteral("/unpacked");
    static const bool made = [&] {
        QDir().mkpath(parent);
        QFile keep(parent + QStringLiteral("/keep.txt"));
        return keep.open(QIODevice::WriteOnly) && keep.write("kept") == 4;
    }();
    if (!made)
        fuzz::fail("cannot make the extraction folders");
    QDir(folder).removeRecursively();
    QDir(top + QStringLiteral("/again")).removeRecursively();
    const QString archive = fuzz::writeInput(data, size, QStringLiteral("in.zip"));
    const QStringList before = listing(top, folder);
    updates::ExtractionLimits limits;
    limits.maxTotalBytes = 4 * 1024 * 1024;
    limits.maxEntries = 2000;
    bool accepted = true;
    try {
        updates::extractArchive(archive, folder, limits);
    } catch (const KdsError&) {
        accepted = false;
    }
    const QStringList after = listing(top, folder);
    if (after != before)
        fuzz::fail("an archive wrote outside its extraction folder",
                   QStringList(after).join(u'\n'));
    for (const QString& entry : listing(folder))
        if (entry.contains(QStringLiteral(" -> ")))
            fuzz::fail("an archive left a link in its extraction folder", entry);
    if (!accepted) {
        fuzz::refused();
        return 0;
    }
    fuzz::accepted();
    const QString again = fuzz::tempPath(QStringLiteral("again.zip"));
    const QString second = top + QStringLiteral("/again");
    try {
        updates::createArchive(folder, again);
        updates::extractArchive(again, second, limits);
    } catch (const KdsError& e) {
        fuzz::fail("what an accepted archive unpacked cannot be packed and unpacked again",
                   e.message());
    }
    if (listing(folder) != listing(second))
        fuzz::fail("an accepted archive packed again unpacks to other files");
    return 0;
}
