/*
 * Converts an Access database into a new SQLite file by running the mdbtools programs and parsing
 * what they print. importAccessDatabase() drives it: readTables() gets the names and schemas,
 * readRows() the rows as CSV, which parseCsv() splits into texts and nulls, and valueOf() turns
 * each text into a value for the type ourType() chose. Export options and decoding belong
 * together: binary fields are asked for in hex and decoded from hex. The rows of all tables are
 * held in memory before the output is created under a temporary name, so a large database needs
 * memory to match.
 */
#include "ministry/accessimport.h"

#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/localfile.h"
#include "storage/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

namespace kds::access {

namespace {

// The comparison ignores case, and a type not listed here, such as DateTime or varchar, falls
// through to TEXT. valueOf() branches on the exact strings returned, so a new one needs a branch
// there too.
QString ourType(const QString& accessType)
{
    const QString t = accessType.toUpper();
    if (t == QLatin1String("INTEGER") || t == QLatin1String("BOOLEAN"))
        return QStringLiteral("INTEGER");
    if (t == QLatin1String("REAL") || t == QLatin1String("NUMERIC") || t == QLatin1String("DOUBLE"))
        return QStringLiteral("REAL");
    if (t == QLatin1String("BLOB"))
        return QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}

// Names come from the Access file and cannot be bound as parameters, so they go into the statement
// as quoted identifiers: a"b becomes "a""b".
QString quoted(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(u'"', QStringLiteral("\"\""))
           + QLatin1Char('"');
}

// A null text becomes an invalid QVariant, which Qt binds as NULL. Text that does not parse as the
// column's number is kept as text, so no data is lost: "12" in an INTEGER column is stored as 12,
// "abc" as "abc", and a quoted empty field as an empty text.
QVariant valueOf(const QString& field, const AccessColumn& column)
{
    if (field.isNull())
        return QVariant();
    if (column.ourType == QLatin1String("INTEGER")) {
        bool ok = false;
        const qlonglong n = field.toLongLong(&ok);
        return ok ? QVariant(n) : QVariant(field);
    }
    if (column.ourType == QLatin1String("REAL")) {
        bool ok = false;
        const double d = field.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(field);
    }
    // Counterpart of "-b hex" in exportOptions(): "0A1F" becomes the two bytes 0x0A and 0x1F.
    // Changing one without the other would corrupt binary columns.
    if (column.ourType == QLatin1String("BLOB"))
        return QByteArray::fromHex(field.toLatin1());
    return field;
}

} // namespace

QStringList exportOptions()
{
    // Dates land in TEXT columns, and with year, month and day in this order they sort by time as
    // plain text.
    return {QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"),
            QStringLiteral("-D"), QStringLiteral("%Y-%m-%d"),
            QStringLiteral("-b"), QStringLiteral("hex")};
}

QString runTool(const QString& program, const QStringList& arguments, const QString& charset)
{
    QProcess process;
    // Access 97 files keep their texts in the code page of the system that wrote them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MDB_JET3_CHARSET"), charset);
    // The programs print and take names in the locale's encoding: UTF-8, as we read them.
    const QString locale = environment.value(
        QStringLiteral("LC_ALL"),
        environment.value(QStringLiteral("LC_CTYPE"), environment.value(QStringLiteral("LANG"))));
    // The lookup above follows the system's precedence, LC_ALL before LC_CTYPE before LANG, so it
    // finds the value in force. LC_ALL is the one to set because it overrides the other two: with
    // LANG=ru_RU.KOI8-R alone, the program runs under C.UTF-8.
    if (!locale.contains(QLatin1String("UTF-8"), Qt::CaseInsensitive)
        && !locale.contains(QLatin1String("utf8"), Qt::CaseInsensitive))
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw KdsError(QStringLiteral("Не удалось запустить %1 (пакет mdbtools): %2")
                           .arg(program, process.errorString()));
    // A program that reads its standard input gets an end of file here instead of waiting for
    // data.
    process.closeWriteChannel();
    QByteArray out;
    // Output is collected every 200 ms while the program runs. There is no overall time limit: a
    // long export is not cut off, and the call blocks until the program ends.
    while (!process.waitForFinished(200))
        out += process.readAllStandardOutput();
    out += process.readAllStandardOutput();
    // The exit code means nothing after a crash, so the exit status is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw KdsError(
            QStringLiteral("%1 завершилась с ошибкой: %2")
                .arg(program, QString::fromUtf8(process.readAllStandardError()).trimmed()));
    // Decoded once from the joined bytes: a UTF-8 character split between two reads would be
    // damaged if each piece were converted alone.
    return QString::fromUtf8(out);
}

namespace {

// A device or a FIFO would keep mdbtools reading for ever: only a regular file is handed over.
void checkAccessFile(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        throw KdsError(QStringLiteral("Файл не найден: %1").arg(QDir::toNativeSeparators(file)));
    if (!info.isFile())
        throw KdsError(QStringLiteral("%1 не является обычным файлом: базу данных Access из него "
                                      "не прочитать")
                           .arg(QDir::toNativeSeparators(file)));
}

// runTool() over the file. The mdbtools programs speak English: their words come after ours,
// which name the file.
QString readAccess(const QString& file, const QString& program, const QStringList& arguments,
                   const QString& charset)
{
    try {
        return runTool(program, arguments, charset);
    } catch (const KdsError& e) {
        throw KdsError(QStringLiteral("Не удалось прочитать базу данных Access %1: %2")
                           .arg(QDir::toNativeSeparators(file), e.message()));
    }
}

} // namespace

// One mdb-tables call lists the names one per line, then one mdb-schema call per table gives its
// columns. The column order found here matters later, because rows are matched to columns by
// position.
QList<AccessTable> readTables(const QString& file, const QString& charset)
{
    checkAccessFile(file);
    QList<AccessTable> tables;
    const QStringList names =
        readAccess(file, QStringLiteral("mdb-tables"),
                   {QStringLiteral("-1"), QStringLiteral("--"), file}, charset)
            .split(u'\n', Qt::SkipEmptyParts);
    // Takes the name between backticks and the type word after it: from "`Код` INTEGER," it
    // captures Код and INTEGER. A length after the type, as in "varchar (255)", is not captured.
    static const QRegularExpression columnLine(QStringLiteral("^\\s*`([^`]+)`\\s+([A-Za-z_]+)"));
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        AccessTable table{name, {}};
        const QString schema = readAccess(
            file, QStringLiteral("mdb-schema"),
            {QStringLiteral("-T"), name, QStringLiteral("--"), file, QStringLiteral("sqlite")},
            charset);
        // Lines before CREATE TABLE are skipped and reading stops at ");", so statements after the
        // table body cannot add columns.
        bool inside = false;
        for (const QString& line : schema.split(u'\n')) {
            if (line.startsWith(QLatin1String("CREATE TABLE"))) {
                inside = true;
                continue;
            }
            if (!inside)
                continue;
            if (line.startsWith(QLatin1String(");")))
                break;
            const QRegularExpressionMatch m = columnLine.match(line);
            if (m.hasMatch())
                table.columns.append({m.captured(1), m.captured(2), ourType(m.captured(2))});
        }
        // A table without columns means the schema was not understood. Failing here also avoids a
        // CREATE TABLE with an empty column list, which SQLite rejects.
        if (table.columns.isEmpty())
            throw KdsError(QStringLiteral("Не удалось прочитать столбцы таблицы %1 файла %2")
                               .arg(name, QDir::toNativeSeparators(file)));
        tables.append(table);
    }
    return tables;
}

QList<QStringList> parseCsv(const QString& text)
{
    // An empty text that is not null: a quoted empty field, as opposed to a missing value.
    const auto emptyText = [] {
        QString s(1, u' ');
        s.truncate(0);
        return s;
    };
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quotedField = false, inQuotes = false, open = false;
    auto endField = [&] {
        // The quotes are gone from the field by now, so quotedField alone tells an empty text from
        // a null.
        row << (quotedField ? (field.isEmpty() ? emptyText() : field)
                            : (field.isEmpty() ? QString() : field));
        field.clear();
        quotedField = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // Inside quotes, commas and line breaks are data. A doubled quote adds one quote and skips
        // its second half; a single one ends the quoted part.
        if (inQuotes) {
            if (ch != u'"')
                field += ch;
            else if (i + 1 < text.size() && text.at(i + 1) == u'"')
                field += text.at(++i);
            else
                inQuotes = false;
            continue;
        }
        // Set once a row has begun and cleared by its line end, so a last row without a line end
        // is still returned, while a final line end adds no empty row.
        open = true;
        if (ch == u'"') {
            inQuotes = quotedField = true;
        } else if (ch == u',') {
            endField();
        } else if (ch == u'\n') {
            endField();
            rows << row;
            row.clear();
            open = false;
        } else if (ch != u'\r') {
            field += ch;
        }
    }
    if (open) {
        endField();
        rows << row;
    }
    return rows;
}

QList<QStringList> readRows(const QString& file, const QString& table, const QString& charset)
{
    checkAccessFile(file);
    QList<QStringList> rows =
        parseCsv(readAccess(file, QStringLiteral("mdb-export"),
                            exportOptions() << QStringLiteral("--") << file << table, charset));
    if (!rows.isEmpty())
        rows.removeFirst(); // the header
    return rows;
}

// Existing targets and files already in SQLite form are refused before a program is started.
// Failures are thrown as exceptions, and a summary is returned only after the rename succeeded.
ImportSummary importAccessDatabase(const QString& file, const QString& out, const QString& charset,
                                   const ImportProgress& progress)
{
    if (QFileInfo::exists(out))
        throw KdsError(QStringLiteral("Файл %1 уже существует").arg(QDir::toNativeSeparators(out)));
    if (database::isSqliteFile(file))
        throw KdsError(QStringLiteral("Файл %1 уже является базой данных этой системы")
                           .arg(QDir::toNativeSeparators(file)));
    const QList<AccessTable> tables = readTables(file, charset);
    // Each table counts twice, once read and once written. With 3 tables the reads report 0 to 2,
    // the writes 3 to 5, and the end reports 6 of 6.
    const int steps = int(tables.size()) * 2;
    const auto step = [&](int done, const QString& table) {
        if (progress)
            progress(done, steps, table);
    };
    // contents runs parallel to tables: entry i holds the rows of table i. A read error in this
    // loop happens before the output file is touched.
    QList<QList<QStringList>> contents;
    for (const AccessTable& t : tables) {
        step(int(contents.size()), t.name);
        contents << readRows(file, t.name, charset);
    }

    // Written beside the target under another name and renamed at the end: a failure leaves
    // nothing that looks like a converted database.
    const QString temp = out + QStringLiteral(".part");
    // Clears a partial file that an interrupted run may have left under this name.
    QFile::remove(temp);
    const QString connection = QStringLiteral("access-import-") + QUuid::createUuid().toString();
    ImportSummary summary;
    try {
        {
            // The inner block makes sure that the handle, the query and the transaction are gone
            // before localfile::close() ends the connection by name.
            QSqlDatabase db = localfile::create(connection, temp);
            Transaction tx(db);
            for (int i = 0; i < tables.size(); ++i) {
                const AccessTable& t = tables.at(i);
                step(int(tables.size()) + i, t.name);
                QStringList columns, marks;
                for (const AccessColumn& c : t.columns) {
                    columns << quoted(c.name) + QLatin1Char(' ') + c.ourType;
                    marks << QStringLiteral("?");
                }
                sql::exec(
                    db,
                    QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(t.name), columns.join(", ")));
                QSqlQuery insert = sql::prepare(db, QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                                        .arg(quoted(t.name), marks.join(", ")));
                for (const QStringList& row : contents.at(i)) {
                    // Values are bound by position, so a row of another length would shift data
                    // between columns or index past the column list.
                    if (row.size() != t.columns.size())
                        throw KdsError(QStringLiteral("Таблица %1: в строке %2 полей, ожидалось %3")
                                           .arg(t.name)
                                           .arg(row.size())
                                           .arg(t.columns.size()));
                    QVariantList values;
                    for (int c = 0; c < row.size(); ++c)
                        values << valueOf(row.at(c), t.columns.at(c));
                    sql::run(insert, values);
                    ++summary.rows;
                }
                ++summary.tables;
            }
            tx.commit();
        }
        localfile::close(connection);
    } catch (...) {
        // The connection is closed before the removal, since some systems refuse to delete an open
        // file.
        localfile::close(connection);
        QFile::remove(temp);
        throw;
    }
    // QFile::rename() does not overwrite, so a file that appeared at the target during the import
    // is kept and the import fails.
    if (!QFile::rename(temp, out)) {
        QFile::remove(temp);
        throw KdsError(
            QStringLiteral("Не удалось записать файл %1").arg(QDir::toNativeSeparators(out)));
    }
    step(steps, QString());
    return summary;
}

} // namespace kds::access
