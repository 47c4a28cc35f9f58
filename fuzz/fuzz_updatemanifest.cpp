// The update list of a year and the manifest of an update archive, as the update manager
// reads them. Whatever they hold, the documents written from what was read (the update list
// as publish writes it, the manifest as the package builder writes it) read back the same.
#include "fuzzsupport.h"

#include "common/codec.h"
#include "updates/updatemanifest.h"

#include <QStringDecoder>

using namespace kds;
using namespace kds::updates;

namespace {

// Both reads of an update list, of the input and of the document written from it, get this same
// address, so a difference between the two cannot come from the address.
const QString kListUrl = QStringLiteral("http://localhost/kds/2024/updates.json");

// Every field compared here is one whose loss in writing and reading back makes the target fail.
bool sameEntry(const UpdateInfo& a, const UpdateInfo& b)
{
    return a.id == b.id && a.version == b.version && a.releaseDate == b.releaseDate
           && a.description == b.description && a.forms == b.forms && a.size == b.size
           && a.archiveUrl == b.archiveUrl && a.checksum == b.checksum;
}

// Readers take a document that is valid UTF-8 as UTF-8. A Windows-1251 text can be valid UTF-8
// too (the letters "п»ї" are the bytes of a byte order mark); such a document reads back as
// other letters by design, so it proves nothing about the writer.
bool readsAsUtf8(const QByteArray& written)
{
    bool ascii = true;
    for (const char c : written)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(written);
    return !utf8.hasError();
}

void checkList(const UpdatesList& list)
{
    const QByteArray written = writeUpdatesList(list);
    if (readsAsUtf8(written))
        return;
    const std::optional<UpdatesList> back = parseUpdatesList(written, kListUrl);
    if (!back)
        fuzz::fail("the update list written from a list read is not read",
                   QString::fromLatin1(written.left(400)));
    bool same = back->year == list.year && back->lastUpdate == list.lastUpdate
                && back->updates.size() == list.updates.size();
    for (qsizetype i = 0; same && i < list.updates.size(); ++i)
        same = sameEntry(back->updates.at(i), list.updates.at(i));
    if (!same)
        fuzz::fail("an update list does not read back the same");
    if (writeUpdatesList(*back) != written)
        fuzz::fail("an update list written twice gives two documents");
}

// What the package builder would be asked for to make this manifest.
ManifestInput inputOf(const UpdateManifest& m)
{
    ManifestInput in;
    in.version = m.version;
    in.releaseDate = m.releaseDate;
    in.year = m.year;
    in.description = m.description;
    for (const FormUpdateInfo& f : m.forms) {
        // The builder names the templates it packed; the manifest lists them as <form>/Forms/<file>.
        QStringList printFileNames;
        for (const QString& path : f.printFiles)
            printFileNames << path.section(u'/', -1);
        in.forms.append({f.formName, !f.formFile.isEmpty(), !f.controlsFile.isEmpty(),
                         !f.printFiles.isEmpty(), f.formVersion, f.controlsVersion,
                         printFileNames});
    }
    if (!m.globalControls.isEmpty()) {
        in.globalControls = true;
        in.globalVersion = m.globalControls.first().version;
        in.globalStrategy = m.globalControls.first().updateStrategy;
    }
    return in;
}

void checkManifest(const UpdateManifest& manifest)
{
    const ManifestInput in = inputOf(manifest);
    const QByteArray written = writeManifest(in);
    if (readsAsUtf8(written))
        return;
    const std::optional<UpdateManifest> back = parseManifest(written);
    if (!back)
        fuzz::fail("the manifest written from a manifest read is not read",
                   QString::fromLatin1(written.left(400)));
    if (back->version != in.version || back->releaseDate != in.releaseDate || back->year != in.year
        || back->description != in.description)
        fuzz::fail("a manifest's version, date, year or description do not read back the same");
    qsizetype expected = 0;
    for (const ManifestInput::Form& f : in.forms)
        if (f.structure || f.controls || f.printFiles) {
            if (expected >= back->forms.size() || back->forms.at(expected).formName != f.name)
                fuzz::fail("a manifest's forms do not read back the same", f.name);
            const FormUpdateInfo& b = back->forms.at(expected++);
            if ((f.structure && !f.formVersion.isEmpty() && b.formVersion != f.formVersion)
                || (f.controls && !f.controlsVersion.isEmpty()
                    && b.controlsVersion != f.controlsVersion)
                || b.formFile.isEmpty() != !f.structure || b.controlsFile.isEmpty() != !f.controls
                || b.printFiles.isEmpty() != !f.printFiles)
                fuzz::fail("a manifest's form components do not read back the same", f.name);
        }
    if (back->forms.size() != expected)
        fuzz::fail("a manifest written names other forms than it was given");
    if (in.globalControls
        && (back->globalControls.size() != 1
            || back->globalControls.first().version != in.globalVersion
            || back->globalControls.first().updateStrategy != in.globalStrategy))
        fuzz::fail("a manifest's controls of all forms do not read back the same");
    if (writeManifest(inputOf(*back)) != written)
        fuzz::fail("a manifest written twice gives two documents");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<UpdatesList> list = parseUpdatesList(bytes, kListUrl);
    const std::optional<UpdateManifest> manifest = parseManifest(bytes);
    if (list.has_value() != manifest.has_value())
        fuzz::fail("one document is read as an update list but not as a manifest");
    if (!list) {
        fuzz::refused();
        return 0;
    }
    fuzz::accepted();
    // A UTF-8 document may hold letters that Windows-1251, which the writers keep to, has not.
    if (!codec::fitsCp1251(QString::fromUtf8(bytes)) && readsAsUtf8(bytes))
        return 0;
    checkList(*list);
    checkManifest(*manifest);
    return 0;
}
