/*
 * Follows an update from building a package through publishing, download and installation to its
 * rollback. The manifest and list readers, the manifest writer and the archive functions are
 * tested alone first. After that UpdatesFixture sets up a database with form Ф30, publishes
 * packages into a folder served over HTTP and lets UpdateManager work on them. The tests share
 * state through that database, a temporary home folder and one log file, which they read to learn
 * which step refused. A package must be published before it can be found, and a rollback needs the
 * backup that the installation made.
 */
#include "engine/enginefixture.h"

#include "common/codec.h"
#include "common/kdserror.h"
#include "common/textfile.h"
#include "controls/controlfile.h"
#include "office/zippackage.h"
#include "shell/catalogues.h"
#include "storage/programhome.h"
#include "storage/schema.h"
#include "storage/sql.h"
#include "support/httptestserver.h"
#include "updates/updatearchive.h"
#include "updates/updatecomponents.h"
#include "updates/updatemanager.h"
#include "updates/updatemanifest.h"
#include "updates/updatepackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <zip.h>

namespace kds::test {
namespace {

using namespace kds::updates;

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Manifest, WriterBytesForAnEscapedFormName)
{
    ManifestInput in;
    in.version = "1.2.0";
    in.releaseDate = "2024-03-01";
    in.year = "2024";
    in.description = "Новые контроли";
    // The three flags select the definition file, the controls file and the print templates, in
    // this order. Ф2 selects none of them and so does not appear in the manifest at all. The quote
    // and the backslash in the first name must be escaped wherever the name is used, paths
    // included.
    in.forms = {{"Ф\"1\\", true, true, false, "2.0", "", {}}, {"Ф2", false, false, false, "", "", {}}};
    const QString expected = "{\r\n"
                             "  \"version\": \"1.2.0\",\r\n"
                             "  \"releaseDate\": \"2024-03-01\",\r\n"
                             "  \"year\": \"2024\",\r\n"
                             "  \"description\": \"Новые контроли\",\r\n"
                             "  \"minAppVersion\": \"1.0.0\",\r\n"
                             "  \"archiveChecksum\": \"\",\r\n"
                             "  \"archiveSize\": 0,\r\n"
                             "  \"forms\": [\r\n"
                             "    {\r\n"
                             "      \"formName\": \"Ф\\\"1\\\\\",\r\n"
                             "      \"formFile\": \"Ф\\\"1\\\\\\/Ф\\\"1\\\\.frs\",\r\n"
                             "      \"formVersion\": \"2.0\",\r\n"
                             "      \"controlsFile\": \"Ф\\\"1\\\\\\/controls_Ф\\\"1\\\\.kds\"\r\n"
                             "    }\r\n"
                             "  ],\r\n"
                             "  \"databaseBackup\": true,\r\n"
                             "  \"metadata\": {\r\n"
                             "    \"author\": \"Кордис\",\r\n"
                             "    \"priority\": \"high\",\r\n"
                             "    \"requiresRestart\": false\r\n"
                             "  }\r\n"
                             "}\r\n";
    // The whole output is compared byte for byte in Windows-1251, with CRLF line ends and slashes
    // escaped. The archive checksum stays empty in the manifest; the install tests pass the
    // checksum in from the published list or from fileChecksum.
    EXPECT_EQ(writeManifest(in), codec::toCp1251(expected));
    const std::optional<UpdateManifest> back = parseManifest(writeManifest(in));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->forms.size(), 1);
    EXPECT_EQ(back->forms.first().formName, "Ф\"1\\");
    // Reading undoes the escaping, so the escaped slash is a plain path separator again.
    EXPECT_EQ(back->forms.first().formFile, "Ф\"1\\/Ф\"1\\.frs");
    EXPECT_TRUE(back->globalControls.isEmpty());
}

TEST(Manifest, EmptyFormsPrintFilesAndGlobalControls)
{
    ManifestInput in;
    in.version = "1";
    in.releaseDate = "2024-01-01";
    in.year = "2024";
    const QString noForms = codec::fromCp1251(writeManifest(in));
    // An empty array still prints its brackets on separate lines, with an empty line between them.
    EXPECT_TRUE(noForms.contains("  \"forms\": [\r\n\r\n  ],\r\n"));
    // Only print templates are selected, so the form's name is followed directly by printFiles,
    // with no definition or controls entry. Each bare file name gets the form's folder and Forms
    // put in front.
    in.forms = {{"Ф1", false, false, true, "", "", {"Ф1.doc", "Ф1.txt"}}};
    in.globalControls = true;
    in.globalVersion = "3";
    in.globalStrategy = "add";
    const QString text = codec::fromCp1251(writeManifest(in));
    EXPECT_TRUE(text.contains("      \"formName\": \"Ф1\",\r\n      \"printFiles\": [\r\n"
                              "        \"Ф1\\/Forms\\/Ф1.doc\",\r\n"
                              "        \"Ф1\\/Forms\\/Ф1.txt\"\r\n      ]\r\n    }\r\n"));
    EXPECT_TRUE(text.contains("  \"globalControls\": [\r\n    {\r\n      \"file\": "
                              "\"controls_all.kds\",\r\n      \"version\": \"3\",\r\n"
                              "      \"updateStrategy\": \"add\"\r\n    }\r\n  ],\r\n"));
    const auto m = parseManifest(writeManifest(in));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->forms.first().printFiles.size(), 2);
    EXPECT_EQ(m->globalControls.first().updateStrategy, "add");
}

TEST(Manifest, ReadersTakeWhatIsThere)
{
    // Parsing and validity are separate: a manifest with nothing but a version is read, yet it is
    // not valid.
    EXPECT_FALSE(parseManifest(codec::toCp1251("{\"version\": \"1\"}"))->valid());
    EXPECT_EQ(
        parseManifest("{\"version\":\"1\",\"year\":\"2024\",\"archiveSize\":\"x\"}")->archiveSize,
        0);
    EXPECT_FALSE(parseManifest("not json"));
    // An entry may be a bare string, which is then the id and leaves the version empty, or an
    // object. A relative archive name is resolved against the address of the list itself, so b.zip
    // is looked for beside updates_list.json.
    const auto list = parseUpdatesList(
        codec::toCp1251("{\"year\":\"2024\",\"updates\":[\"a\",{\"id\":\"b\",\"version\":\"2\","
                        "\"size\":15,\"forms\":[\"Ф1\"],\"archiveUrl\":\"b.zip\"}]}"),
        "http://h:8/u/2024/updates_list.json");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->updates.size(), 2);
    EXPECT_EQ(list->updates.at(0).id, "a");
    EXPECT_TRUE(list->updates.at(0).version.isEmpty());
    EXPECT_EQ(list->updates.at(1).size, 15);
    EXPECT_EQ(list->updates.at(1).archiveUrl, "http://h:8/u/2024/b.zip");
}

// Lists and manifests are written in Windows-1251, but one in valid UTF-8 (as ordinary tools
// write it, with or without a byte order mark) reads as UTF-8.
TEST(Manifest, ReadInEitherEncoding)
{
    const QString manifest = "{\"version\":\"1\",\"year\":\"2024\",\"description\":\"Новые "
                             "формы\",\"forms\":[{\"formName\":\"Ф101\"}]}";
    // The Cyrillic letters and the angle quotes have different bytes in the two encodings, so a
    // wrong choice of encoding would garble the names and the description.
    const QString list = "{\"year\":\"2024\",\"updates\":[{\"id\":\"u\",\"forms\":[\"Ф101\","
                         "\"Ф30\"],\"description\":\"Правка «Ф101»\"}]}";
    // The byte order mark has to be dropped before parsing, since JSON text cannot start with it.
    const struct {
        const char* reason;
        QByteArray manifest, list;
    } cases[] = {
        {"Windows-1251", codec::toCp1251(manifest), codec::toCp1251(list)},
        {"UTF-8", manifest.toUtf8(), list.toUtf8()},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + manifest.toUtf8(),
         "\xEF\xBB\xBF" + list.toUtf8()},
    };
    for (const auto& c : cases) {
        const std::optional<UpdateManifest> m = parseManifest(c.manifest);
        ASSERT_TRUE(m) << c.reason;
        EXPECT_EQ(m->description, "Новые формы") << c.reason;
        ASSERT_EQ(m->forms.size(), 1) << c.reason;
        EXPECT_EQ(m->forms.first().formName, "Ф101") << c.reason;
        const std::optional<UpdatesList> l = parseUpdatesList(c.list);
        ASSERT_TRUE(l) << c.reason;
        ASSERT_EQ(l->updates.size(), 1) << c.reason;
        EXPECT_EQ(l->updates.first().forms, (QStringList{"Ф101", "Ф30"})) << c.reason;
        EXPECT_EQ(l->updates.first().description, "Правка «Ф101»") << c.reason;
    }
}

TEST(Manifest, SizesBeyondAnyFileReadAsNoSize)
{
    // A qint64 ends near 9.22e18, so 9.3e18 is just beyond it while 1e18 still fits. The range
    // must be checked before the conversion, because turning an out-of-range double into an
    // integer is undefined in C++. Numbers in quotes are accepted under the same limit, and a
    // fraction is cut off, so 12.9 gives 12.
    const struct {
        const char* size;
        qint64 read;
    } cases[] = {{"2E48", 0},
                 {"-2E48", 0},
                 {"9.3e18", 0},
                 {"-9.3e18", 0},
                 {"1e18", 1000000000000000000},
                 {"4096", 4096},
                 {"\"4096\"", 4096},
                 {"\"99999999999999999999\"", 0},
                 {"12.9", 12}};
    for (const auto& c : cases) {
        const QByteArray size(c.size);
        const auto list = parseUpdatesList("{\"updates\":[{\"id\":\"a\",\"size\":" + size + "}]}");
        ASSERT_TRUE(list) << c.size;
        // If the list came back empty, value(0) would give a default entry instead of stopping the
        // test run.
        EXPECT_EQ(list->updates.value(0).size, c.read) << c.size;
        const auto m =
            parseManifest("{\"version\":\"1\",\"year\":\"2024\",\"archiveSize\":" + size + "}");
        ASSERT_TRUE(m) << c.size;
        EXPECT_EQ(m->archiveSize, c.read) << c.size;
    }
}

// An archive made by hand with the entries given.
void rawArchive(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries,
                bool link = false)
{
    // Uses libzip directly, because createArchive takes its entries from files in a folder and
    // could not produce names such as ../outside.txt.
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    // The sources do not copy their data, and libzip reads it only in zip_close, so the bytes must
    // live at least until then. When the vector grows, the arrays move but their data stays at the
    // same address.
    static std::vector<QByteArray> keep;
    for (const auto& e : entries) {
        keep.push_back(e.second);
        zip_source_t* s = zip_source_buffer(z, keep.back().constData(), keep.back().size(), 0);
        const zip_int64_t i = zip_file_add(z, e.first.constData(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        // The upper 16 bits hold the Unix file mode, here that of a symbolic link. The flag
        // applies to the whole archive, so the first entry is marked as well.
        if (link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(0120777) << 16);
    }
    // The archive is written only at this point. A failed ASSERT leaves just this helper, and the
    // calling test goes on.
    ASSERT_EQ(zip_close(z), 0);
}

TEST(Archive, UnsafeEntriesAreRefusedWithNothingWritten)
{
    const struct {
        QByteArray name;
        bool link;
    } cases[] = {{"../outside.txt", false},   {"a/../../outside.txt", false},
                 {"/tmp/outside.txt", false}, {"a\\..\\outside.txt", false},
                 {"C:outside.txt", false},    {"inside-link", true}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString zip = dir.filePath("evil.zip");
        // The ordinary entry comes first on purpose: an extractor that checked names one at a time
        // while writing would already have created good.txt.
        rawArchive(zip, {{"good.txt", "fine"}, {c.name, "evil"}}, c.link);
        // The target lies two levels down, so an entry that stepped out of it would still land
        // inside the temporary folder, where the checks below look for it.
        const QString target = dir.filePath("x/y");
        EXPECT_THROW(extractArchive(zip, target), KdsError) << c.name.constData();
        EXPECT_FALSE(QFile::exists(target + "/good.txt")) << c.name.constData();
        EXPECT_FALSE(QFile::exists(dir.filePath("x/outside.txt")));
        EXPECT_FALSE(QFile::exists(dir.filePath("outside.txt")));
    }
}

TEST(Archive, BoundsRefuseBombs)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath("big.zip");
    // The repeated letter packs into very little, so the limit has to be held against the unpacked
    // size and not against the size of the zip.
    rawArchive(zip, {{"a", QByteArray(300000, 'a')}, {"b", "b"}, {"c", "c"}});
    // The limits are unpacked bytes and number of entries. 300000 bytes exceed 100000, and three
    // entries exceed two; the last call allows exactly three and passes, so the entry limit is
    // inclusive.
    EXPECT_THROW(extractArchive(zip, dir.filePath("o1"), {100000, 100}), KdsError);
    EXPECT_THROW(extractArchive(zip, dir.filePath("o2"), {10000000, 2}), KdsError);
    EXPECT_FALSE(QFile::exists(dir.filePath("o1/a")));
    extractArchive(zip, dir.filePath("o3"), {10000000, 3});
    EXPECT_EQ(fileBytes(dir.filePath("o3/a")).size(), 300000);
}

TEST(Archive, AnEmptyFolderGivesAnEmptyArchiveInPlaceOfTheOldOne)
{
    QTemporaryDir dir;
    // By default libzip removes an archive that ends up without entries instead of writing an
    // empty one, which makes an empty folder a case of its own. The result must still be a zip
    // that can be read and extracted.
    QDir().mkpath(dir.filePath("empty"));
    const QString zip = dir.filePath("p.zip");
    rawArchive(zip, {{"old-entry", "old"}});
    createArchive(dir.filePath("empty"), zip);
    EXPECT_FALSE(ZipPackage::read(zip).contains("old-entry"));
    extractArchive(zip, dir.filePath("out"));
    EXPECT_TRUE(QDir(dir.filePath("out")).isEmpty());
}

TEST(Archive, CreatesAFreshArchiveWithUtf8Names)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    QDir().mkpath(src + "/Ф101/Forms");
    textfile::writeText(src + "/Ф101/Ф101.frs", "Ф101#Кадры#Нет");
    textfile::writeText(src + "/Ф101/Forms/Ф101.doc", "doc");
    textfile::writeText(src + "/update_manifest.json", "{}");
    // Names with a leading dot are files like the others.
    QDir().mkpath(src + "/.Ф102");
    textfile::writeText(src + "/.Ф102/Ф102.frs", "Ф102");
    textfile::writeText(src + "/Ф101/.controls.kds", "контроли");
    const QString zip = dir.filePath("p.zip");
    // An older archive lies at the same path. Opening it for adding would keep its entry, so its
    // absence below shows that the file was started anew.
    rawArchive(zip, {{"old-entry", "old"}});
    createArchive(src, zip);
    const ZipPackage read = ZipPackage::read(zip);
    EXPECT_FALSE(read.contains("old-entry"));
    EXPECT_TRUE(read.contains("Ф101/Ф101.frs"));
    EXPECT_TRUE(read.contains(".Ф102/Ф102.frs"));
    EXPECT_TRUE(read.contains("Ф101/.controls.kds"));
    // The names carry the UTF-8 flag: read back raw they are the same UTF-8 bytes.
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &code);
    // Raw lookup compares the stored bytes without any conversion, so a match means that the name
    // was written as UTF-8.
    const zip_int64_t i = zip_name_locate(z, "Ф101/Ф101.frs", ZIP_FL_ENC_RAW);
    EXPECT_GE(i, 0);
    // Closes the archive without writing anything back.
    zip_discard(z);
    extractArchive(zip, dir.filePath("out"));
    EXPECT_EQ(codec::fromCp1251(fileBytes(dir.filePath("out/Ф101/Ф101.frs"))), "Ф101#Кадры#Нет");
    // 64 hex digits make a 256-bit digest, and it is written in lower case. A missing file gives
    // an empty string, not an exception, so an empty checksum must never count as a match.
    EXPECT_EQ(fileChecksum(zip).size(), 64);
    EXPECT_EQ(fileChecksum(zip), fileChecksum(zip).toLower());
    EXPECT_TRUE(fileChecksum(dir.filePath("missing")).isEmpty());
}

// Form Ф30 with table (1000) and its controls; a package made from it is published into a
// folder that a small HTTP server serves.
class UpdatesFixture : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        f30 = addForm("Ф30");
        addTable(f30, "(1000)", 5, 10, 1, 2);
        // The id is kept so that publishChangedControl can alter just this control and put it
        // back.
        own = addControl(f30, "(1000)", "СТР1ГР3", ">=", "СТР2ГР3", {}, "старый");
        // Controls that span forms are stored under form id 0. This one names Ф30 in its text, so
        // it travels with that form's package.
        addControl(0, {}, "Ф30Т(1000)СТР1ГР3", ">=", "0", {}, "межформенный");
        rebuild();
        QSqlDatabase db = state.mainDb();
        schema::ensureUpdateTables(db);
        published = tmp.path("www");
        server = std::make_unique<TestHttpServer>(TestHttpServer::folder(published));
    }
    void TearDown() override
    {
        server.reset();
        EngineFixture::TearDown();
    }
    // Built afresh on each call, and only after SetUp, because the address includes the port of
    // the running server. The log is the same file that the package builder writes to, so log()
    // shows both building and installing.
    UpdateSettings settings()
    {
        UpdateSettings s;
        s.main = state.mainDb();
        s.backupRoot = tmp.path("home/Backup");
        s.tempDir = tmp.path("home/temp");
        s.serverUrl = server->url("/");
        s.year = kYear;
        s.printDir = printDir();
        s.timeouts = {2000, 5000};
        s.log = LogFile(tmp.path("home/logs/update.log"));
        return s;
    }
    // The log is UTF-8, unlike the control and definition files, which are Windows-1251.
    QString log() { return QString::fromUtf8(fileBytes(tmp.path("home/logs/update.log"))); }
    QString printDir() const { return layout::formsDir(tmp.base(), kYear); }
    // Gives each control as left side, relation, right side, a bar and the comment, sorted, so the
    // order of insertion does not matter. In SQLite a null in one of the parts makes the whole
    // string null, which reads as empty here. Form id 0 lists the controls between forms.
    QStringList controlTexts(int formId)
    {
        QStringList out;
        QSqlQuery q = sql::exec(state.mainDb(),
                                "SELECT lft || reltion || rght || '|' || commnt "
                                "FROM int_control WHERE formid = ? ORDER BY 1",
                                {formId});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // A package of Ф30 whose control says "новый", published; the database is put back.
    UpdateInfo publishChangedControl(const QString& version = "1.0.0")
    {
        // The control is changed, packed and changed back, so installing the package later has a
        // visible effect: >= with the old comment becomes <= with the new one.
        sql::exec(state.mainDb(),
                  "UPDATE int_control SET commnt = 'новый', reltion = '<=' "
                  "WHERE \"Код\" = ?",
                  {own});
        PackageInput in;
        in.forms = {"Ф30"};
        in.version = version;
        in.description = "Контроль Ф30";
        in.year = kYear;
        const PackageResult r = buildPackage(state.mainDb(), printDir(), tmp.path("home/Updates"),
                                             in, LogFile(tmp.path("home/logs/update.log")));
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return nothing.
        EXPECT_TRUE(r.built) << log().toStdString();
        sql::exec(state.mainDb(),
                  "UPDATE int_control SET commnt = 'старый', reltion = '>=' "
                  "WHERE \"Код\" = ?",
                  {own});
        // The archive address in this result is a bare file name. Tests put the server's address
        // and the year folder in front of it, whereas checkForUpdates returns it complete.
        return publishUpdate(r.archive, published);
    }
    // An archive made by hand from a manifest and files.
    QString handArchive(const QString& name, const ManifestInput& manifest,
                        const QList<QPair<QString, QString>>& files)
    {
        const QString dir = tmp.path("hand/" + name);
        QDir().mkpath(dir);
        QFile m(dir + "/update_manifest.json");
        EXPECT_TRUE(m.open(QIODevice::WriteOnly));
        m.write(writeManifest(manifest));
        // The manifest must be closed, and so flushed, before createArchive reads it from the
        // folder.
        m.close();
        // The files are not compared with the manifest, which lets a test build an archive that
        // lacks something its manifest promises.
        for (const auto& f : files) {
            QDir().mkpath(QFileInfo(dir + "/" + f.first).path());
            textfile::writeText(dir + "/" + f.first, f.second);
        }
        const QString zip = tmp.path("hand/" + name + ".zip");
        createArchive(dir, zip);
        return zip;
    }
    ManifestInput manifestOf(const QList<ManifestInput::Form>& forms)
    {
        ManifestInput in;
        // Version and year are filled in so that the manifest passes validation and a test fails
        // only for the reason it is about.
        in.version = "9";
        in.releaseDate = "2024-05-05";
        in.year = QString::number(kYear);
        in.forms = forms;
        return in;
    }

    int f30 = 0, own = 0;
    QString published;
    std::unique_ptr<TestHttpServer> server;
};

TEST_F(UpdatesFixture, InstallRollbackInstallAgain)
{
    const UpdateInfo info = publishChangedControl();
    EXPECT_EQ(info.id, "update_package_2024_v1.0.0");
    UpdateManager manager(settings());
    auto found = manager.checkForUpdates();
    ASSERT_TRUE(found) << log().toStdString();
    ASSERT_EQ(found->size(), 1);
    const UpdateInfo u = found->first();
    EXPECT_EQ(u.forms, QStringList{"Ф30"});
    EXPECT_EQ(u.archiveUrl, server->url("/2024/update_package_2024_v1.0.0.zip"));
    // An upper-case checksum matches.
    ASSERT_TRUE(manager.installUpdate(u.id, u.archiveUrl, u.checksum.toUpper()))
        << log().toStdString();
    EXPECT_EQ(controlTexts(f30), QStringList{"СТР1ГР3<=СТР2ГР3|новый"});
    EXPECT_EQ(manager.installedUpdates(), QStringList{u.id});
    // An installed update is no longer offered: the list is there but empty, which is different
    // from no list at all.
    EXPECT_TRUE(manager.checkForUpdates()->isEmpty());
    // The downloaded archive is removed from the temporary folder once the installation has
    // succeeded.
    EXPECT_FALSE(QFile::exists(tmp.path("home/temp/" + u.id + ".zip")));
    const QString backup = manager.backupFolder(u.id) + "/controls_backup/controls_Ф30.kds";
    const QByteArray firstBackup = fileBytes(backup);
    EXPECT_TRUE(codec::fromCp1251(firstBackup).contains("старый"));

    ASSERT_TRUE(manager.rollbackUpdate(u.id)) << log().toStdString();
    EXPECT_EQ(controlTexts(f30), QStringList{"СТР1ГР3>=СТР2ГР3|старый"});
    // A rollback keeps the row and changes its status, and an update in that state is offered
    // again by the check that follows.
    EXPECT_EQ(sql::scalar(state.mainDb(), "SELECT status FROM updates WHERE update_id = ?", {u.id})
                  .toString(),
              "rolled back");
    ASSERT_EQ(manager.checkForUpdates()->size(), 1);
    ASSERT_TRUE(manager.installUpdate(u.id, u.archiveUrl, u.checksum));
    EXPECT_EQ(controlTexts(f30), QStringList{"СТР1ГР3<=СТР2ГР3|новый"});
    // The second installation started from the state the rollback restored, so the backup must
    // hold the same bytes as after the first one.
    EXPECT_EQ(fileBytes(backup), firstBackup);
    // The inter-form control naming Ф30 came back from the package too.
    EXPECT_EQ(controlTexts(0), QStringList{"Ф30Т(1000)СТР1ГР3>=0|межформенный"});
}

TEST_F(UpdatesFixture, AWrongOrEmptyChecksumIsRefusedBeforeExtraction)
{
    const UpdateInfo u = publishChangedControl();
    UpdateManager manager(settings());
    const QString url = server->url("/2024/" + u.archiveUrl);
    // The first value has the right length but is not the archive's checksum. The empty one must
    // not be taken as a wish to skip the comparison.
    for (const QString& checksum : {QString(64, u'0'), QString()}) {
        EXPECT_FALSE(manager.installUpdate(u.id, url, checksum));
        EXPECT_FALSE(QDir(tmp.path("home/temp/" + u.id + "_extracted")).exists());
    }
    // Two entries show that both attempts were refused for the checksum and not, for example,
    // because the download failed.
    EXPECT_EQ(log().count("Контрольная сумма архива не совпадает"), 2);
    EXPECT_EQ(controlTexts(f30), QStringList{"СТР1ГР3>=СТР2ГР3|старый"});
    EXPECT_TRUE(manager.installedUpdates().isEmpty());
}

TEST_F(UpdatesFixture, EdgeCasesOfTheComponents)
{
    // The cases below share one manager and one database, so what an earlier case installed is
    // still there in later expectations, such as the update named empty.
    UpdateManager manager(settings());
    // No forms: installed and recorded.
    const QString empty = handArchive("empty", manifestOf({}), {});
    EXPECT_TRUE(manager.installArchive("empty", empty, fileChecksum(empty)));
    EXPECT_EQ(manager.installedUpdates(), QStringList{"empty"});

    // The only form's file is missing: rolled back, no row, nothing changed.
    const QString broken =
        handArchive("broken", manifestOf({{"Ф30", true, true, false, "", "", {}}}),
                    {{"Ф30/controls_Ф30.kds", "\"Ф30\",\"(1000)\",\"1\",\"=\",\"2\",\"\",\"x\""}});
    EXPECT_FALSE(manager.installArchive("broken", broken, fileChecksum(broken)));
    EXPECT_EQ(manager.installedUpdates(), QStringList{"empty"});
    // The controls file was in the archive, yet the old control is still in place: a form whose
    // definition is missing must not be installed by halves.
    EXPECT_EQ(controlTexts(f30), QStringList{"СТР1ГР3>=СТР2ГР3|старый"});
    EXPECT_TRUE(log().contains("Выполняется автоматический откат..."));

    // A form that does not exist yet is created; a control naming an unknown form gets 0.
    const QString fresh = handArchive(
        "fresh", manifestOf({{"Ф77", true, true, false, "", "", {}}}),
        {{"Ф77/Ф77.frs", "Ф77#Новая форма#Нет"},
         {"Ф77/controls_Ф77.kds", "\"Ф77\",\"\",\"т(1)стр1гр3\",\"=\",\"0\",\"\",\"свой\"\r\n"
                                  "\"Ф99\",\"\",\"Ф99т(1)стр1гр3\",\"=\",\"0\",\"\",\"чужой\""}});
    ASSERT_TRUE(manager.installArchive("fresh", fresh, fileChecksum(fresh))) << log().toStdString();
    // Id 0 belongs to the controls between forms, so a form that was really created must have an
    // id above it.
    const int f77 = formIdByName(state.mainDb(), "Ф77");
    ASSERT_GT(f77, 0);
    EXPECT_EQ(sql::scalar(state.mainDb(), "SELECT decipher FROM forms WHERE id = ?", {f77}),
              "Новая форма");
    // The file spells the control in lower case and the database holds it in upper case.
    EXPECT_EQ(controlTexts(f77), QStringList{"Т(1)СТР1ГР3=0|свой"});
    EXPECT_TRUE(controlTexts(0).contains("Ф99Т(1)СТР1ГР3=0|чужой"));
    // The form did not exist before the installation, so there was no definition to back up and
    // the folder is not created.
    EXPECT_FALSE(QDir(manager.backupFolder("fresh") + "/forms_backup").exists());

    // A rollback without its backup folder fails and says where it looked.
    EXPECT_FALSE(manager.rollbackUpdate("never"));
    EXPECT_TRUE(log().contains("Резервная копия не найдена: " + manager.backupFolder("never")));

    // An id from the server that would climb out of the temporary folder is not downloaded.
    const UpdateInfo u = publishChangedControl();
    // The id becomes part of a file name under home/temp, and two steps up from there would end in
    // the base folder. Both places on the way are checked, and the empty request list shows that
    // the refusal came before any download.
    EXPECT_FALSE(
        manager.installUpdate("../../evil", server->url("/2024/" + u.archiveUrl), u.checksum));
    EXPECT_FALSE(QFile::exists(tmp.path("evil.zip")));
    EXPECT_FALSE(QFile::exists(tmp.path("home/evil.zip")));
    EXPECT_TRUE(server->requests().isEmpty());

    // A manifest whose form name climbs out of the folders fails validation.
    const QString climbing =
        handArchive("climb", manifestOf({{"..", true, false, false, "", "", {}}}), {});
    EXPECT_FALSE(manager.installArchive("climb", climbing, fileChecksum(climbing)));
    EXPECT_TRUE(log().contains("Манифест не прошел валидацию"));
}

TEST_F(UpdatesFixture, ASecondFormFailingTakesTheFirstBack)
{
    // Ф30 has both of its files while Ф55 has none, so the failure comes only after the first form
    // has been dealt with. Its new title and control must then be gone again.
    const QString zip = handArchive(
        "two",
        manifestOf({{"Ф30", true, true, false, "", "", {}}, {"Ф55", true, false, false, "", "", {}}}),
        {{"Ф30/Ф30.frs", "Ф30#Переименована#Нет"},
         {"Ф30/controls_Ф30.kds", "\"Ф30\",\"(1000)\",\"СТР9\",\"=\",\"0\",\"\",\"новый\""}});
    UpdateManager manager(settings());
    EXPECT_FALSE(manager.installArchive("two", zip, fileChecksum(zip)));
    EXPECT_EQ(controlTexts(f30), QStringList{"СТР1ГР3>=СТР2ГР3|старый"});
    EXPECT_EQ(sql::scalar(state.mainDb(), "SELECT decipher FROM forms WHERE id = ?", {f30}),
              "Форма Ф30");
    EXPECT_TRUE(manager.installedUpdates().isEmpty());
    // A failed installation leaves no row at all, while a rollback asked for by the caller keeps
    // its row with a changed status.
    EXPECT_EQ(sql::scalar(state.mainDb(), "SELECT count(*) FROM updates").toInt(), 0);
}

TEST_F(UpdatesFixture, TheNetworkFlagOfTheDefinitionIsInstalledAndRolledBack)
{
    // Reads the flag from the database at each call, so the same lambda serves before and after
    // every step.
    const auto net = [this] {
        return sql::scalar(state.mainDb(), "SELECT net FROM forms WHERE id = ?", {f30}).toInt();
    };
    UpdateManager manager(settings());
    // The package generator's own file says "Нет" for Ф30: it stays an ordinary form.
    const UpdateInfo u = publishChangedControl();
    ASSERT_TRUE(manager.installUpdate(u.id, server->url("/2024/" + u.archiveUrl), u.checksum))
        << log().toStdString();
    EXPECT_EQ(net(), 0);
    ASSERT_TRUE(manager.rollbackUpdate(u.id)) << log().toStdString();
    EXPECT_EQ(net(), 0);

    // A definition line is name, title and network flag, separated by #. Да must set net to 1 and
    // Нет to 0, and the rollback has to bring the earlier 0 back.
    const QString zip = handArchive("net", manifestOf({{"Ф30", true, false, false, "", "", {}}}),
                                    {{"Ф30/Ф30.frs", "Ф30#Сеть#Да"}});
    ASSERT_TRUE(manager.installArchive("net", zip, fileChecksum(zip))) << log().toStdString();
    EXPECT_EQ(net(), 1);
    ASSERT_TRUE(manager.rollbackUpdate("net")) << log().toStdString();
    EXPECT_EQ(net(), 0);
}

TEST_F(UpdatesFixture, PrintTemplatesAreBackedUpAndRestoredInTheYearsFormsFolder)
{
    const QString forms = printDir();
    QDir().mkpath(forms);
    textfile::writeText(forms + "/Ф30.txt", "старый шаблон");
    writeBytes(forms + "/Ф30.docx", "старый docx");
    // Three templates are listed but only two are packed. Unlike a missing definition file, a
    // missing template is logged as a warning and the installation still succeeds.
    const QString zip = handArchive(
        "print",
        manifestOf({{"Ф30", false, false, true, "", "", {"Ф30.docx", "Ф30.txt", "Ф30.doc"}}}),
        {{"Ф30/Forms/Ф30.txt", "новый шаблон"}, {"Ф30/Forms/Ф30.docx", "новый docx"}});
    UpdateManager manager(settings());
    ASSERT_TRUE(manager.installArchive("print", zip, fileChecksum(zip))) << log().toStdString();
    EXPECT_EQ(textfile::readText(forms + "/Ф30.txt"), "новый шаблон");
    EXPECT_EQ(textfile::readText(forms + "/Ф30.docx"), "новый docx");
    // A template the manifest lists but the archive lacks is said, not passed over.
    EXPECT_TRUE(log().contains("WARNING: Печатный файл не найден в архиве: Ф30/Forms/Ф30.doc"))
        << log().toStdString();
    ASSERT_TRUE(manager.rollbackUpdate("print"));
    EXPECT_EQ(textfile::readText(forms + "/Ф30.txt"), "старый шаблон");
    EXPECT_EQ(readBytes(forms + "/Ф30.docx"), "старый docx");
    EXPECT_TRUE(log().contains("Восстановлен печатный файл: Ф30.docx"));
    // Nothing lands beside the database under the name of its connection.
    EXPECT_FALSE(QDir("file:").exists());
}

TEST_F(UpdatesFixture, APackageListsThePrintTemplatesItCarries)
{
    QDir().mkpath(printDir());
    writeBytes(printDir() + "/Ф30.docx", "шаблон docx");
    textfile::writeText(printDir() + "/Ф30.txt", "1,3,2,\"(1000)\",2,1,5,9");
    PackageInput in;
    in.forms = {"Ф30"};
    // With structure and controls off, the package is made for the templates alone, so the
    // manifest has to list Ф30 for their sake.
    in.structure = false;
    in.controls = false;
    in.printFiles = true;
    in.description = "Шаблоны";
    in.year = kYear;
    const PackageResult r = buildPackage(state.mainDb(), printDir(), tmp.path("home/Updates"), in,
                                         LogFile(tmp.path("home/logs/update.log")));
    ASSERT_TRUE(r.built) << log().toStdString();
    const ZipPackage zip = ZipPackage::read(r.archive);
    EXPECT_EQ(zip.entry("Ф30/Forms/Ф30.docx"), "шаблон docx");
    EXPECT_TRUE(zip.contains("Ф30/Forms/Ф30.txt"));
    // No .doc template lies in the folder, so it is in neither the archive nor the manifest.
    // Listing it would cause the missing-file warning at installation.
    EXPECT_FALSE(zip.contains("Ф30/Forms/Ф30.doc"));
    const std::optional<UpdateManifest> m = parseManifest(zip.entry("update_manifest.json"));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->forms.size(), 1);
    EXPECT_EQ(m->forms.first().printFiles,
              (QStringList{"Ф30/Forms/Ф30.docx", "Ф30/Forms/Ф30.txt"}));
}

TEST_F(UpdatesFixture, APackageIsBuiltFreshAndItsStagingRemoved)
{
    PackageInput in;
    // Ф404 is not in the database. The builder logs a warning for it and still completes the
    // package with the form it found.
    in.forms = {"Ф30", "Ф404"};
    in.version = "1.2.0";
    in.description = "x";
    in.year = kYear;
    in.globalControls = false;
    const LogFile plog(tmp.path("home/logs/update.log"));
    const QString out = tmp.path("home/Updates");
    PackageResult first = buildPackage(state.mainDb(), printDir(), out, in, plog);
    ASSERT_TRUE(first.built);
    EXPECT_EQ(QFileInfo(first.archive).fileName(), "update_package_2024_v1.2.0.zip");
    // The second build has the same version and so the same archive name, but no definition file.
    // Finding Ф30.frs in it would mean that the first archive had been added to and not replaced.
    in.forms = {"Ф30"};
    in.structure = false;
    PackageResult second = buildPackage(state.mainDb(), printDir(), out, in, plog);
    const ZipPackage zip = ZipPackage::read(second.archive);
    EXPECT_FALSE(zip.contains("Ф30/Ф30.frs"));
    EXPECT_TRUE(zip.contains("Ф30/controls_Ф30.kds"));
    EXPECT_FALSE(zip.contains("controls_all.kds"));
    // The package is put together in a working folder under the output folder, and only the
    // finished zip may stay.
    EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_TRUE(log().contains("WARNING: Форма не найдена в БД: Ф404"));
    EXPECT_EQ(second.checksum, fileChecksum(second.archive));
}

TEST_F(UpdatesFixture, ANamePatternMatchesOnlyItsForm)
{
    // The percent sign is a wildcard in SQL LIKE, so used as a pattern this name would match Ф30
    // too. It has to be taken literally when controls are selected and when they are replaced.
    const int percent = addForm("Ф3%");
    addControl(percent, {}, "т(1)стр1", "=", "0");
    const QString file = tmp.path("c.kds");
    textfile::writeText(file, "\"Ф3%\",\"\",\"т(1)стр2\",\"=\",\"0\",\"\",\"\"");
    // The package and the backup write the same selection: Ф30's controls stay out.
    EXPECT_EQ(controls::formControlLines(state.mainDb(), percent),
              QStringList{"\"Ф3%\",\"\",\"т(1)стр1\",\"=\",\"0\",\"\",\"\""});
    // Installing replaces the form's controls with those from the file, so row 1 gives way to row
    // 2. The control between forms that names Ф30 must survive the deletion.
    installFormControls(state.mainDb(), "Ф3%", file, LogFile());
    EXPECT_EQ(controlTexts(0), QStringList{"Ф30Т(1000)СТР1ГР3>=0|межформенный"});
    EXPECT_EQ(controlTexts(percent), QStringList{"Т(1)СТР2=0|"});
}

TEST_F(UpdatesFixture, FailuresSayWhatWentWrong)
{
    UpdateManager manager(settings());
    // An archive without a manifest names the file it looked for.
    const QString bare = tmp.path("bare");
    QDir().mkpath(bare);
    textfile::writeText(bare + "/readme.txt", "нет манифеста");
    createArchive(bare, tmp.path("bare.zip"));
    // The checksum is the right one, so the installation gets past that comparison and stops at
    // the missing manifest.
    EXPECT_FALSE(
        manager.installArchive("bare", tmp.path("bare.zip"), fileChecksum(tmp.path("bare.zip"))));
    EXPECT_TRUE(log().contains("ERROR: Манифест не найден: "
                               + tmp.path("home/temp/bare_extracted/update_manifest.json")))
        << log().toStdString();
    // A list that does not read gives the parser's message.
    QDir().mkpath(published + "/2024");
    // The list breaks off inside the array, so the server delivers it in full and only the parser
    // can object.
    writeBytes(published + "/2024/updates_list.json", "{\"year\": \"2024\", \"updates\": [");
    EXPECT_FALSE(manager.checkForUpdates());
    const QString text = log();
    const qsizetype at = text.indexOf("Исключение при загрузке списка обновлений: ");
    ASSERT_GE(at, 0) << text.toStdString();
    // Makes sure that the parser's text follows the fixed beginning. The distance to the line feed
    // also counts the carriage return, so it passes only if at least two characters of message are
    // there.
    EXPECT_GT(text.indexOf('\n', at) - at, qsizetype(QString("Исключение при загрузке списка "
                                                             "обновлений: ")
                                                         .size()
                                                     + 2));
}

TEST(UpdateLog, TheFirstOpeningInARunSaysSo)
{
    QTemporaryDir dir;
    // Opened twice on the same folder, of which only the first may write the opening line. The
    // other tests here construct LogFile directly and do not go through this function.
    LogFile::openUpdateLog(dir.path());
    const LogFile log = LogFile::openUpdateLog(dir.path());
    log.info("вторая строка");
    const QString text = QString::fromUtf8(fileBytes(log.path()));
    EXPECT_EQ(text.count("Логгер инициализирован"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("INFO: вторая строка"));
}

TEST_F(UpdatesFixture, AnUnreachableServerGivesNoList)
{
    UpdateSettings s = settings();
    // Nothing normally listens on port 1, so the connection is refused quickly and the test does
    // not wait for a time limit.
    s.serverUrl = "http://127.0.0.1:1/";
    UpdateManager manager(s);
    // No list means that the check failed, while an empty list means that there is nothing new;
    // callers have to keep the two apart.
    EXPECT_FALSE(manager.checkForUpdates());
    EXPECT_TRUE(log().contains("Не удалось загрузить список обновлений"));
    // The address is put together from the server, the year and the list's name. The CRLF in the
    // expected text shows that the log line ends right after it.
    EXPECT_TRUE(log().contains("ERROR: Ошибка при загрузке списка обновлений: http://127.0.0.1:1/"
                               "2024/updates_list.json\r\n"))
        << log().toStdString();
    EXPECT_TRUE(log().contains("ERROR: Исключение при загрузке списка обновлений: Не удалось"))
        << log().toStdString();
}

} // namespace
} // namespace kds::test
