/*
 * Builds a complete demo year: structure first, then figures, then the report levels and the
 * ministry files. fillRegion does the work for both entry points and passes one seeded generator
 * through the tree, the populations and the figures, so the order of these calls decides the
 * values a seed produces. Structure and figures are each written through their own connection and
 * transaction, and the ids collected in the first stage feed the second. buildDemoRegion works on
 * a bare folder, while createDemoRegion also registers the configuration; both remove the year
 * folder when filling fails.
 */
#include "shell/demoregion.h"

#include "common/kdserror.h"
#include "shell/demofigures.h"
#include "shell/demoindicators.h"
#include "shell/demolayout.h"
#include "shell/demoministry.h"
#include "shell/demoorganisation.h"
#include "shell/demoprinttemplates.h"
#include "shell/demoreports.h"
#include "shell/newconfiguration.h"
#include "storage/database.h"
#include "storage/dialect.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "storage/store.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace kds {

namespace {

using namespace demo;

// The include list holds institution ids. The id stays 0 until writeReports stores the row, so
// populations and figures of a report can be written only after that.
struct DemoReport {
    QString name;
    bool net = false;
    QList<int> include;
    int id = 0;
};

struct Population {
    qint64 common = 0, olds = 0, teens = 0, childs = 0;
    void add(const Population& p)
    {
        common += p.common;
        olds += p.olds;
        teens += p.teens;
        childs += p.childs;
    }
};

// The first report covers the first two districts, or the single one there is; the second gathers
// the rural institutions of the whole territory and is marked net.
QList<DemoReport> chooseReports(const DemoTree& tree)
{
    DemoReport districts;
    districts.include = tree.districts.value(0);
    if (tree.districts.size() > 1)
        districts.include += tree.districts[1];
    districts.name = tree.districts.size() > 1
                         ? QStringLiteral("Свод по двум первым территориям области")
                         : QStringLiteral("Свод по территории области");
    DemoReport rural{QStringLiteral("Свод по сельским учреждениям области (Ф147)"), true, {}};
    for (const DemoInstitution& inst : tree.institutions)
        if (inst.rural)
            rural.include.append(inst.id);
    return {districts, rural};
}

QString idList(const QList<int>& ids)
{
    QStringList pieces;
    for (int id : ids)
        pieces.append(QString::number(id));
    return pieces.join(',');
}

Population drawPopulation(int type, DemoRandom& random)
{
    // Indexed by type key: the lowest and highest population served by an institution of that
    // type.
    static const int ranges[kTypeCount][2] = {
        {15000, 60000}, {2000, 6000}, {5000, 30000}, {300, 1500}};
    Population p;
    p.common = random.range(ranges[type][0], ranges[type][1]);
    // Adults are whoever is neither a teenager nor a child, so the three parts add up to the
    // population. The draw for them stays in the sequence: the figures drawn after the
    // populations keep their values for a seed.
    random.range(22, 30);
    // Integer division rounds down and the adults absorb the remainder. With 333 people, 5%
    // teenagers and 20% children, this gives 16 and 66, leaving 251 adults.
    p.teens = p.common * random.range(4, 6) / 100;
    p.childs = p.common * random.range(17, 24) / 100;
    p.olds = p.common - p.teens - p.childs;
    return p;
}

void writePopulations(QSqlDatabase& db, int year, const DemoTree& tree,
                      const QList<DemoReport>& reports, DemoRandom& random)
{
    // Neither insert names its columns, so the bound values have to follow the column order of the
    // tables.
    QSqlQuery perInstitution =
        sql::prepare(db, "INSERT INTO populations1 VALUES (?, ?, ?, ?, ?, ?)");
    QSqlQuery perReport = sql::prepare(db, "INSERT INTO populations VALUES (?, ?, ?, ?, ?, ?)");
    QHash<int, Population> byInstitution;
    for (const DemoInstitution& inst : tree.institutions) {
        const Population p = drawPopulation(inst.type, random);
        byInstitution.insert(inst.id, p);
        sql::run(perInstitution, {inst.id, year, p.common, p.olds, p.teens, p.childs});
    }
    for (const DemoReport& report : reports) {
        Population sum;
        // Report populations are added up from the values just drawn, not drawn again, so they
        // agree with the institution rows.
        for (int id : report.include)
            sum.add(byInstitution.value(id));
        sql::run(perReport, {report.id, year, sum.common, sum.olds, sum.teens, sum.childs});
    }
}

// Fills in the id of each report in the caller's list; ind is the position in that list, starting
// at 0.
void writeReports(QSqlDatabase& db, QList<DemoReport>& reports)
{
    QSqlQuery insert = sql::prepareInsert(db,
                                          "INSERT INTO reports (report, net, include, ind) "
                                          "VALUES (?, ?, ?, ?)",
                                          QStringLiteral("id"));
    for (int i = 0; i < reports.size(); ++i) {
        reports[i].id = static_cast<int>(sql::runInsert(
            insert, {reports[i].name, reports[i].net ? 1 : 0, idList(reports[i].include), i}));
    }
}

// Links each institution type to the forms it fills in. The entries of ids.forms are matched by
// position with demoForms().
void writeTypeForms(QSqlDatabase& db, const QList<int>& typeIds, const FormIds& ids)
{
    QSqlQuery insert = sql::prepare(db, "INSERT INTO med_type_forms VALUES (?, ?)");
    const QList<FormSpec>& forms = demoForms();
    for (int type = 0; type < kTypeCount; ++type)
        for (int f = 0; f < forms.size(); ++f)
            if (forms[f].types.contains(type))
                sql::run(insert, {typeIds[type], ids.forms[f]});
}

// A report's figures are the sums of its institutions' figures, cell by cell.
void writeReportFigures(QSqlDatabase& db, int year, const QList<DemoReport>& reports)
{
    // The temporary table holds the institutions of one report at a time and is emptied before the
    // next. A repeated id is ignored on insert, and the IN test would count its figures once in
    // any case.
    sql::exec(db, "CREATE TEMP TABLE demo_include (id INTEGER PRIMARY KEY)");
    QSqlQuery include =
        sql::prepare(db, "INSERT INTO demo_include VALUES (?) ON CONFLICT DO NOTHING");
    for (const DemoReport& report : reports) {
        sql::exec(db, "DELETE FROM demo_include");
        for (int id : report.include)
            sql::run(include, {id});
        const QString total = dialect::sum(db, QStringLiteral("data"));
        // The marker %1 occurs twice and both are replaced by the sum expression. HAVING drops
        // cells whose sum is zero, so repdata gets no zero rows. The column names are quoted
        // because "table" and "column" are SQL keywords.
        sql::exec(db,
                  QStringLiteral(R"(INSERT INTO repdata SELECT ?, %1, year, "table", "column", "row"
                     FROM data WHERE year = ? AND hospital IN (SELECT id FROM demo_include)
                     GROUP BY year, "table", "column", "row" HAVING %1 <> 0)")
                      .arg(total),
                  {report.id, year});
    }
    sql::exec(db, "DROP TABLE demo_include");
}

// The structure of the year, or the figures of its annual level.
class Connection {
public:
    enum class Of { Structure, Figures };
    Connection(const Store& store, int year, Of of)
        : m_name(QStringLiteral("demo-") + QUuid::createUuid().toString())
    {
        m_db = of == Of::Structure ? store.openStructure(m_name, year)
                                   : store.openFigures(m_name, year, 0);
    }
    ~Connection()
    {
        // The handle is dropped before the connection is closed by name, because Qt expects no
        // QSqlDatabase copy to be in use when a connection is removed.
        m_db = QSqlDatabase();
        database::close(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

void fillRegion(const ProgramHome& home, const QString& baseDir, int year,
                const DemoOptions& options, const DemoProgress& progress)
{
    const auto step = [&progress](const char* name, int done) {
        // An empty std::function throws when called, and callers may leave the progress argument
        // out.
        if (progress)
            progress(QString::fromUtf8(name), done, 3);
    };
    const Store store = Store::folder(baseDir);
    DemoRandom random(options.seed);
    // These outlive the first block because the later stages need them after the structure
    // connection is closed.
    DemoTree tree;
    QList<DemoReport> reports;
    FormIds ids;
    int levelId = 0;
    {
        step("структура и формы", 0);
        Connection main(store, year, Connection::Of::Structure);
        // Declared after the connection, the transaction is destroyed before it, also when an
        // exception leaves the block.
        Transaction tx(main.db());
        const QList<int> typeIds = writeDemoTypes(main.db());
        tree = writeDemoTree(main.db(), options.institutions, typeIds, random);
        ids = writeDemoForms(main.db(), typeIds);
        writeTypeForms(main.db(), typeIds, ids);
        writeDemoControls(main.db(), ids);
        reports = chooseReports(tree);
        // Reports go in before the populations, whose rows refer to the report ids set here.
        writeReports(main.db(), reports);
        writePopulations(main.db(), year, tree, reports, random);
        writeDemoIndicators(main.db());
        writeDemoPrintTemplates(main.db(), layout::formsDir(baseDir, year));
        // addDemoReportsAndLevels later finds this row by its name, so the text has to equal
        // kFirstHalf there.
        levelId = static_cast<int>(
            sql::insertReturningKey(main.db(), "INSERT INTO subreps (name) VALUES (?)",
                                    {QStringLiteral("Первое полугодие")}, QStringLiteral("id")));
        tx.commit();
    }
    {
        step("цифры учреждений", 1);
        Connection data(store, year, Connection::Of::Figures);
        Transaction tx(data.db());
        writeDemoFigures(data.db(), year, random, tree.institutions, ids,
                         choosePlanted(tree.institutions));
        // Sums the rows of the data table, so it has to follow writeDemoFigures.
        writeReportFigures(data.db(), year, reports);
        tx.commit();
    }
    step("уровень отчета", 2);
    // Both connections are closed and committed by now. addDemoReportsAndLevels opens its own and
    // reads the tree, the populations and the figures written above.
    store.createLevel(year, levelId, home.yearTemplate());
    addDemoReportsAndLevels(home, baseDir, year);
    writeDemoMinistry(baseDir, year);
    step("", 3);
}

// Four is the smallest count at which TreePlanner yields every institution type: one district
// hospital and the three forced entries. Both callers check this before anything is created on
// disk.
void refuseTooFewInstitutions(const DemoOptions& options)
{
    if (options.institutions < 4)
        throw KdsError(QStringLiteral("В демо-регионе должно быть не меньше 4 учреждений"));
}

} // namespace

void buildDemoRegion(const ProgramHome& home, const QString& base, int year,
                     const DemoOptions& options, const DemoProgress& progress)
{
    refuseTooFewInstitutions(options);
    const QString baseDir = layout::withSlash(QDir(base).absolutePath());
    // Stays outside the try block: if the year cannot be created, the cleanup below must not
    // delete a folder that was there before.
    makeEmptyYear(home, baseDir, year);
    try {
        fillRegion(home, baseDir, year, options, progress);
    } catch (...) {
        QDir(layout::yearDir(baseDir, year)).removeRecursively();
        throw;
    }
}

QString createDemoRegion(const ProgramHome& home, const QString& base, int year,
                         const QString& name, const DemoOptions& options,
                         const DemoProgress& progress)
{
    refuseTooFewInstitutions(options);
    const QString baseDir = layout::withSlash(QDir(base).absolutePath());
    // A region that could not be filled is taken back, settings included, so that no half-built
    // configuration is left registered.
    QFile settings(home.settingsFile());
    // Remembered separately from the content, since an absent file and an empty one are undone
    // differently.
    const bool hadSettings = settings.exists();
    QByteArray oldSettings;
    if (hadSettings && settings.open(QIODevice::ReadOnly))
        oldSettings = settings.readAll();
    settings.close();

    // The settings are read before this call because it registers the configuration. It is outside
    // the try block, so its own failure does not trigger the removal of the year folder.
    const QString registered = createEmptyConfiguration(
        home, base, year, name.isEmpty() ? QStringLiteral("Демо-регион") : name);
    try {
        fillRegion(home, baseDir, year, options, progress);
    } catch (...) {
        QDir(layout::yearDir(baseDir, year)).removeRecursively();
        if (hadSettings) {
            if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
                settings.write(oldSettings);
        } else {
            QFile::remove(home.settingsFile());
        }
        // Rethrows the original exception, so the caller learns why filling failed.
        throw;
    }
    return registered;
}

} // namespace kds
