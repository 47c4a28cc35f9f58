#include "structure/formdefinitionfile.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "common/textutil.h"
#include "common/userprompt.h"
#include "storage/sql.h"
#include "structure/formseditor.h"

#include <QDir>
#include <QHash>
#include <QLoggingCategory>
#include <QSqlQuery>

// Off unless asked for (QT_LOGGING_RULES="kds.structure.import.debug=true").
Q_LOGGING_CATEGORY(lcFormImport, "kds.structure.import", QtInfoMsg)

namespace kds::formdef {

namespace {

const QString kRowTag = QStringLiteral("стр");
const QString kColumnTag = QStringLiteral("гр");
const QString kTitleTag = QStringLiteral("заг");

// The fields of one line, read with the line's number at hand for messages.
class LineFields {
public:
    LineFields(const QString& path, int line, const QStringList& fields)
        : m_path(path), m_line(line), m_fields(fields)
    {}
    void expect(int count, const QString& what) const
    {
        if (m_fields.size() != count)
            fail(QStringLiteral("%1: ожидалось полей %2, в строке %3")
                     .arg(what)
                     .arg(count)
                     .arg(m_fields.size()));
    }
    QString text(int i) const { return m_fields.at(i); }
    int integer(int i) const
    {
        bool ok = false;
        const QString field = m_fields.at(i).trimmed();
        const int value = field.isEmpty() ? 0 : field.toInt(&ok);
        if (!ok && !field.isEmpty())
            fail(QStringLiteral("поле %1 \"%2\" не целое число").arg(i + 1).arg(m_fields.at(i)));
        return value;
    }
    double number(int i) const
    {
        bool ok = false;
        QString field = m_fields.at(i).trimmed();
        field.replace(u',', u'.');
        const double value = parseNumber(field, &ok);
        if (!ok)
            fail(QStringLiteral("поле %1 \"%2\" не число").arg(i + 1).arg(m_fields.at(i)));
        return value;
    }
    bool boolean(int i) const
    {
        const QString field = m_fields.at(i).trimmed();
        if (field.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || field == "-1"
            || field == "1")
            return true;
        if (field.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || field == "0")
            return false;
        fail(QStringLiteral("поле %1 \"%2\" не True и не False").arg(i + 1).arg(field));
    }
    [[noreturn]] void fail(const QString& what) const
    {
        throw KdsError(QStringLiteral("Файл %1, строка %2: %3")
                           .arg(QDir::toNativeSeparators(m_path))
                           .arg(m_line)
                           .arg(what));
    }

private:
    QString m_path;
    int m_line;
    QStringList m_fields;
};

TableDef parseTableLine(const LineFields& f)
{
    f.expect(8, QStringLiteral("описание таблицы"));
    TableDef t;
    t.number = f.text(0);
    t.name = f.text(1);
    t.colCount = f.integer(2);
    t.rowCount = f.integer(3);
    t.fixCols = f.integer(4);
    t.fixRows = f.integer(5);
    t.floatType = f.boolean(6);
    t.scan = f.integer(7);
    return t;
}

TitleDef parseTitleLine(const LineFields& f)
{
    f.expect(12, QStringLiteral("описание заголовка"));
    QString text = f.text(11);
    text.replace(u':', QChar(3));
    text.replace(QChar(2), u'\r');
    text.replace(QChar(1), u'\n');
    return TitleDef{f.integer(0), f.integer(1), f.integer(2), f.integer(3),
                    f.integer(4), f.integer(5), f.text(6),    f.integer(7),
                    f.boolean(8), f.boolean(9), f.text(10),   text};
}

QStringList fieldsAfter(const QString& line, const QString& tag)
{
    return line.mid(tag.size()).split(u'#');
}

} // namespace

FormDef parseForm(const QString& path, UserPrompt* prompt)
{
    const QStringList lines = textfile::readLines(path);
    if (lines.isEmpty() || !lines.first().contains(u'#'))
        LineFields(path, 1, {}).fail(QStringLiteral("нет описания формы (имя#наименование#сеть)"));
    const QString& first = lines.first();
    const qsizetype a = first.indexOf(u'#');
    const qsizetype b = first.indexOf(u'#', a + 1);
    FormDef form;
    form.name = first.left(a);
    form.decipher = b < 0 ? first.mid(a + 1) : first.mid(a + 1, b - a - 1);
    form.net = b < 0 || first.mid(b + 1) != QStringLiteral("Нет");

    qsizetype i = 1;
    while (i < lines.size()) {
        const QString& line = lines.at(i);
        if (!line.startsWith(u'(')) {
            if (prompt)
                prompt->message(QStringLiteral("Нарушена структура описания формы - ожидалось "
                                               "описание таблицы\nСтрока %1: %2")
                                    .arg(i + 1)
                                    .arg(line));
            while (i < lines.size() && !lines.at(i).startsWith(u'('))
                ++i;
            continue;
        }
        TableDef table = parseTableLine(LineFields(path, int(i + 1), line.split(u'#')));
        table.line = int(i + 1);
        ++i;
        // Rows, then columns, then titles; a line of another kind starts the next table.
        int phase = 0;
        for (; i < lines.size(); ++i) {
            const QString& l = lines.at(i);
            if (phase <= 0 && l.startsWith(kRowTag)) {
                const LineFields rf(path, int(i + 1), fieldsAfter(l, kRowTag));
                rf.expect(2, QStringLiteral("описание строки"));
                table.rows << RowDef{rf.integer(0), rf.number(1)};
            } else if (phase <= 1 && l.startsWith(kColumnTag)) {
                phase = 1;
                const LineFields cf(path, int(i + 1), fieldsAfter(l, kColumnTag));
                cf.expect(2, QStringLiteral("описание графы"));
                table.columns << ColumnDef{cf.integer(0), cf.number(1)};
            } else if (l.startsWith(kTitleTag)) {
                phase = 2;
                table.titles << parseTitleLine(
                    LineFields(path, int(i + 1), fieldsAfter(l, kTitleTag)));
            } else {
                break;
            }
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
    explicit TracedDb(const QSqlDatabase& db) : m_db(db) {}
    void setLine(int line) { m_line = line; }
    QSqlQuery exec(const QString& statement, const QVariantList& values = {})
    {
        qCDebug(lcFormImport).noquote()
            << QStringLiteral("Импорт: Строка %1, SQL: %2").arg(m_line).arg(statement);
        try {
            return sql::exec(m_db, statement, values);
        } catch (const KdsError& e) {
            throw KdsError(QStringLiteral("Ошибка на строке %1\r\nSQL: %2\r\nОшибка: %3")
                               .arg(m_line)
                               .arg(statement, e.message()));
        }
    }

private:
    QSqlDatabase m_db;
    int m_line = 1;
};

void storeTableParts(TracedDb& db, int ident, const TableDef& t)
{
    // Each statement is traced and reported with the number of the file line it stores.
    qsizetype part = 0;
    auto lineOfNextPart = [&] {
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

int storeTable(TracedDb& db, int formId, const TableDef& t, QHash<QString, int>& tables)
{
    db.setLine(t.line);
    const QVariantList fields{t.name,    t.colCount,          t.rowCount, t.fixCols,
                              t.fixRows, t.floatType ? 1 : 0, t.scan};
    int ident = tables.value(t.number, -1);
    if (ident < 0) {
        QVariantList values{formId, t.number};
        values << fields;
        ident = static_cast<int>(sql::lastId(
            db.exec("INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                    "fixrows, floattype, scan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    values)));
        tables.insert(t.number, ident);
    } else {
        QVariantList values = fields;
        values << ident;
        db.exec("UPDATE tables SET name = ?, colcount = ?, rowcount = ?, fixcols = ?, "
                "fixrows = ?, floattype = ?, scan = ? WHERE ident = ?",
                values);
        db.exec("DELETE FROM columns WHERE \"table\" = ?", {ident});
        db.exec("DELETE FROM rows WHERE \"table\" = ?", {ident});
        db.exec("DELETE FROM titles WHERE \"table\" = ?", {ident});
    }
    storeTableParts(db, ident, t);
    return ident;
}

QString missingQuestion(const QStringList& numbers)
{
    QString text = QStringLiteral("Следующие таблицы отсутствуют в импорте:\r\n");
    for (const QString& n : numbers)
        text += QStringLiteral("  - ") + n + QStringLiteral("\r\n");
    return text
           + QStringLiteral("\r\nУдалить эти таблицы сейчас? (Вы можете удалить их позже "
                            "вруччную)");
}

} // namespace

ImportResult importForm(const QSqlDatabase& main, const QSqlDatabase& data, const QString& path,
                        UserPrompt& prompt)
{
    ImportResult result;
    result.form = parseForm(path, &prompt);
    const FormDef& form = result.form;

    QHash<QString, int> existing; // number -> ident of the form's tables before the import
    {
        Transaction tx(main);
        TracedDb db(main);
        QSqlQuery found = db.exec("SELECT id FROM forms WHERE upper(formname) = upper(?) "
                                  "ORDER BY id",
                                  {form.name});
        if (found.next()) {
            result.formId = found.value(0).toInt();
            QSqlQuery t = db.exec("SELECT tablen, ident FROM tables WHERE form = ? ORDER BY ident",
                                  {result.formId});
            while (t.next())
                if (!existing.contains(t.value(0).toString()))
                    existing.insert(t.value(0).toString(), t.value(1).toInt());
            db.exec("UPDATE forms SET formname = ?, decipher = ?, net = ? WHERE id = ?",
                    {form.name, form.decipher, form.net ? 1 : 0, result.formId});
        } else {
            result.created = true;
            result.formId = static_cast<int>(sql::lastId(
                db.exec("INSERT INTO forms (formname, decipher, ind, net) VALUES (?, ?, 999, ?)",
                        {form.name, form.decipher, form.net ? 1 : 0})));
        }
        QHash<QString, int> tables = existing;
        for (const TableDef& t : form.tables)
            storeTable(db, result.formId, t, tables);
        tx.commit();
    }

    QList<int> missingIdents;
    for (auto it = existing.constBegin(); it != existing.constEnd(); ++it) {
        const bool present = std::any_of(form.tables.begin(), form.tables.end(),
                                         [&](const TableDef& t) { return t.number == it.key(); });
        if (!present) {
            result.missingTables << it.key();
            missingIdents << it.value();
        }
    }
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
