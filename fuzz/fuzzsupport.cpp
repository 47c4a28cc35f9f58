/*
 * Sets up one demo region per process and gives the fuzz targets their shared helpers. The first
 * call of demo() creates the application object, fills program state and opens both databases;
 * later calls return the same state, and a Sandbox needs those databases open. Input files and the
 * demo live in one temporary folder. The first counted input registers an exit handler that prints
 * the totals, but fail() ends with abort(), which runs no exit handlers.
 */
#include "fuzzsupport.h"

#include "common/codec.h"
#include "common/scriptedprompt.h"
#include "shell/demoregion.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kds::fuzz {

namespace {

// Made on first use and removed by its destructor at a normal exit. After abort() no destructor
// runs, so the folder stays on disk.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The prompt answers No to every question (tables missing from a form file stay).
class NoPrompt : public ScriptedPrompt {
public:
    bool question(const QString& text, const QString& caption) override
    {
        // The base class still sees the question; only its answer is dropped.
        ScriptedPrompt::question(text, caption);
        return false;
    }
};

} // namespace

ProgramState& demo()
{
    static ProgramState* state = [] {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these must be static like the application itself.
        static int argc = 1;
        static char name[] = "kdsfuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        QLocale::setDefault(QLocale::c());
        if (!folder().isValid())
            fail("no temporary folder");
        ProgramState& s = programState();
        s.home = ProgramHome(folder().filePath(QStringLiteral("home")));
        s.home.ensure();
        const QString base = folder().filePath(QStringLiteral("base/"));
        DemoOptions options;
        options.institutions = 8;
        s.configName = createDemoRegion(s.home, base, 2024, QStringLiteral("Фаззинг"), options);
        s.baseDir = base;
        s.workingYear = 2024;
        // The databases are opened only after the region has been created, and before the rebuild,
        // which works on the main one.
        database::open(database::kMain, layout::structureDatabase(base, 2024));
        database::open(database::kData, layout::yearDatabase(base, 2024));
        s.catalogues.rebuild(s.mainDb());
        // Static because program state keeps the pointer after this lambda has returned.
        static NoPrompt prompt;
        s.prompt = &prompt;
        return &s;
    }();
    return *state;
}

QString tempPath(const QString& name) { return folder().filePath(name); }

QString writeInput(const uint8_t* data, size_t size, const QString& name)
{
    const QString path = tempPath(name);
    QFile file(path);
    // Runs reuse the name, so the old contents must go: 10 bytes written over 50 would otherwise
    // leave a tail of 40.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write the input file", path);
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fingerprint(const QSqlDatabase& db, const QString& table)
{
    // The table name is one of the target's own literals, never input.
    const QStringList columns = sql::columnNames(db, table);
    // Each column adds the sum of its text lengths and the sum of its values as numbers. The texts
    // "ab" and "7" give 3 and 7, as text without a leading number counts as 0. total() gives 0 for
    // a table without rows, where sum() would give NULL.
    QString sum;
    for (const QString& c : columns)
        sum += QStringLiteral(", total(length(\"%1\")), total(\"%1\")").arg(c);
    QSqlQuery q = sql::exec(
        db, QStringLiteral("SELECT count(*)%1, group_concat(rowid) FROM %2").arg(sum, table));
    QStringList out;
    if (sql::next(q))
        for (int i = 0; i < q.record().count(); ++i)
            out << q.value(i).toString();
    return out.join(u'|');
}

namespace {
std::atomic<long long> g_refused{0}, g_accepted{0};
// Also appended to $KDS_FUZZ_COUNTS, for runs whose output libFuzzer keeps to itself (the
// jobs of -fork).
void printCounts()
{
    std::fprintf(stderr, "kdsfuzz: refused %lld, accepted %lld\n", g_refused.load(),
                 g_accepted.load());
    // Append mode lets several processes share the file, one line each; the figures of the whole
    // run are the sums of the lines.
    if (const char* file = std::getenv("KDS_FUZZ_COUNTS"))
        if (FILE* f = std::fopen(file, "a")) {
            std::fprintf(f, "%lld %lld\n", g_refused.load(), g_accepted.load());
            std::fclose(f);
        }
}
void countOnce()
{
    // The static initialiser runs once however often this is called, so the totals are printed
    // once and not once per input.
    static const bool registered = [] { return std::atexit(printCounts) == 0; }();
    (void)registered;
}
} // namespace

void refused()
{
    countOnce();
    ++g_refused;
}

void accepted()
{
    countOnce();
    ++g_accepted;
}

QString difference(const QString& first, const QString& second)
{
    const QStringList a = codec::fromCp1251(readFile(first)).split(u'\n');
    const QStringList b = codec::fromCp1251(readFile(second)).split(u'\n');
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1:\n%2\n%3").arg(i + 1).arg(a.value(i), b.value(i));
    return {};
}

// Nothing commits either transaction, so both end in their destructors, m_data before m_main.
Sandbox::Sandbox(ProgramState& state) : m_main(state.mainDb()), m_data(state.dataDb()) {}

void fail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "INVARIANT: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace kds::fuzz
