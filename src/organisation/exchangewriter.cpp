#include "organisation/exchangewriter.h"

#include "common/kdserror.h"
#include "common/safefilename.h"
#include "common/textfile.h"
#include "organisation/exchangeline.h"
#include "organisation/institutionfinder.h"
#include "shell/catalogues.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <cmath>
#include <optional>

namespace kds::exchange {

namespace {

struct TableNames {
    QString form;  // upper-cased
    QString table; // as stored
};

// Form name and number of every table, by ident.
QHash<int, TableNames> tableNames(const QSqlDatabase& main, int cut)
{
    QHash<int, TableNames> names;
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT t.ident, f.formname, t.tablen "
                                                 "FROM tables t JOIN forms f ON f.id = t.form"));
    while (sql::next(q)) {
        QString form = q.value(1).toString().toUpper();
        QString table = q.value(2).toString();
        // A cut of 0 keeps the names whole. Cutting comes after upper-casing because upper-casing
        // can lengthen a text; with a cut of 20 a form name of 25 characters loses its last 5.
        if (cut > 0) {
            form.truncate(cut);
            table.truncate(cut);
        }
        names.insert(q.value(0).toInt(), TableNames{form, table});
    }
    return names;
}

// One row of a figures table. Column and row are the stored coordinates and go to the file without
// any shift.
struct Cell {
    int table;
    int column;
    int row;
    double value;
};

// Rows that belong to no table (-1) and rows of tables the structure no longer has are left
// out: a reader could not place them.
QStringList exchangeLines(const QList<Cell>& cells, const QHash<int, TableNames>& names, int year)
{
    QStringList lines;
    lines.reserve(cells.size());
    const QString yearText = QString::number(year);
    // The names are looked up only when the ident changes. The queries that fill the cells order
    // them by table, so a run of cells of one table costs one lookup; unsorted cells would give
    // the same lines, only with more lookups.
    int lastTable = -2;
    const TableNames* current = nullptr;
    for (const Cell& c : cells) {
        if (c.table != lastTable) {
            lastTable = c.table;
            const auto it = names.constFind(c.table);
            // The pointer leads into the hash itself, which is not changed during the loop and so
            // keeps it valid.
            current = c.table == -1 || it == names.constEnd() ? nullptr : &*it;
        }
        if (!current)
            continue;
        // A file the readers would refuse is not written: the stored figure is damaged.
        if (!std::isfinite(c.value))
            throw KdsError(QStringLiteral("Значение формы %1 таблицы %2 (графа %3, строка %4) не "
                                          "является числом; файл не записан")
                               .arg(current->form, current->table)
                               .arg(c.column)
                               .arg(c.row));
        lines << formatLine({formatValue(c.value), yearText, current->form, current->table,
                             QString::number(c.column), QString::number(c.row)});
    }
    return lines;
}

// Serves both figures tables: in repdata the hospital column holds the report's id. A table name
// cannot be bound as a parameter, so it is put into the SQL text and must be a fixed name from the
// code, as both callers give it.
QList<Cell> unitCells(const ExchangeContext& ctx, const QString& figuresTable, int unit)
{
    QSqlQuery q = sql::exec(ctx.data,
                            QStringLiteral("SELECT \"table\", \"column\", \"row\", data FROM %1 "
                                           "WHERE hospital = ? AND year = ? ORDER BY \"table\"")
                                .arg(figuresTable),
                            {unit, ctx.year});
    QList<Cell> cells;
    // A NULL figure reads as 0 here, and zeros are not filtered out later, so it still gives a
    // line.
    while (sql::next(q))
        cells << Cell{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                      q.value(3).toDouble()};
    return cells;
}

QString fullPath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Existing folders are accepted and missing parents are created, so this may be called again for
// the same path. Callers append a name straight to the result, which is why it must end in a
// slash.
QString ensureFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw KdsError(
            QStringLiteral("Не удается создать папку %1").arg(QDir::toNativeSeparators(folder)));
    return layout::withSlash(folder);
}

} // namespace

QString institutionFolder(const ExchangeContext& ctx)
{
    return ensureFolder(layout::dataDir(ctx.baseDir, ctx.year));
}

// The year is not passed on here, unlike for institutions, so the reports of all years share one
// folder.
QString reportFolder(const ExchangeContext& ctx)
{
    return ensureFolder(layout::reportDataDir(ctx.baseDir));
}

WriteResult writeInstitutionFile(const ExchangeContext& ctx, const QString& path, int unitId,
                                 const QString& unitName)
{
    const QStringList lines = exchangeLines(unitCells(ctx, QStringLiteral("data"), unitId),
                                            tableNames(ctx.main, 20), ctx.year);
    textfile::writeLines(path, lines);
    return {static_cast<int>(lines.size()), QStringLiteral("Данные по ") + unitName
                                                + QStringLiteral(" за ") + QString::number(ctx.year)
                                                + QStringLiteral(" год выгружены в файл ")
                                                + fullPath(path)};
}

WriteResult writeReportFile(const ExchangeContext& ctx, const QString& path, int reportId,
                            const QString& reportName)
{
    const QStringList lines = exchangeLines(unitCells(ctx, QStringLiteral("repdata"), reportId),
                                            tableNames(ctx.main, 0), ctx.year);
    textfile::writeLines(path, lines);
    return {static_cast<int>(lines.size()),
            QStringLiteral("Данные по ") + reportName + QStringLiteral(" выгружены в файл")};
}

namespace {

// The path may still be changed to avoid a clash; the name stays as the tree shows it, for
// progress and notes.
struct Leaf {
    int unit;
    QString name;
    QString path;
};

// Walks depth first, so leaves keep the order of the tree. The folder must end in a slash. A
// starting node without children counts as an institution itself, and its file goes directly into
// the given folder.
void collectLeaves(const ExchangeContext& ctx, const UnitNode& node, const QString& folder,
                   QList<Leaf>& leaves)
{
    if (node.children.isEmpty()) {
        leaves << Leaf{node.id, node.text,
                       folder + institutionFileName(node.text, ctx.levelName, ctx.year)};
        return;
    }
    // Two sibling nodes whose names give the same folder simply share it; leaves that meet there
    // are told apart later, by their whole paths.
    const QString sub = ensureFolder(folder + fileNamePart(node.text));
    for (const UnitNode& child : node.children)
        collectLeaves(ctx, child, sub, leaves);
}

QString withId(const QString& path, int unit)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return path.left(dot) + QStringLiteral(" - ") + QString::number(unit) + path.mid(dot);
}

// Institutions that share a name (or a file name) with another of the structure or of the
// unload: the group load could only guess which of them a file belongs to, so each of their
// files gets its id after the year, where the group load reads it and where other
// installations, which read the name up to the first " - ", still find the name.
void addIdsOfNamesakes(const ExchangeContext& ctx, QList<Leaf>& leaves, QStringList& notes)
{
    const InstitutionFinder finder(ctx.main);
    QHash<QString, QList<int>> leavesByKey;
    for (const Leaf& leaf : leaves) {
        QList<int>& ids = leavesByKey[fileNamePart(leaf.name).toUpper()];
        if (!ids.contains(leaf.unit))
            ids.append(leaf.unit);
    }
    // Per shared name, in the order met: the name as the first of them writes it, and the
    // files that got an id.
    QList<QPair<QString, QStringList>> renamed;
    QHash<QString, qsizetype> renamedIndex;
    for (Leaf& leaf : leaves) {
        const QString part = fileNamePart(leaf.name);
        QList<int> ids = finder.candidates(part);
        for (int id : leavesByKey.value(part.toUpper()))
            if (!ids.contains(id))
                ids.append(id);
        if (ids.size() < 2)
            continue;
        leaf.path = withId(leaf.path, leaf.unit);
        if (!renamedIndex.contains(part.toUpper())) {
            renamedIndex.insert(part.toUpper(), renamed.size());
            renamed.append({leaf.name, {}});
        }
        renamed[renamedIndex.value(part.toUpper())].second.append(QFileInfo(leaf.path).fileName());
    }
    for (const auto& [name, files] : renamed)
        notes << QStringLiteral("Несколько учреждений носят имя \"%1\": их файлы названы с "
                                "кодом учреждения после года (%2)")
                     .arg(name, files.join(QStringLiteral(", ")));
}

// Two institutions of one folder with the same name (or names the same once made safe and
// short) would write one file, the second over the first. The later ones get their id added
// after the year, where the group load, which reads the name up to the first " - ", still finds
// the name. Names are compared ignoring letter case, as the other installations' file systems
// do.
void keepFileNamesApart(QList<Leaf>& leaves, QStringList& notes)
{
    QHash<QString, const Leaf*> taken;
    for (Leaf& leaf : leaves) {
        const QString key = leaf.path.toLower();
        const auto it = taken.constFind(key);
        if (it == taken.constEnd()) {
            taken.insert(key, &leaf);
            continue;
        }
        const Leaf& first = **it;
        leaf.path = withId(leaf.path, leaf.unit);
        notes << QStringLiteral("Учреждения \"%1\" (код %2) и \"%3\" (код %4) выгружаются в "
                                "одну папку под одним именем; файл второго назван %5")
                     .arg(first.name)
                     .arg(first.unit)
                     .arg(leaf.name)
                     .arg(leaf.unit)
                     .arg(QFileInfo(leaf.path).fileName());
        taken.insert(leaf.path.toLower(), &leaf);
    }
}

} // namespace

GroupUnloadResult unloadGroup(const ExchangeContext& ctx, const UnitNode& node,
                              const QString& folder)
{
    const QString start = folder.isEmpty() ? institutionFolder(ctx) : ensureFolder(folder);
    QList<Leaf> leaves;
    collectLeaves(ctx, node, start, leaves);
    QStringList notes;
    addIdsOfNamesakes(ctx, leaves, notes);
    keepFileNamesApart(leaves, notes);

    // One pass over the year's figures instead of one search per institution (the figures
    // table is indexed by year and table, not by institution), sorted by institution so that
    // each file is written as its institution's last row goes by: the region's figures are
    // never held at once.
    QHash<int, qsizetype> leafOfUnit;
    for (qsizetype i = 0; i < leaves.size(); ++i)
        leafOfUnit.insert(leaves.at(i).unit, i);
    const QHash<int, TableNames> names = tableNames(ctx.main, 20);
    QList<bool> written(leaves.size(), false);
    int done = 0;
    const auto write = [&](qsizetype i, const QList<Cell>& cells) {
        const Leaf& leaf = leaves.at(i);
        ctx.report(leaf.name, done++, static_cast<int>(leaves.size()));
        textfile::writeLines(leaf.path, exchangeLines(cells, names, ctx.year),
                             textfile::Durability::Batch);
        written[i] = true;
    };
    QSqlQuery q = sql::execStreamed(
        ctx.data,
        QStringLiteral("SELECT hospital, \"table\", \"column\", \"row\", data FROM data "
                       "WHERE year = ? ORDER BY hospital, \"table\""),
        {ctx.year});
    std::optional<qsizetype> current;
    std::optional<int> currentUnit;
    QList<Cell> cells;
    while (sql::next(q)) {
        const int unit = q.value(0).toInt();
        if (unit != currentUnit) {
            if (current)
                write(*current, cells);
            cells.clear();
            currentUnit = unit;
            const auto it = leafOfUnit.constFind(unit);
            current = it == leafOfUnit.constEnd() ? std::nullopt : std::optional(*it);
        }
        if (current)
            cells.append(Cell{q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                              q.value(4).toDouble()});
    }
    if (current)
        write(*current, cells);
    // Every institution of the subtree gets its file, an empty one when it has no figures.
    for (qsizetype i = 0; i < leaves.size(); ++i)
        if (!written.at(i))
            write(i, {});
    return {static_cast<int>(leaves.size()), notes, start, QStringLiteral("Выгрузка закончена")};
}

} // namespace kds::exchange
