/*
 * Imports a form definition file into the database. parseForm reads the file into a FormDef, with
 * LineFields checking each field and naming file and line in its errors, so a malformed file is
 * refused before the first statement runs. importForm then asks about tables that list too few
 * lines, writes the form and its tables in one transaction through TracedDb, and finally offers to
 * delete the tables that the form had before but the file lacks. Line numbers noted while parsing
 * travel in TableDef, which lets a database error point at the line being stored.
 */
#include "structure/formdefinitionfile.h"

#include "common/codec.h"
#include "common/inputfile.h"
#include "common/kdserror.h"
#include "common/tablelimits.h"
#include "common/textfile.h"
#include "common/textutil.h"
#include "common/userprompt.h"
#include "storage/dialect.h"
#include "storage/sql.h"
#include "structure/formseditor.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QSqlQuery>
#include <cmath>
#include <limits>

// Off unless asked for (QT_LOGGING_RULES="kds.structure.import.debug=true").
Q_LOGGING_CATEGORY(lcFormImport, "kds.structure.import", QtInfoMsg)

namespace kds::formdef {

namespace {

// A tag is followed directly by the first field, with no separator between them: "стр5#18.5" is
// row 5 with height 18.5. The writer spells the same three tags out in formatForm, so a change
// here must be made there too.
const QString kRowTag = QStringLiteral("стр");
const QString kColumnTag = QStringLiteral("гр");
const QString kTitleTag = QStringLiteral("заг");

// The fields of one line, read with the line's number at hand for messages. Every field must
// be exactly what the writer writes: whole numbers, numbers with '.' or ',', True or False.
class LineFields {
public:
    // An empty field list is a valid argument: parseForm builds such objects just to call fail
    // with the right line number.
    LineFields(const QString& path, int line, const QStringList& fields)
        : m_path(path), m_line(line), m_fields(fields)
    {}
    // Must run before the accessors below, which index the list without a check of their own. It
    // also catches a stray '#', because that adds a field: a title line with one in its text has
    // 13 fields instead of 12.
    void expect(int count, const QString& what) const
    {
        if (m_fields.size() != count)
            fail(QStringLiteral("%1: ожидалось полей %2, в строке %3")
                     .arg(what)
                     .arg(count)
                     .arg(m_fields.size()));
    }
    QString text(int i) const { return m_fields.at(i); }
    // Texts other than title texts never hold a colon: the writer removes them, so a name
    // with one would be written back as another name (another form's, perhaps).
    QString name(int i) const
    {
        if (m_fields.at(i).contains(u':'))
            fail(QStringLiteral("поле %1 \"%2\" содержит двоеточие")
                     .arg(i + 1)
                     .arg(shown(m_fields.at(i))));
        return m_fields.at(i);
    }
    // Both bounds are inclusive. Blanks around the digits are refused by the comparison with the
    // trimmed field, whatever toInt makes of them.
    int integer(int i, int low, int high) const
    {
        bool ok = false;
        const QString& field = m_fields.at(i);
        const int value = field.toInt(&ok);
        if (!ok || field.trimmed() != field)
            fail(QStringLiteral("поле %1 \"%2\" не целое число").arg(i + 1).arg(shown(field)));
        if (value < low || value > high)
            fail(QStringLiteral("поле %1: число %2 вне допустимых пределов %3 ... %4")
                     .arg(i + 1)
                     .arg(value)
                     .arg(low)
                     .arg(high));
        return value;
    }
    // Accepts either decimal sign by turning ',' into '.' before parsing, so "18,5" and "18.5"
    // both give 18.5. A field with blanks around it skips the parsing, leaves ok false and is
    // refused. Messages quote the field as it stands in the file, not the converted copy. Sizes
    // from 0 to kMaxSize inclusive pass.
    double number(int i) const
    {
        bool ok = false;
        QString field = m_fields.at(i);
        field.replace(u',', u'.');
        const double value = field.trimmed() == field ? parseNumber(field, &ok) : 0;
        if (!ok || !std::isfinite(value))
            fail(QStringLiteral("поле %1 \"%2\" не число").arg(i + 1).arg(shown(m_fields.at(i))));
        if (value < 0 || value > kMaxSize)
            fail(QStringLiteral("поле %1: размер %2 вне допустимых пределов 0 ... %3")
                     .arg(i + 1)
                     .arg(shown(m_fields.at(i)))
                     .arg(kMaxSize));
        return value;
    }
    // The match is exact and case-sensitive, so "true" or "1" is refused. No return is needed at
    // the end, since fail never returns.
    bool boolean(int i) const
    {
        const QString& field = m_fields.at(i);
        if (field == QLatin1String("True"))
            return true;
        if (field == QLatin1String("False"))
            return false;
        fail(QStringLiteral("поле %1 \"%2\" не True и не False").arg(i + 1).arg(shown(field)));
    }
    // The attribute tells the compiler that control does not come back, which boolean relies on.
    // The objects built with no fields use this method alone.
    [[noreturn]] void fail(const QString& what) const
    {
        throw KdsError(QStringLiteral("Файл %1, строка %2: %3")
                           .arg(QDir::toNativeSeparators(m_path))
                           .arg(m_line)
                           .arg(what));
    }

    static QString shown(const QString& text) { return inputfile::shortened(text); }

private:
    // Row heights and column widths beyond this are no layout of a paper form.
    static constexpr int kMaxSize = 100000;

    QString m_path;
    int m_line;
    QStringList m_fields;
};

// A blank name is refused because importForm finds the form to update by its name; the second
// field may be empty. The third field must be exactly "Да" or "Нет", unlike the flags of tables
// and titles, which are True or False.
void parseFormLine(const LineFields& f, FormDef& form)
{
    f.expect(3, QStringLiteral("описание формы (имя#наименование#Да или Нет)"));
    form.name = f.name(0);
    form.decipher = f.name(1);
    if (form.name.trimmed().isEmpty())
        f.fail(QStringLiteral("не указано имя формы"));
    if (f.text(2) == QStringLiteral("Да"))
        form.net = true;
    else if (f.text(2) == QStringLiteral("Нет"))
        form.net = false;
    else
        f.fail(QStringLiteral("признак сети \"%1\" не \"Да\" и не \"Нет\"")
                   .arg(LineFields::shown(f.text(2))));
}

// The order of the reads matters: the column and row counts are read first because they bound the
// fixed ones. With "(1000)#A#5#10#2#1#False#0" the fixed columns may be 0 to 5 and the fixed rows
// 0 to 10, so a 6 in the fifth field would be refused. The last field may be any int, negative
// ones included.
TableDef parseTableLine(const LineFields& f)
{
    f.expect(8, QStringLiteral("описание таблицы"));
    TableDef t;
    t.number = f.name(0);
    t.name = f.name(1);
    t.colCount = f.integer(2, 0, kMaxTableColumns);
    t.rowCount = f.integer(3, 0, kMaxTableRows);
    t.fixCols = f.integer(4, 0, t.colCount);
    t.fixRows = f.integer(5, 0, t.rowCount);
    t.floatType = f.boolean(6);
    t.scan = f.integer(7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return t;
}

// Rebuilds a title in its stored form, undoing what titleText in the writer did to the text. Only
// the text may hold a colon here; the font name and the characters field are checked for one
// first.
TitleDef parseTitleLine(const LineFields& f)
{
    f.expect(12, QStringLiteral("описание заголовка"));
    // Called for the colon check alone, so the results are dropped; the same fields are taken with
    // text() when the TitleDef is built.
    f.name(6);
    f.name(10);
    if (f.text(10).size() > 4)
        f.fail(QStringLiteral("поле 11 \"%1\" длиннее четырех знаков")
                   .arg(LineFields::shown(f.text(10))));
    // The writer writes an empty text as one blank.
    QString text = f.text(11) == QLatin1String(" ") ? QString() : f.text(11);
    // A colon typed into the file becomes the character with code 3, the form in which titles are
    // stored. Codes 2 and 1 stand for CR and LF, which could not appear in a line-based file. The
    // replacements touch different characters, so none disturbs the result of another.
    text.replace(u':', QChar(3));
    text.replace(QChar(2), u'\r');
    text.replace(QChar(1), u'\n');
    const int maxColumn = kMaxTableColumns + 1, maxRow = kMaxTableRows + 1;
    // The values are positional and must follow the member order of TitleDef: column and row, the
    // four union bounds, font, size, bold, italic, characters, text. Braced initialisers are
    // evaluated left to right, so of several bad numbers the leftmost is the one reported.
    return TitleDef{f.integer(0, 0, maxColumn),
                    f.integer(1, 0, maxRow),
                    f.integer(2, 0, maxColumn),
                    f.integer(3, 0, maxRow),
                    f.integer(4, 0, maxColumn),
                    f.integer(5, 0, maxRow),
                    f.text(6),
                    f.integer(7, 0, 1000),
                    f.boolean(8),
                    f.boolean(9),
                    f.text(10),
                    text};
}

QStringList fieldsAfter(const QString& line, const QString& tag)
{
    return line.mid(tag.size()).split(u'#');
}

// The parts of a table block, in the order they must come.
enum class Part { Rows, Columns, Titles };

} // namespace

// Two nested loops share one index: the outer one takes a table line, the inner one the part lines
// below it. The result holds the tables in file order, and a form with no tables is accepted.
FormDef parseForm(const QString& path, UserPrompt*)
{
    const QStringList lines = textfile::readCp1251Lines(path);
    if (lines.isEmpty() || !lines.first().contains(u'#'))
        LineFields(path, 1, {}).fail(QStringLiteral("нет описания формы (имя#наименование#сеть)"));
    FormDef form;
    parseFormLine(LineFields(path, 1, lines.first().split(u'#')), form);

    // The whole file is checked before anything is stored: a line out of its place refuses
    // the file, since skipping it would delete the rows, columns or titles it belongs to.
    QSet<QString> numbers;
    // No increment here: the inner loop leaves i on the next line that starts with '(' or past the
    // end, and a further step would skip that table line.
    for (qsizetype i = 1; i < lines.size();) {
        const QString& line = lines.at(i);
        const LineFields here(path, int(i + 1), {});
        if (line.isEmpty())
            here.fail(QStringLiteral("пустая строка"));
        if (!line.startsWith(u'('))
            here.fail(QStringLiteral("Нарушена структура описания формы - ожидалось описание "
                                     "таблицы: \"%1\"")
                          .arg(LineFields::shown(line)));
        TableDef table = parseTableLine(LineFields(path, int(i + 1), line.split(u'#')));
        // A number names a table within its form, and storeTable finds the table by it. A second
        // block with the same number would overwrite what the first one had just stored.
        if (numbers.contains(table.number))
            here.fail(QStringLiteral("таблица %1 описана второй раз").arg(table.number));
        numbers.insert(table.number);
        table.line = int(i + 1);
        // Moves forward only, from rows to columns to titles. A kind may be absent, so titles can
        // follow rows directly, but a row line after a column line is refused.
        Part part = Part::Rows;
        for (++i; i < lines.size() && !lines.at(i).startsWith(u'('); ++i) {
            const QString& l = lines.at(i);
            const LineFields f(path, int(i + 1), {});
            if (l.startsWith(kRowTag)) {
                if (part != Part::Rows)
                    f.fail(QStringLiteral("описание строки после описания граф или заголовков"));
                const LineFields rf(path, int(i + 1), fieldsAfter(l, kRowTag));
                rf.expect(2, QStringLiteral("описание строки"));
                table.rows << RowDef{rf.integer(0, 0, kMaxTableRows + 1), rf.number(1)};
            } else if (l.startsWith(kColumnTag)) {
                if (part == Part::Titles)
                    f.fail(QStringLiteral("описание графы после описания заголовков"));
                part = Part::Columns;
                const LineFields cf(path, int(i + 1), fieldsAfter(l, kColumnTag));
                cf.expect(2, QStringLiteral("описание графы"));
                table.columns << ColumnDef{cf.integer(0, 0, kMaxTableColumns + 1), cf.number(1)};
            } else if (l.startsWith(kTitleTag)) {
                part = Part::Titles;
                table.titles << parseTitleLine(
                    LineFields(path, int(i + 1), fieldsAfter(l, kTitleTag)));
            } else {
                f.fail(l.isEmpty() ? QStringLiteral("пустая строка")
                                   : QStringLiteral("строка не является описанием строки, графы, "
                                                    "заголовка или таблицы: \"%1\"")
                                         .arg(LineFields::shown(l)));
            }
            // Reached only for an accepted line. Because the kinds come in a fixed order, this
            // list matches the rows, then the columns, then the titles one for one, and
            // storeTableParts can walk it with a single index.
            table.partLines << int(i + 1);
        }
        form.tables << table;
    }
    return form;
}

namespace {

// Runs the import's statements, each traced to the debug log, and turns the database's refusal
// into the message that names the file's line.
class TracedDb {
public:
    // A copy of a QSqlDatabase refers to the same connection, so the statements run inside the
    // transaction that importForm opens on it.
    explicit TracedDb(const QSqlDatabase& db) : m_db(db) {}
    void setLine(int line) { m_line = line; }
    QSqlQuery exec(const QString& statement, const QVariantList& values = {})
    {
        return traced(statement, [&] { return sql::exec(m_db, statement, values); });
    }
    // An insert of a row whose COUNTER key the caller needs.
    int insert(const QString& statement, const QVariantList& values, const QString& key)
    {
        return traced(statement, [&] {
            return static_cast<int>(sql::insertReturningKey(m_db, statement, values, key));
        });
    }

private:
    // Returns whatever the work returns, a query for exec and a key for insert. A KdsError is
    // thrown again as a new KdsError carrying the line and the statement, so it still leaves
    // importForm's transaction block before commit is reached.
    template <typename Work>
    auto traced(const QString& statement, const Work& work) -> decltype(work())
    {
        qCDebug(lcFormImport).noquote()
            << QStringLiteral("Импорт: Строка %1, SQL: %2").arg(m_line).arg(statement);
        try {
            return work();
        } catch (const KdsError& e) {
            throw KdsError(QStringLiteral("Ошибка на строке %1\r\nSQL: %2\r\nОшибка: %3")
                               .arg(m_line)
                               .arg(statement, e.message()));
        }
    }

    QSqlDatabase m_db;
    // Starts at 1, the form line, so the statements on the form itself are reported there until
    // storeTable sets a table's line.
    int m_line = 1;
};

// Only inserts: storeTable has already removed the old parts of an existing table. The three loops
// must keep the order rows, columns, titles, or the line numbers taken from partLines would belong
// to other parts.
void storeTableParts(TracedDb& db, int ident, const TableDef& t)
{
    // Each statement is traced and reported with the number of the file line it stores.
    qsizetype part = 0;
    auto lineOfNextPart = [&] {
        // With fewer line numbers than parts, the last number set stays in use rather than the
        // list being read past its end.
        if (part < t.partLines.size())
            db.setLine(t.partLines.at(part++));
    };
    for (const RowDef& r : t.rows) {
        lineOfNextPart();
        db.exec("INSERT INTO rows (\"table\", \"row\", height) VALUES (?, ?, ?)",
                {ident, r.row, r.height});
    }
    for (const ColumnDef& c : t.columns) {
        lineOfNextPart();
        db.exec("INSERT INTO columns (\"table\", \"column\", width) VALUES (?, ?, ?)",
                {ident, c.column, c.width});
    }
    for (const TitleDef& h : t.titles) {
        lineOfNextPart();
        db.exec("INSERT INTO titles (\"table\", \"column\", \"row\", union_sc, union_sr, union_ec, "
                "union_er, fontname, fontsize, fontbold, fontitalic, tchars, txt) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {ident, h.column, h.row, h.unionSc, h.unionSr, h.unionEc, h.unionEr, h.fontName,
                 h.fontSize, h.bold ? 1 : 0, h.italic ? 1 : 0, h.tchars, h.text});
    }
}

// Updates the table if its number is in the map and inserts it otherwise. If the map holds
// "(1000)" with ident 7, a block for "(1000)" rewrites table 7 and one for "(2000)" gets a new
// ident, which is added to the map. The ident of a known table is kept because data outside the
// definition hangs on it.
int storeTable(TracedDb& db, int formId, const TableDef& t, QHash<QString, int>& tables)
{
    db.setLine(t.line);
    // Shared by both statements, so its order must match the column lists of the INSERT, after
    // form and number, and of the UPDATE, before the ident.
    const QVariantList fields{t.name,    t.colCount,          t.rowCount, t.fixCols,
                              t.fixRows, t.floatType ? 1 : 0, t.scan};
    int ident = tables.value(t.number, -1);
    if (ident < 0) {
        QVariantList values{formId, t.number};
        values << fields;
        ident = db.insert("INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                          "fixrows, floattype, scan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          values, QStringLiteral("ident"));
        tables.insert(t.number, ident);
    } else {
        QVariantList values = fields;
        values << ident;
        db.exec("UPDATE tables SET name = ?, colcount = ?, rowcount = ?, fixcols = ?, "
                "fixrows = ?, floattype = ?, scan = ? WHERE ident = ?",
                values);
        // Columns, rows and titles are replaced as a whole, not merged, so parts the file does not
        // list disappear. The deletions must come before storeTableParts, which would otherwise
        // have its new rows removed.
        db.exec("DELETE FROM columns WHERE \"table\" = ?", {ident});
        db.exec("DELETE FROM rows WHERE \"table\" = ?", {ident});
        db.exec("DELETE FROM titles WHERE \"table\" = ?", {ident});
    }
    storeTableParts(db, ident, t);
    return ident;
}

} // namespace

QString incompleteTablesText(const QString& path, const QStringList& tables)
{
    QString text = QStringLiteral("В файле %1 описаны не все строки и графы таблиц:\r\n")
                       .arg(QDir::toNativeSeparators(path));
    for (const QString& t : tables)
        text += QStringLiteral("  - ") + t + QStringLiteral("\r\n");
    return text
           + QStringLiteral("\r\nФайл, по-видимому, обрезан: при импорте таблицы потеряют "
                            "недостающие строки, графы и заголовки.");
}

namespace {

QString missingQuestion(const QStringList& numbers)
{
    QString text = QStringLiteral("Следующие таблицы отсутствуют в импорте:\r\n");
    for (const QString& n : numbers)
        text += QStringLiteral("  - ") + n + QStringLiteral("\r\n");
    return text
           + QStringLiteral("\r\nУдалить эти таблицы сейчас? (Вы можете удалить их позже "
                            "вручную)");
}

} // namespace

// Only a shortage counts: a table that declares 12 rows and lists 9 is reported, one that lists 13
// is not. Missing titles cannot be noticed, since the table line declares no count for them.
QStringList incompleteTables(const FormDef& form)
{
    QStringList tables;
    for (const TableDef& t : form.tables)
        if (t.rows.size() < t.rowCount || t.columns.size() < t.colCount)
            tables << QStringLiteral("таблица %1: строк %2 из %3, граф %4 из %5")
                          .arg(t.number)
                          .arg(t.rows.size())
                          .arg(t.rowCount)
                          .arg(t.columns.size())
                          .arg(t.colCount);
    return tables;
}

// Parsing and the question about incomplete tables come before any write, so a refused file or a
// No leaves the database as it was. The tables missing from the file are handled after the commit,
// and the import stands whatever the user answers about them.
ImportResult importForm(const QSqlDatabase& main, const QSqlDatabase& data, const QString& path,
                        UserPrompt& prompt, IncompleteTables incomplete)
{
    ImportResult result;
    result.form = parseForm(path, &prompt);
    const FormDef& form = result.form;
    if (const QStringList tables = incompleteTables(form); !tables.isEmpty()) {
        // The question is put only in Ask mode; with Import the first operand is false and the
        // prompt is not called. On No the result has cancelled set and formId still 0.
        if (incomplete == IncompleteTables::Ask
            && !prompt.questionDefaultNo(incompleteTablesText(path, tables)
                                         + QStringLiteral("\r\n\r\nИмпортировать форму?"))) {
            result.cancelled = true;
            return result;
        }
    }

    QHash<QString, int> existing; // number -> ident of the form's tables before the import
    {
        // The inner block ends the transaction's scope before the user is asked about missing
        // tables, so it is not held open while a dialog waits.
        Transaction tx(main);
        TracedDb db(main);
        // Both sides are upper-cased in SQL, so a name differing only in case finds the existing
        // form. If several match, the one with the lowest id is updated, and the UPDATE below then
        // gives it the file's spelling.
        QSqlQuery found = db.exec(
            QStringLiteral("SELECT id FROM forms WHERE ")
                + dialect::upper(main, QStringLiteral("formname")) + QStringLiteral(" = ")
                + dialect::upper(main, QStringLiteral("?")) + QStringLiteral(" ORDER BY id"),
            {form.name});
        if (sql::next(found)) {
            result.formId = found.value(0).toInt();
            QSqlQuery t = db.exec("SELECT tablen, ident FROM tables WHERE form = ? ORDER BY ident",
                                  {result.formId});
            // Rows come in ident order and the first for a number is kept, so of two tables with
            // the same number the one with the lower ident is updated.
            while (sql::next(t))
                if (!existing.contains(t.value(0).toString()))
                    existing.insert(t.value(0).toString(), t.value(1).toInt());
            db.exec("UPDATE forms SET formname = ?, decipher = ?, net = ? WHERE id = ?",
                    {form.name, form.decipher, form.net ? 1 : 0, result.formId});
        } else {
            result.created = true;
            result.formId =
                db.insert("INSERT INTO forms (formname, decipher, ind, net) VALUES (?, ?, 999, ?)",
                          {form.name, form.decipher, form.net ? 1 : 0}, QStringLiteral("id"));
        }
        // storeTable adds new tables to this copy, while existing stays as it was before the
        // import for the comparison below.
        QHash<QString, int> tables = existing;
        for (const TableDef& t : form.tables)
            storeTable(db, result.formId, t, tables);
        tx.commit();
    }

    // Empty for a newly created form, since existing was not filled, so no question follows.
    QList<int> missingIdents;
    for (auto it = existing.constBegin(); it != existing.constEnd(); ++it) {
        const bool present = std::any_of(form.tables.begin(), form.tables.end(),
                                         [&](const TableDef& t) { return t.number == it.key(); });
        if (!present) {
            result.missingTables << it.key();
            missingIdents << it.value();
        }
    }
    // The hash yields numbers in no fixed order, so they are sorted for the question. From here on
    // the positions no longer match missingIdents, which is used only as a set of idents to
    // delete.
    result.missingTables.sort();
    if (!result.missingTables.isEmpty() && prompt.question(missingQuestion(result.missingTables))) {
        for (const int ident : missingIdents)
            deleteTable(main, data, ident);
        result.missingDeleted = true;
    }
    result.message = QStringLiteral("Готово");
    return result;
}

void deleteTable(const QSqlDatabase& main, const QSqlDatabase& data, int ident)
{
    structure::deleteTableCascade(main, data, ident);
}

} // namespace kds::formdef
