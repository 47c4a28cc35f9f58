#include "common/codec.h"
#include "shell/settingsfile.h"
#include "storage/programhome.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/httptestserver.h"
#include "support/kdsctlrun.h"
#include "support/testpostgres.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

using namespace kds;

namespace {

// The main flows of the command line run once on a folder configuration and once on the same
// configuration copied to a server; what they print, their exit status and the figures they
// leave must not tell the two apart.
//
// Words of a flow's commands: {out} is a folder of each kind's own for the files the flow
// writes, {in} the folder of the files an institution without a network sent to the centre.
struct Flow {
    const char* name;
    QList<QStringList> commands;
    // Files under {out} that must come out byte for byte the same.
    QStringList sameFiles;
};

void PrintTo(const Flow& flow, std::ostream* os) { *os << flow.name; }

const QString kYear = QStringLiteral("2024");
const QString kName = QStringLiteral("Демо-регион");

// A value that names a moment of the run: the trail's and the update log's times.
const QRegularExpression kMoment(QStringLiteral("\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}:\\d{2}"
                                                "(\\.\\d+)?(Z|[+-]\\d{2}(:\\d{2})?)?"));

// Every row of every table of the file as text, sorted: the two kinds number their rows alike
// but need not store them in the same order.
QMap<QString, QStringList> contents(const QString& path)
{
    const QString conn = QStringLiteral("flows-") + QUuid::createUuid().toString();
    QMap<QString, QStringList> out;
    {
        const QSqlDatabase db = database::openReadOnly(conn, path);
        QStringList tables;
        QSqlQuery list = sql::exec(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                       "name <> 'sqlite_sequence'");
        while (sql::next(list))
            tables << list.value(0).toString();
        for (const QString& table : tables) {
            QSqlQuery rows = sql::exec(db, QStringLiteral("SELECT * FROM \"%1\"").arg(table));
            QStringList& target = out[table];
            while (sql::next(rows)) {
                QStringList row;
                for (int i = 0; i < rows.record().count(); ++i) {
                    const QVariant v = rows.value(i);
                    QString text = v.isNull() ? QStringLiteral("<null>") : v.toString();
                    text.replace(kMoment, QStringLiteral("<время>"));
                    row << text;
                }
                target << row.join(u'|');
            }
            target.sort();
        }
    }
    database::close(conn);
    return out;
}

void expectSameFigures(const QString& folder, const QString& pulled)
{
    const QStringList files = test::configurationDatabases(folder);
    ASSERT_EQ(files, test::configurationDatabases(pulled));
    for (const QString& f : files) {
        auto left = contents(folder + "/" + f);
        auto right = contents(pulled + "/" + f);
        // A table that one kind made on opening and nothing wrote to is no difference.
        for (const QString& table : left.keys() + right.keys()) {
            if (left.value(table).isEmpty() && right.value(table).isEmpty()) {
                left.remove(table);
                right.remove(table);
            }
        }
        EXPECT_EQ(left.keys().join(' ').toStdString(), right.keys().join(' ').toStdString())
            << f.toStdString();
        for (auto it = left.begin(); it != left.end(); ++it) {
            const QStringList other = right.value(it.key());
            if (*it == other)
                continue;
            // The first row that differs says more than two long lists.
            qsizetype r = 0;
            while (r < qMin(it->size(), other.size()) && it->at(r) == other.at(r))
                ++r;
            ADD_FAILURE() << f.toStdString() << " " << it.key().toStdString() << ": rows "
                          << it->size() << " and " << other.size() << ", first difference\n  "
                          << it->value(r).toStdString() << "\n  " << other.value(r).toStdString();
        }
    }
}

// Copies the files of a folder configuration that are no databases (print templates, reports
// written) into another folder: what a server configuration keeps on this machine.
void copyOtherFiles(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(QLatin1String(".mdb")))
            continue;
        const QString target = to + "/" + QDir(from).relativeFilePath(it.filePath());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(it.filePath(), target);
    }
}

struct Kind {
    QString base; // --base
    QString out;
    QStringList shown; // how its output may name the configuration, longest first
};

class BothKinds : public testing::Test {
protected:
    void SetUp() override
    {
        KDS_USE_TEST_POSTGRES(pg);
        postgres = pg;
        // A region of two years (the previous one for the comparisons), made in a folder.
        const auto demo =
            run({"--base", tmp.path("b"), "--year", kYear, "demo", "--institutions", "12"});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
        const auto next =
            run({"--base", tmp.path("b"), "--year", "2025", "create-year", "--from", kYear});
        ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
        // An institution without a network keeps its own copy; it changes its figures and
        // sends them as files.
        ASSERT_TRUE(QDir().mkpath(tmp.path("in")));
        ASSERT_EQ(test::runKdsctl(KDSCTL_PATH, {"--home", tmp.path("ih"), "--base",
                                                tmp.path("inst"), "--year", kYear, "--quiet",
                                                "demo", "--institutions", "12"})
                      .exitCode,
                  0);
        {
            QSqlDatabase db = database::open("flows-inst", tmp.path("inst/2024/data0.mdb"));
            sql::exec(db, "UPDATE data SET data = data + 7 WHERE hospital IN (4, 5, 6)");
        }
        database::close("flows-inst");
        for (const QString unit : {"4", "5", "6"}) {
            const auto sent = test::runKdsctl(
                KDSCTL_PATH, {"--home", tmp.path("ih"), "--base", tmp.path("inst"), "--year",
                              kYear, "--quiet", "unload", "--unit", unit,
                              tmp.path("in/" + unit + ".kdd")});
            ASSERT_EQ(sent.exitCode, 0) << sent.err.toStdString();
        }

        // The same region on a server, its other files on this machine as a server
        // configuration keeps them.
        uri = pg->createDatabase();
        const auto init = run({"server", "init", uri, "--name", kName});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        const auto push = run({"server", "push", "--base", tmp.path("b"), uri});
        ASSERT_EQ(push.exitCode, 0) << push.err.toStdString();
        const QString database = QUrl(uri).path().mid(1);
        serverFiles = tmp.path("h/servers/" + database);
        copyOtherFiles(tmp.path("b"), serverFiles);

        folder = Kind{tmp.path("b"), tmp.path("out-folder"),
                      {QDir(tmp.path("b")).absolutePath() + "/", tmp.path("b") + "/",
                       tmp.path("b")}};
        server = Kind{uri, tmp.path("out-server"), {serverFiles + "/", serverFiles, uri}};
        QDir().mkpath(folder.out);
        QDir().mkpath(server.out);
    }

    test::CtlResult run(const QStringList& args)
    {
        return test::runKdsctl(KDSCTL_PATH,
                               QStringList{"--home", tmp.path("h"), "--quiet"} + args);
    }

    // The output with the kind's own names put in common words.
    static QString normalised(QString text, const Kind& kind)
    {
        text.replace(kind.out, QStringLiteral("<вывод>"));
        for (const QString& name : kind.shown)
            text.replace(name, QStringLiteral("<конфигурация>"));
        static const QRegularExpression ms(QStringLiteral("\\d+ мс"));
        text.replace(ms, QStringLiteral("N мс"));
        // The two kinds run a command a moment apart: the trail's times may fall in other seconds.
        static const QRegularExpression at(
            QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
        text.replace(at, QStringLiteral("<время>"));
        return text;
    }

    test::CtlResult runOn(const Kind& kind, QStringList words)
    {
        for (QString& w : words) {
            w.replace(QStringLiteral("{out}"), kind.out);
            w.replace(QStringLiteral("{in}"), tmp.path("in"));
        }
        QStringList global{"--base", kind.base};
        if (!words.contains(QStringLiteral("--year")))
            global << "--year" << kYear;
        test::CtlResult r = run(global + words);
        r.out = normalised(r.out, kind);
        r.err = normalised(r.err, kind);
        return r;
    }

    // Runs each command on both kinds and compares, then the figures through a pull.
    void expectAlike(const QList<QStringList>& commands, const QStringList& sameFiles = {})
    {
        for (const QStringList& words : commands) {
            const auto onFolder = runOn(folder, words);
            const auto onServer = runOn(server, words);
            const std::string what = words.join(u' ').toStdString();
            EXPECT_EQ(onServer.exitCode, onFolder.exitCode)
                << what << "\n" << onServer.err.toStdString();
            EXPECT_EQ(onServer.out.toStdString(), onFolder.out.toStdString()) << what;
            EXPECT_EQ(onServer.err.toStdString(), onFolder.err.toStdString()) << what;
            // A command that fails on both would compare equal without showing anything.
            EXPECT_LE(onFolder.exitCode, 1) << what << "\n" << onFolder.err.toStdString();
        }
        for (const QString& file : sameFiles) {
            const QByteArray written = test::readBytes(folder.out + "/" + file);
            EXPECT_FALSE(written.isEmpty()) << file.toStdString();
            EXPECT_EQ(test::readBytes(server.out + "/" + file), written) << file.toStdString();
        }
        expectServerHolds(uri, tmp.path("b"));
    }

    void expectServerHolds(const QString& serverUri, const QString& base)
    {
        const QString pulled = tmp.path("pulled-" + QUuid::createUuid().toString(QUuid::Id128));
        const auto pull = run({"server", "pull", serverUri, pulled});
        ASSERT_EQ(pull.exitCode, 0) << pull.err.toStdString();
        expectSameFigures(base, pulled);
    }

    test::TempHome tmp;
    test::TestPostgres* postgres = nullptr;
    QString uri;
    QString serverFiles;
    Kind folder;
    Kind server;
};

class MainFlows : public BothKinds, public testing::WithParamInterface<Flow> {};

TEST_P(MainFlows, RunAlikeOnAFolderAndOnAServer)
{
    expectAlike(GetParam().commands, GetParam().sameFiles);
}

// --config names a server as well as a folder; what only a folder can do is refused in words.
TEST_F(BothKinds, TheSettingsFileMayNameAServer)
{
    SettingsFile settings = SettingsFile::load(ProgramHome(tmp.path("h")).settingsFile());
    settings.setConfiguration("Сервер", uri);
    settings.save();
    const auto byName = run({"--config", "Сервер", "--year", kYear, "catalog", "units"});
    EXPECT_EQ(byName.exitCode, 0) << byName.err.toStdString();
    EXPECT_EQ(byName.out.toStdString(),
              run({"--base", tmp.path("b"), "--year", kYear, "catalog", "units"}).out.toStdString());
    EXPECT_TRUE(byName.out.contains("\n4\t")) << byName.out.toStdString();
    const auto check = run({"--config", "Сервер", "--year", kYear, "check", "--unit", "11",
                            "--all"});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();

    const auto mdb = run({"--config", "Сервер", "import-mdb", tmp.path("old.mdb"),
                          tmp.path("new.mdb")});
    EXPECT_EQ(mdb.exitCode, 2);
    EXPECT_EQ(mdb.err.toStdString(), ("Команда import-mdb работает только с конфигурацией в "
                                      "папке, а конфигурация " + uri + " хранится на сервере\n")
                                         .toStdString());
    const auto init = run({"--base", uri, "init"});
    EXPECT_EQ(init.exitCode, 2);
    EXPECT_TRUE(init.err.startsWith("init создает конфигурацию в папке")) << init.err.toStdString();

    const auto missing = run({"--base", uri, "--year", "2023", "check", "--unit", "4", "--all"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err.toStdString(),
              ("На сервере " + uri + " нет базы данных за 2023 год\n").toStdString());
    const auto level = run({"--base", uri, "--year", kYear, "--level", "9", "completeness"});
    EXPECT_EQ(level.exitCode, 2);
    EXPECT_EQ(level.err.toStdString(),
              ("На сервере " + uri + " нет уровня отчета 9 за 2024 год (схема y2024_l9)\n")
                  .toStdString());
}

// A demo region made straight on a fresh server is the one made in a folder.
TEST_F(BothKinds, Demo)
{
    Kind freshFolder{tmp.path("demo"), folder.out,
                     {QDir(tmp.path("demo")).absolutePath() + "/", tmp.path("demo")}};
    const QString freshUri = postgres->createDatabase();
    Kind freshServer{freshUri, server.out, {freshUri}};
    const QStringList words{"demo", "--institutions", "4", "--seed", "5", "--name", "Второй"};
    const auto onFolder = runOn(freshFolder, words);
    const auto onServer = runOn(freshServer, words);
    ASSERT_EQ(onFolder.exitCode, 0) << onFolder.err.toStdString();
    EXPECT_EQ(onServer.exitCode, 0) << onServer.err.toStdString();
    // The server's run says first what it moved from the folder it built the region in.
    const QStringList lines = onServer.out.split('\n');
    EXPECT_TRUE(lines.value(0).contains(" перенесена на сервер <конфигурация>: лет 1,"))
        << onServer.out.toStdString();
    EXPECT_EQ(lines.mid(1).join('\n').toStdString(), onFolder.out.toStdString());
    expectServerHolds(freshUri, tmp.path("demo"));
}

// The regional centre publishes an update; the folder and the server install it alike.
TEST_F(BothKinds, UpdateInstall)
{
    const QString centre = tmp.path("inst");
    {
        QSqlDatabase db = database::open("flows-centre", centre + "/2024/kdsmain.mdb");
        sql::exec(db, "UPDATE int_control SET commnt = 'изменено центром' WHERE formid = "
                      "(SELECT id FROM forms WHERE formname = 'Ф101')");
    }
    database::close("flows-centre");
    const QStringList atCentre{"--home", tmp.path("ih"), "--base", centre, "--year", kYear,
                               "--quiet"};
    const auto made = test::runKdsctl(KDSCTL_PATH, atCentre + QStringList{
                                                       "make-update", "--forms", "Ф101",
                                                       "--description", "Контроли Ф101",
                                                       "--version", "1.1.0"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    ASSERT_EQ(test::runKdsctl(KDSCTL_PATH,
                              atCentre + QStringList{"publish-update", made.out.section('\n', 0, 0),
                                                     tmp.path("www")})
                  .exitCode,
              0);
    test::TestHttpServer web(test::TestHttpServer::folder(tmp.path("www")));
    test::writeBytes(tmp.path("h/kds.ini"),
                     codec::toCp1251("[Настройки]\r\nUpdateServerURL=" + web.url("/") + "\r\n"));
    expectAlike({{"update", "check"},
                 {"update", "install", "update_package_2024_v1.1.0"},
                 {"update", "installed"},
                 {"export-controls", "--form", "Ф101", "{out}/c.kds"}},
                {"c.kds"});
}

const QList<Flow>& flows()
{
    static const QList<Flow> list = {
        {"unload", {{"unload", "--unit", "4", "{out}/4.kdd"}, {"unload", "--report", "1",
                                                               "{out}/r1.kdd"}},
         {"4.kdd", "r1.kdd"}},
        {"check_unit", {{"check", "--unit", "4", "--all", "--codes"}}, {}},
        {"check_group", {{"check", "--group", "1", "--all", "--codes"}}, {}},
        {"completeness", {{"completeness"}, {"completeness", "--group", "2"}}, {}},
        {"print",
         {{"print", "--unit", "4", "--form", "Ф101", "--draft", "--out", "{out}/4.docx"},
          {"print", "--unit", "4", "--form", "Ф101", "--for-report"}},
         {}},
        {"load", {{"load", "--unit", "4", "{in}/4.kdd"}, {"check", "--unit", "4", "--all"}}, {}},
        {"load_group", {{"load-group", "{in}/4.kdd", "{in}/5.kdd", "{in}/6.kdd"}}, {}},
        {"sum_levels", {{"sum-levels", "--from", "1,2", "--into", "0", "--keep-from", "2"}}, {}},
        {"create_year",
         {{"--year", "2026", "create-year", "--from", "2024", "--keep-levels"},
          {"--year", "2026", "catalog", "units"},
          {"--year", "2026", "--level", "1", "completeness"}},
         {}},
        {"indicators",
         {{"indicators", "--report", "1", "--set", "2"},
          {"indicators", "--report", "1", "--by-institution", "--set", "2", "--breakdown", "1"}},
         {}},
        {"audit",
         {{"load", "--unit", "4", "{in}/4.kdd"}, {"audit", "--unit", "4", "--form", "Ф101"}},
         {}},
        {"outliers",
         {{"--year", "2025", "outliers", "--unit", "4", "--form", "Ф101"},
          {"--year", "2025", "outliers", "--group", "1", "--form", "Ф101"}},
         {}},
        {"export_xlsx",
         {{"export-xlsx", "--unit", "4", "--form", "Ф101", "--out", "{out}/4.xlsx"},
          {"export-xlsx", "--report", "1", "--form", "Ф101", "--table", "(2000)", "--out",
           "{out}/r1.xlsx"}},
         {}},
        {"recalc", {{"recalc", "--report", "1", "--all-forms"}}, {}},
        {"recalc_reports", {{"recalc-reports", "1,2"}}, {}},
    };
    return list;
}

std::string flowName(const testing::TestParamInfo<Flow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, MainFlows, testing::ValuesIn(flows()), flowName);

} // namespace
