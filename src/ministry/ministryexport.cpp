/*
 * Turns stored report cells into dBASE records by way of mapping tables. exportDbf checks the
 * request, the links tables and the target folder, then an Exporter walks the chosen sections. A
 * section's prefix selects ministry tables, those known to the structure database are looked up
 * there, and their column and row mappings decide which cells are summed into which numeric slot.
 * Records gather in one DbfWriter and go to the file in a single save after the walk. A KdsError
 * while reading a row's cells or adding a record is counted and collected in the result; other
 * exceptions end the export before the save.
 */
#include "ministry/ministryexport.h"

#include "common/kdserror.h"
#include "ministry/dbfwriter.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <array>

namespace kds::ministry {

namespace {

// Sizes both the a8 fields of the file and the value array of a record, so the two cannot drift
// apart.
constexpr int kSlots = 50;
const QString kSpecialTable = QStringLiteral("Ф30(3.2108)");

// The order is the one in which insert() fills a record: the text keys, then the slots.
QList<DbfField> dbfFields()
{
    // a4 and a5 are 7 and 6 characters by their make-up (form code and "00", "00" and the table
    // number): declared that wide, so no key is cut.
    QList<DbfField> fields = {{"a1", 'C', 2, 0},
                              {"a2", 'C', 4, 0},
                              {"a4", 'C', 7, 0},
                              {"a5", 'C', 6, 0},
                              {"a6", 'C', 3, 0}};
    // Gives a81 to a850. A width of 15 includes the decimal point and two decimals, which leaves
    // 12 characters for the sign and the integer digits.
    for (int i = 1; i <= kSlots; ++i)
        fields.append({QStringLiteral("a8%1").arg(i), 'N', 15, 2});
    return fields;
}

// ident picks the table's cells among the figures; fixrows shifts its data rows: with fixrows 3,
// data row 1 is stored as row 5 (1 + 3 + 1).
struct SystemTable {
    int ident = 0;
    int fixrows = 0;
};

// formname + tablen, upper-cased, of every table of the structure database.
QHash<QString, SystemTable> tableDirectory(const QSqlDatabase& main)
{
    QHash<QString, SystemTable> directory;
    QSqlQuery q = sql::exec(main, "SELECT f.formname, t.tablen, t.ident, t.fixrows FROM tables t "
                                  "JOIN forms f ON f.id = t.form");
    // Name and number are joined without a separator, the form in which `kds` of the links must
    // name the table. Of two equal keys the one read last stays.
    while (sql::next(q))
        directory.insert((q.value(0).toString() + q.value(1).toString()).toUpper(),
                         {q.value(2).toInt(), q.value(3).toInt()});
    return directory;
}

// The table a dBASE driver sees in the file: its name without the extension.
QString dbfTableName(const QString& file) { return QFileInfo(file).completeBaseName(); }

// Fills with zeros on the right and also cuts: to length 5, "30" becomes "30000" and "300001"
// becomes "30000".
QString padRight(const QString& text, int length) { return text.leftJustified(length, u'0', true); }

// State of one export. It is initialised as an aggregate in exportDbf, so the order of the fields
// matters there; the references must outlive it.
struct Exporter {
    const QSqlDatabase& main;
    const QSqlDatabase& data;
    const QSqlDatabase& links;
    const DbfExportRequest& request;
    DbfWriter writer{dbfFields()};
    DbfExportResult result;
    // Name of the table the cells are read from. It is put into the SQL text because a table name
    // cannot be a bound parameter.
    QString figures;

    // The statement a dBASE driver would run for the record, for the failure message.
    static QString insertStatement(const QString& table, const QVariantList& record)
    {
        QStringList names, values;
        const QList<DbfField> fields = dbfFields();
        // Fields and values are paired by position, and the loop stops at the shorter list. The
        // text is only shown, not executed.
        for (qsizetype i = 0; i < fields.size() && i < record.size(); ++i) {
            names << fields.at(i).name;
            values << (fields.at(i).type == 'C'
                           ? u'\'' + record.at(i).toString() + u'\''
                           : QString::number(record.at(i).toDouble(), 'f', fields.at(i).decimals));
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    }

    // `special`: the record of Ф30(3.2108), whose failure says so.
    void insert(const QString& a4, const QString& a5, const QString& a6,
                const std::array<double, kSlots>& values, const QString& section,
                bool special = false)
    {
        // Positions must follow dbfFields(). Year 2023 gives "23" as the first key.
        QVariantList record{yearCode(QString::number(request.year)),
                            territoryCode(request.territoryItem), a4, a5, a6};
        for (const double v : values)
            record << v;
        // A refused record is noted and the export goes on, so one bad value does not cost the
        // remaining rows.
        try {
            writer.addRecord(record);
            ++result.records;
        } catch (const KdsError& e) {
            ++result.failedInserts;
            const QString sqlLine =
                QStringLiteral("SQL: ") + insertStatement(dbfTableName(request.file), record);
            if (special)
                result.errors << QStringLiteral("Ошибка при вставке данных Ф30(3.2108) в DBF "
                                                "файл:\n%1\n%2")
                                     .arg(e.message(), sqlLine);
            else
                result.errors << QStringLiteral("Ошибка при вставке данных в DBF файл:\n%1\nФайл: "
                                                "%2\nСтрока: %3\n%4")
                                     .arg(e.message(), QDir::toNativeSeparators(request.file),
                                          section, sqlLine);
        }
    }

    QSqlQuery cells(const SystemTable& table, const QString& where, const QVariantList& extra)
    {
        // The values bind in the order of the question marks; a condition in `where` comes after
        // the three fixed ones, hence its values are appended.
        QVariantList values{request.year, request.id, table.ident};
        values << extra;
        return sql::exec(data,
                         QStringLiteral("SELECT \"column\", \"row\", data FROM %1 WHERE year = ? "
                                        "AND hospital = ? AND \"table\" = ? %2")
                             .arg(figures, where),
                         values);
    }

    void exportTable(const QString& msk, bool inverted, const SystemTable& table,
                     const QString& section)
    {
        // System position m (graph, or data row of an inverted table) -> DBF slot.
        QHash<int, int> slotOf;
        QSqlQuery c = sql::exec(links,
                                "SELECT mskcol, kdscol FROM cols WHERE substr(mskcol, 1, ?) = ? "
                                "ORDER BY mskcol",
                                {msk.size(), msk});
        // A ministry column key holds the slot in its 10th and 11th characters: "30000210003"
        // gives slot 3. Entries whose kdscol is not a number from 1 to 100 are ignored. If one
        // position is mapped twice, the later mskcol wins; several positions may share a slot, and
        // their cells are then added up.
        while (sql::next(c)) {
            bool ok = false;
            const int m = c.value(1).toString().trimmed().toInt(&ok);
            if (ok && m >= 1 && m <= 100)
                slotOf.insert(m, c.value(0).toString().mid(9, 2).toInt());
        }
        // Without a usable column mapping the table yields no records at all, not records of
        // zeros.
        if (slotOf.isEmpty())
            return;
        QSqlQuery r = sql::exec(links,
                                "SELECT mskrow, kdsrow FROM rows WHERE substr(mskrow, 1, ?) = ? "
                                "ORDER BY mskrow",
                                {msk.size(), msk});
        while (sql::next(r)) {
            const QString mskrow = r.value(0).toString();
            const int kdsrow = r.value(1).toString().trimmed().toInt();
            std::array<double, kSlots> values{};
            try {
                // For a normal table kdsrow is a data row: kdsrow 2 with fixrows 3 reads stored
                // row 6, and a cell in column 4 has position 3. For an inverted one kdsrow is a
                // graph: kdsrow 2 reads stored column 3, and a cell in row 6 has position 2 (6 - 3
                // - 1).
                QSqlQuery q = inverted
                                  ? cells(table, "AND \"column\" = ?", {kdsrow + 1})
                                  : cells(table, "AND \"row\" = ?", {kdsrow + table.fixrows + 1});
                while (sql::next(q)) {
                    const int m =
                        inverted ? q.value(1).toInt() - table.fixrows - 1 : q.value(0).toInt() - 1;
                    const int slot = slotOf.value(m, 0);
                    // The range check guards the array index, since the slot comes from the
                    // mapping text and is 0 when that is not a number.
                    if (slotOf.contains(m) && slot >= 1 && slot <= kSlots)
                        values[slot - 1] += q.value(2).toDouble();
                }
            } catch (const KdsError& e) {
                ++result.failedReads;
                result.errors << QStringLiteral("Ошибка при чтении данных: %1\nСтрока: %2")
                                     .arg(e.message(), section);
            }
            // Reached after a failed read too: the record then carries what was summed before the
            // failure, or zeros. Rows without any cells likewise give a record of zeros.
            insert(formKey(mskrow), tableKey(mskrow), rowKey(mskrow), values, section);
        }
    }

    // The one table whose cells go to slots by their position: r * 4 + c - 23.
    void exportSpecial(const SystemTable& table, const QString& section)
    {
        std::array<double, kSlots> values{};
        try {
            QSqlQuery q = cells(table, QString(), {});
            while (sql::next(q)) {
                // Moving one row down advances by four slots: row 5, column 4 gives 1, row 5,
                // column 7 gives 4, and row 6, column 4 gives 5. Positions outside the slots are
                // dropped.
                const int slot = q.value(1).toInt() * 4 + q.value(0).toInt() - 23;
                if (slot >= 1 && slot <= kSlots)
                    values[slot - 1] += q.value(2).toDouble();
            }
        } catch (const KdsError& e) {
            ++result.failedReads;
            result.errors
                << QStringLiteral("Ошибка при чтении данных Ф30(3.2108): %1").arg(e.message());
        }
        // There is no ministry row to cut keys from here, so the form code comes from the first
        // five characters of the section's item and the other keys are fixed.
        insert(padRight(section.left(5), 5) + QStringLiteral("00"), QStringLiteral("002108"),
               QStringLiteral("001"), values, section, true);
    }

    void run(const std::function<void(int, int)>& progress)
    {
        // Read once for the whole export and then only searched.
        const QHash<QString, SystemTable> directory = tableDirectory(main);
        int done = 0;
        for (const MinistrySection& s : request.sections) {
            // Reports the sections finished before this one, so the first call passes 0; exportDbf
            // makes the final call with the full count.
            if (progress)
                progress(done++, int(request.sections.size()));
            const QString prefix = s.tablePrefix();
            // Comparing the leading characters with substr takes the prefix literally, whereas
            // LIKE would give a meaning to "%" and "_".
            QSqlQuery t = sql::exec(links,
                                    "SELECT msk, kds, inv FROM tables WHERE substr(msk, 1, ?) = ? "
                                    "ORDER BY msk",
                                    {prefix.size(), prefix});
            // Several ministry tables of a section may point to the special table, but its record
            // has constant keys, so it is written once per section.
            bool specialDone = false;
            while (sql::next(t)) {
                const QString kds = t.value(1).toString().trimmed();
                const auto found = directory.constFind(kds.toUpper());
                // A mapping to a table the structure database does not have is skipped without an
                // entry in the errors.
                if (found == directory.constEnd())
                    continue;
                if (kds.toUpper() == kSpecialTable.toUpper()) {
                    if (!specialDone)
                        exportSpecial(*found, s.item());
                    specialDone = true;
                    continue;
                }
                exportTable(t.value(0).toString().trimmed(), t.value(2).toInt() != 0, *found,
                            s.item());
            }
        }
    }
};

} // namespace

QString MinistrySection::item() const
{
    // Padding makes the first five characters the code, which tablePrefix() and exportSpecial()
    // rely on: "301" gives "00301 - ...".
    return code.trimmed().rightJustified(5, u'0') + QStringLiteral(" - ") + name;
}

QString MinistrySection::tablePrefix() const
{
    // Code "301" gives "00301" when exact, otherwise "00300", the last digit being replaced by
    // zero.
    const QString i = item();
    return exact ? i.left(5) : i.left(4) + QLatin1Char('0');
}

QString Territory::item() const { return code + QStringLiteral(" - ") + name; }

QList<MinistrySection> readSections(const QSqlDatabase& links)
{
    QList<MinistrySection> sections;
    QSqlQuery q = sql::exec(links, "SELECT a1, a2, r3 FROM raz ORDER BY a1");
    while (sql::next(q))
        sections.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                         q.value(2).toInt() != 0});
    return sections;
}

QList<Territory> readTerritories(const QSqlDatabase& links)
{
    QList<Territory> territories;
    QSqlQuery q = sql::exec(links, "SELECT a1, a2 FROM kodif ORDER BY a1");
    while (sql::next(q))
        territories.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
    return territories;
}

QList<ExportTarget> exportTargets(const QSqlDatabase& main, bool reports)
{
    // An institution counts as a leaf when no row names its id in `dependence`.
    QSqlQuery q =
        sql::exec(main, reports ? "SELECT id, report FROM reports ORDER BY ind, id"
                                : "SELECT id, unit FROM administration a WHERE NOT EXISTS (SELECT "
                                  "1 FROM administration b WHERE b.dependence = a.id) ORDER BY "
                                  "ind, id");
    QList<ExportTarget> targets;
    while (sql::next(q))
        targets.append({q.value(0).toInt(), q.value(1).toString()});
    return targets;
}

QString yearCode(const QString& yearCaption)
{
    // "2023" gives "23", "23" stays as it is, and a caption shorter than two characters gives
    // "00".
    QString code;
    if (yearCaption.size() >= 4)
        code = yearCaption.mid(2, 2);
    else if (yearCaption.size() >= 2)
        code = yearCaption.right(2);
    else
        code = QStringLiteral("00");
    return code.rightJustified(2, u'0');
}

QString territoryCode(const QString& territoryItem)
{
    // Takes characters 3 to 6 of the item, so "450101 - ..." gives "0101"; the item's layout is
    // therefore part of the key.
    const QString code =
        territoryItem.size() >= 6 ? territoryItem.mid(2, 4) : QStringLiteral("0000");
    return padRight(code, 4);
}

QString formKey(const QString& ministryRow)
{
    // A ministry row key is cut by position: five characters of form, four of table, three of row.
    // "300002100001" gives "3000000" here, "002100" in tableKey() and "001" in rowKey().
    return padRight(ministryRow.left(5), 5) + QStringLiteral("00");
}

QString tableKey(const QString& ministryRow)
{
    return QStringLiteral("00") + padRight(ministryRow.mid(5, 4), 4);
}

QString rowKey(const QString& ministryRow) { return padRight(ministryRow.mid(9, 3), 3); }

QString DbfExportResult::closingMessage() const
{
    if (failedReads == 0 && failedInserts == 0)
        return QStringLiteral("Выгрузка завершена успешно!\nФайл: ")
               + QDir::toNativeSeparators(file);
    // The path is filled in last, so a "%1" inside a file name is not taken for a placeholder.
    return QStringLiteral("Выгрузка завершена с ошибками: не прочитано строк %1, не записано "
                          "записей %2 (записано %3)\nФайл: %4")
        .arg(failedReads)
        .arg(failedInserts)
        .arg(records)
        .arg(QDir::toNativeSeparators(file));
}

DbfExportResult exportDbf(const QSqlDatabase& main, const QSqlDatabase& data,
                          const QSqlDatabase& links, const DbfExportRequest& request,
                          const std::function<void(int, int)>& progress)
{
    // These checks come before any reading; the window passes id 0 when no target is chosen.
    if (request.territoryItem.isEmpty())
        throw KdsError(QStringLiteral("Ошибка: не выбрана территория в ComboBox3!"));
    if (request.id <= 0)
        throw KdsError(QStringLiteral("Ошибка: не выбран отчет/ЛПУ в ComboBox2!"));
    if (request.year <= 0)
        throw KdsError(QStringLiteral("Ошибка: не удалось определить год из Main.Label2.Caption!"));
    // The request's kind selects the figures table here; the rest of the export is the same for
    // reports and institutions.
    Exporter e{main,
               data,
               links,
               request,
               DbfWriter(dbfFields()),
               {},
               request.report ? QStringLiteral("repdata") : QStringLiteral("data")};
    e.result.file = request.file;
    QStringList missing;
    for (const char* t : {"tables", "rows", "cols"})
        if (!sql::tableExists(links, QString::fromLatin1(t)))
            missing << QString::fromLatin1(t);
    if (!missing.isEmpty())
        throw KdsError(QStringLiteral("В файле Links.mdb нет таблиц: %1")
                           .arg(missing.join(QStringLiteral(", "))));
    // Tested before the walk, so that an unusable folder is reported at once and not after all the
    // cells have been read.
    const QFileInfo folder(QFileInfo(request.file).absolutePath());
    if (!folder.isDir() || !folder.isWritable())
        throw KdsError(
            QStringLiteral("Ошибка при подключении к базе данных для работы с DBF файлом:\n%1")
                .arg(folder.isDir() ? QStringLiteral("Нет доступа на запись в папку ")
                                          + QDir::toNativeSeparators(folder.filePath())
                                    : QStringLiteral("Папка не найдена: ")
                                          + QDir::toNativeSeparators(folder.filePath())));
    // An exception leaving run() skips the save below.
    e.run(progress);
    if (progress)
        progress(int(request.sections.size()), int(request.sections.size()));
    try {
        e.writer.save(request.file);
    } catch (const KdsError& error) {
        throw KdsError(QStringLiteral("Ошибка при создании DBF таблицы:\n%1\nТаблица: %2")
                           .arg(error.message(), dbfTableName(request.file)));
    }
    return e.result;
}

} // namespace kds::ministry
