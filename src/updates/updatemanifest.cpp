/*
 * Reads and writes the JSON update list and package manifest. A reader passes the bytes through
 * asUtf8 and objectOf to get one QJsonObject, then text, number and texts take the fields out
 * leniently, so a missing or mistyped key gives an empty value and a document that is no JSON
 * object gives nullopt. The writers build their output by hand as indented lines with a fixed key
 * order, then join and encode them at the end. Nothing is kept between calls.
 */
#include "updates/updatemanifest.h"

#include "common/codec.h"
#include "updates/http.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>
#include <cmath>

namespace kds::updates {

namespace {

// The documents are written in Windows-1251, which the installations of the old format read.
// A centre that writes its list with ordinary tools writes UTF-8 (perhaps with a byte order
// mark); Cyrillic text in Windows-1251 is practically never valid UTF-8.
QByteArray asUtf8(const QByteArray& bytes)
{
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray text = bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoded text serves the validity test alone; the bytes go on unchanged. In Windows-1251
    // "Год" is C3 EE E4: C3 announces one continuation byte, EE is not one, so the test fails and
    // the bytes are converted. Plain ASCII passes and reads the same in both encodings.
    const QString decoded = utf8.decode(text);
    if (!utf8.hasError())
        return text;
    return http::toUtf8(bytes);
}

std::optional<QJsonObject> objectOf(const QByteArray& bytes, QString* why = nullptr)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(asUtf8(bytes), &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset counts bytes of the UTF-8 text given to the parser, not of the file: a
        // Cyrillic letter that took one byte in Windows-1251 takes two here, so ten such letters
        // before the error shift it by ten.
        if (why)
            *why = QStringLiteral("%1 (позиция %2)").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (why)
            *why = QStringLiteral("документ не является объектом JSON");
        return std::nullopt;
    }
    return doc.object();
}

// Accepts scalars of other types so that a year written as 2024 reads like "2024". Null, arrays,
// objects and absent keys give an empty string, which callers cannot tell from an empty value.
QString text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    // Seventeen significant digits identify a double exactly. Whole numbers such as 2024 come out
    // plain, while a fraction shows its binary value: 1.1 becomes 1.1000000000000001.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Zero stands for absent, mistyped and unusable values as well as for a real zero. A fraction is
// cut towards zero, so 1024.7 gives 1024.
qint64 number(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) {
        // A size no file has (2E48, 9.3e18) is no size, as text that is not a
        // number is: the conversion of such a double is undefined.
        const double d = v.toDouble();
        constexpr double limit = 9.2e18;
        return std::isfinite(d) && d > -limit && d < limit ? qint64(d) : 0;
    }
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// A key that is absent or no array gives an empty list. An element that is not a string becomes an
// empty string, even a number that text() would convert, and keeps its place.
QStringList texts(const QJsonObject& o, const char* key)
{
    QStringList out;
    for (const QJsonValue& v : o.value(QLatin1String(key)).toArray())
        out << v.toString();
    return out;
}

QString q(const QString& value) { return u'"' + http::jsonEscape(value) + u'"'; }

} // namespace

// Elements keep their order and duplicate ids are not merged. An absent "updates" gives an empty
// list, and an element that is neither string nor object still adds an entry with empty fields.
std::optional<UpdatesList> parseUpdatesList(const QByteArray& bytes, const QString& listUrl,
                                            QString* why)
{
    const std::optional<QJsonObject> o = objectOf(bytes, why);
    if (!o)
        return std::nullopt;
    UpdatesList list;
    list.year = text(*o, "year");
    list.lastUpdate = text(*o, "lastUpdate");
    for (const QJsonValue& v : o->value(QLatin1String("updates")).toArray()) {
        UpdateInfo u;
        if (v.isString()) {
            u.id = v.toString();
        } else {
            const QJsonObject e = v.toObject();
            u.id = text(e, "id");
            u.version = text(e, "version");
            u.releaseDate = text(e, "releaseDate");
            u.description = text(e, "description");
            u.forms = texts(e, "forms");
            u.size = number(e, "size");
            u.archiveUrl = text(e, "archiveUrl");
            u.checksum = text(e, "checksum");
        }
        // Resolving replaces the last path segment of the list's address: a.zip named by
        // /2024/updates_list.json becomes /2024/a.zip. With an empty listUrl the name stays
        // relative, which publishUpdate needs because it writes the entries back.
        if (!u.archiveUrl.isEmpty() && !listUrl.isEmpty() && QUrl(u.archiveUrl).isRelative())
            u.archiveUrl = QUrl(listUrl).resolved(QUrl(u.archiveUrl)).toString();
        list.updates.append(u);
    }
    return list;
}

std::optional<UpdateManifest> parseManifest(const QByteArray& bytes)
{
    const std::optional<QJsonObject> o = objectOf(bytes);
    if (!o)
        return std::nullopt;
    UpdateManifest m;
    m.version = text(*o, "version");
    m.releaseDate = text(*o, "releaseDate");
    m.year = text(*o, "year");
    m.description = text(*o, "description");
    m.minAppVersion = text(*o, "minAppVersion");
    m.archiveChecksum = text(*o, "archiveChecksum");
    m.archiveSize = number(*o, "archiveSize");
    for (const QJsonValue& v : o->value(QLatin1String("forms")).toArray()) {
        const QJsonObject f = v.toObject();
        // The values follow the declaration order of FormUpdateInfo. Five of them are strings, so
        // a swapped pair would still compile.
        m.forms.append({text(f, "formName"), text(f, "formFile"), text(f, "formVersion"),
                        text(f, "controlsFile"), text(f, "controlsVersion"),
                        texts(f, "printFiles")});
    }
    for (const QJsonValue& v : o->value(QLatin1String("globalControls")).toArray()) {
        const QJsonObject g = v.toObject();
        GlobalControlInfo info;
        // Testing for the key first keeps the struct's defaults, controls_all.kds and replace,
        // when it is absent; a key present with an empty string overrides them.
        if (g.contains(QLatin1String("file")))
            info.file = text(g, "file");
        info.version = text(g, "version");
        if (g.contains(QLatin1String("updateStrategy")))
            info.updateStrategy = text(g, "updateStrategy");
        m.globalControls.append(info);
    }
    return m;
}

std::optional<UpdateManifest> readManifestFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseManifest(f.readAll());
}

namespace {

// Lines of one object or array; "+," lines get their comma when another follows.
struct Lines {
    QStringList out;
    void add(int indent, const QString& text) { out << QString(indent, u' ') + text; }
    void addList(int indent, const QStringList& items)
    {
        for (qsizetype i = 0; i < items.size(); ++i)
            add(indent, items.at(i) + (i + 1 < items.size() ? QStringLiteral(",") : QString()));
    }
};

} // namespace

QByteArray writeManifest(const ManifestInput& in)
{
    Lines l;
    l.add(0, QStringLiteral("{"));
    l.add(2, QStringLiteral("\"version\": ") + q(in.version) + u',');
    l.add(2, QStringLiteral("\"releaseDate\": ") + q(in.releaseDate) + u',');
    l.add(2, QStringLiteral("\"year\": ") + q(in.year) + u',');
    l.add(2, QStringLiteral("\"description\": ") + q(in.description) + u',');
    l.add(2, QStringLiteral("\"minAppVersion\": \"1.0.0\","));
    // The manifest is packed inside the archive, so the archive's checksum and size do not exist
    // yet; buildPackage returns them in its result.
    l.add(2, QStringLiteral("\"archiveChecksum\": \"\","));
    l.add(2, QStringLiteral("\"archiveSize\": 0,"));
    l.add(2, QStringLiteral("\"forms\": ["));
    // The forms are filtered first because the comma after a closing brace depends on the count of
    // forms written, not of those given. The pointers refer into `in`, which outlives them.
    QList<const ManifestInput::Form*> written;
    for (const ManifestInput::Form& f : in.forms)
        if (f.structure || f.controls || f.printFiles)
            written << &f;
    if (written.isEmpty())
        l.out << QString();
    for (qsizetype i = 0; i < written.size(); ++i) {
        const ManifestInput::Form& f = *written.at(i);
        l.add(4, QStringLiteral("{"));
        QStringList fields;
        fields << QStringLiteral("\"formName\": ") + q(f.name);
        if (f.structure) {
            // Paths are relative to the archive's root and must match the files buildPackage
            // exports: form F1 gives F1/F1.frs and F1/controls_F1.kds.
            fields << QStringLiteral("\"formFile\": ")
                          + q(f.name + u'/' + f.name + QStringLiteral(".frs"));
            if (!f.formVersion.isEmpty())
                fields << QStringLiteral("\"formVersion\": ") + q(f.formVersion);
        }
        if (f.controls) {
            fields << QStringLiteral("\"controlsFile\": ")
                          + q(f.name + QStringLiteral("/controls_") + f.name
                              + QStringLiteral(".kds"));
            if (!f.controlsVersion.isEmpty())
                fields << QStringLiteral("\"controlsVersion\": ") + q(f.controlsVersion);
        }
        // Has to stay the last field, since addList would otherwise put a comma after the opening
        // bracket.
        if (f.printFiles)
            fields << QStringLiteral("\"printFiles\": [");
        l.addList(6, fields);
        if (f.printFiles) {
            // "printFiles": [ is the last field: its items and the closing bracket follow.
            QStringList paths;
            for (const QString& file : f.printFileNames)
                paths << q(f.name + QStringLiteral("/Forms/") + file);
            l.addList(8, paths);
            l.add(6, QStringLiteral("]"));
        }
        l.add(4, QStringLiteral("}") + (i + 1 < written.size() ? QStringLiteral(",") : QString()));
    }
    l.add(2, QStringLiteral("],"));
    if (in.globalControls) {
        l.add(2, QStringLiteral("\"globalControls\": ["));
        l.add(4, QStringLiteral("{"));
        l.add(6, QStringLiteral("\"file\": \"controls_all.kds\","));
        l.add(6, QStringLiteral("\"version\": ") + q(in.globalVersion) + u',');
        l.add(6, QStringLiteral("\"updateStrategy\": ") + q(in.globalStrategy));
        l.add(4, QStringLiteral("}"));
        l.add(2, QStringLiteral("],"));
    }
    l.add(2, QStringLiteral("\"databaseBackup\": true,"));
    l.add(2, QStringLiteral("\"metadata\": {"));
    l.add(4, QStringLiteral("\"author\": \"Кордис\","));
    l.add(4, QStringLiteral("\"priority\": \"high\","));
    l.add(4, QStringLiteral("\"requiresRestart\": false"));
    l.add(2, QStringLiteral("}"));
    l.add(0, QStringLiteral("}"));
    return codec::toCp1251(l.out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

namespace {

QStringList entryFields(const UpdateInfo& u)
{
    QStringList forms;
    for (const QString& f : u.forms)
        forms << q(f);
    return {QStringLiteral("\"id\": ") + q(u.id),
            QStringLiteral("\"version\": ") + q(u.version),
            QStringLiteral("\"releaseDate\": ") + q(u.releaseDate),
            QStringLiteral("\"description\": ") + q(u.description),
            QStringLiteral("\"forms\": [") + forms.join(QStringLiteral(", ")) + u']',
            QStringLiteral("\"size\": ") + QString::number(u.size),
            QStringLiteral("\"archiveUrl\": ") + q(u.archiveUrl),
            QStringLiteral("\"checksum\": ") + q(u.checksum)};
}

} // namespace

QString updateEntryJson(const UpdateInfo& info)
{
    return u'{' + entryFields(info).join(QStringLiteral(", ")) + u'}';
}

// Entries are written in full: one that was read as a bare id comes out as an object with empty
// strings, an empty forms array and size 0.
QByteArray writeUpdatesList(const UpdatesList& list)
{
    Lines l;
    l.add(0, QStringLiteral("{"));
    l.add(2, QStringLiteral("\"year\": ") + q(list.year) + u',');
    l.add(2, QStringLiteral("\"lastUpdate\": ") + q(list.lastUpdate) + u',');
    l.add(2, QStringLiteral("\"updates\": ["));
    for (qsizetype i = 0; i < list.updates.size(); ++i) {
        l.add(4, QStringLiteral("{"));
        l.addList(6, entryFields(list.updates.at(i)));
        l.add(4, QStringLiteral("}")
                     + (i + 1 < list.updates.size() ? QStringLiteral(",") : QString()));
    }
    l.add(2, QStringLiteral("]"));
    l.add(0, QStringLiteral("}"));
    return codec::toCp1251(l.out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

} // namespace kds::updates
