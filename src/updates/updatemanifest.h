#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The two documents that drive the updates: the update list of a year on the update server
// and the manifest inside every update archive. Both are JSON in Windows-1251 with CR LF.
namespace kds::updates {

struct UpdateInfo {
    QString id;
    QString version;
    QString releaseDate;
    QString description;
    QStringList forms;
    qint64 size = 0;
    QString archiveUrl;
    QString checksum;
};

struct UpdatesList {
    QString year;
    QString lastUpdate;
    QList<UpdateInfo> updates;
};

struct FormUpdateInfo {
    QString formName;
    QString formFile;
    QString formVersion;
    QString controlsFile;
    QString controlsVersion;
    QStringList printFiles;
};

struct GlobalControlInfo {
    QString file = QStringLiteral("controls_all.kds");
    QString version;
    QString updateStrategy = QStringLiteral("replace");
};

struct UpdateManifest {
    QString version;
    QString releaseDate;
    QString year;
    QString description;
    QString minAppVersion;
    QString archiveChecksum;
    qint64 archiveSize = 0;
    QList<FormUpdateInfo> forms;
    QList<GlobalControlInfo> globalControls;
    bool valid() const { return !version.isEmpty() && !year.isEmpty(); }
};

// Readers of the documents: Windows-1251, or UTF-8 when the bytes are valid UTF-8; nullopt
// when the text is not a JSON object. Absent keys give empty values; an element of "updates"
// given as a string is an id alone. An archive URL that is not absolute is taken relative to
// `listUrl` (so a list can name the archives beside it). `why` gets the parser's message.
std::optional<UpdatesList> parseUpdatesList(const QByteArray& bytes, const QString& listUrl = {},
                                            QString* why = nullptr);
std::optional<UpdateManifest> parseManifest(const QByteArray& bytes);
std::optional<UpdateManifest> readManifestFile(const QString& path);

// What the package builder writes: one form's components, the same for every form.
struct ManifestInput {
    QString version;
    QString releaseDate; // yyyy-mm-dd
    QString year;
    QString description;
    struct Form {
        QString name;
        bool structure = false;
        bool controls = false;
        bool printFiles = false;
        QString formVersion;
        QString controlsVersion;
        QStringList printFileNames; // the templates packed into <name>/Forms/
    };
    QList<Form> forms; // only forms with at least one component are written
    bool globalControls = false;
    QString globalVersion;
    QString globalStrategy = QStringLiteral("replace");
};

// The manifest byte for byte as the package builder writes it: two-blank indents, CR LF after
// every line, every value through the JSON escape, Windows-1251.
QByteArray writeManifest(const ManifestInput& input);

// One element of "updates" as a one-line JSON object (UTF-8 text).
QString updateEntryJson(const UpdateInfo& info);

// The update list document that publish writes (same conventions).
QByteArray writeUpdatesList(const UpdatesList& list);

} // namespace kds::updates
