/*
 * Loads controls from a text file into int_control. Lines pass through three stages:
 * readControlFile splits them all, the checks in loadControls sort them into accepted and
 * rejected, and the accepted ones are inserted in one transaction. A line that cannot be split
 * throws before the transaction opens, whereas a control that fails a check or is refused by the
 * database only goes to the rejects. The expressions and form names are put in upper case on the
 * way in.
 */
#include "controls/controlfile.h"

#include "common/inputfile.h"
#include "common/kdserror.h"
#include "common/textfile.h"
#include "controls/expressioncheck.h"
#include "controls/structuredirectory.h"
#include "engine/formulaparser.h"
#include "storage/sql.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

namespace kds::controls {

// Cuts at the first six separators and takes the rest as the seventh field, so a separator inside
// the comment stays part of it. Seven empty fields make a line of 20 characters: start moves from
// 1 by 3 each time to 19, and the last field has length 0.
std::optional<ControlLine> splitControlLine(const QString& text, QString* why)
{
    const QString sep = QStringLiteral("\",\"");
    QStringList fields;
    // Skips the opening quote, which is verified only after the loop.
    qsizetype start = 1;
    for (int i = 0; i < 6; ++i) {
        const qsizetype at = text.indexOf(sep, start);
        if (at < 0) {
            if (why)
                *why = QStringLiteral("в строке %1 полей из семи").arg(i + 1);
            return std::nullopt;
        }
        fields << text.mid(start, at - start);
        start = at + sep.size();
    }
    // The size test catches a line that ends right after the sixth separator. Its last quote
    // belongs to that separator and must not also count as the closing quote of the seventh field.
    if (!text.startsWith(u'"') || !text.endsWith(u'"') || text.size() - 1 < start) {
        if (why)
            *why = QStringLiteral("строка не оканчивается кавычкой");
        return std::nullopt;
    }
    fields << text.mid(start, text.size() - 1 - start);
    return ControlLine{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]};
}

namespace {

struct CheckedLine {
    int number = 0;
    // The line as read, kept for the rejects and the error messages.
    QString text;
    ControlLine fields;
};

// Every line that starts with a quote must split; the others (message lines of a rejects
// file, empty lines) are not controls.
QList<CheckedLine> readControlFile(const QString& path)
{
    // The index runs over skipped lines too, so the number in the message is the line's place in
    // the file.
    const QStringList lines = textfile::readCp1251Lines(path);
    QList<CheckedLine> controls;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& text = lines.at(i);
        if (!text.startsWith(u'"'))
            continue;
        QString why;
        const std::optional<ControlLine> fields = splitControlLine(text, &why);
        if (!fields)
            throw KdsError(QStringLiteral("Файл %1, строка %2: %3\n%4")
                               .arg(QDir::toNativeSeparators(path))
                               .arg(i + 1)
                               .arg(why, text));
        controls << CheckedLine{static_cast<int>(i + 1), text, *fields};
    }
    return controls;
}

// The relations the control engine knows; a control with any other would never fire.
std::optional<QString> relationCheck(const QString& relation)
{
    static const QStringList known{QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                   QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
    if (known.contains(relation.trimmed()))
        return std::nullopt;
    return QStringLiteral("Недопустимое отношение \"%1\" (допустимы =, <>, <, >, <=, >=)")
        .arg(inputfile::shortened(relation, 20));
}

} // namespace

ControlLoadResult loadControls(const QSqlDatabase& main, const QString& path, LoadMode mode)
{
    const StructureDirectory structure = StructureDirectory::build(main);
    const QList<CheckedLine> lines = readControlFile(path);
    ControlLoadResult result;

    // These pointers refer to elements of lines, which is const and outlives them.
    QList<const CheckedLine*> accepted;
    for (const CheckedLine& line : lines) {
        const ControlLine& f = line.fields;
        // The checks run in order and stop at the first failure, so a rejected control carries one
        // reason.
        std::optional<QString> failure = relationCheck(f.relation);
        if (!failure)
            failure = loadCheck(f.left, f.form, f.table, f.cycle, structure);
        if (!failure)
            failure = loadCheck(f.right, f.form, f.table, f.cycle, structure);
        // The expression check finds a form name inside the field ("\"Ф101" holds "Ф101"); the
        // control is stored under the form the field names exactly, so that one must exist.
        if (!failure && !f.form.isEmpty() && structure.formId(FormulaParser::upper(f.form)) < 0)
            failure = QStringLiteral("Несуществующая форма ") + inputfile::shortened(f.form, 40);
        if (failure) {
            // The line is kept unchanged and still starts with its quote, so readControlFile can
            // take it from the rejects file again.
            result.rejects << *failure << line.text;
            continue;
        }
        accepted << &line;
    }

    {
        Transaction tx(main);
        // Deleting in the same transaction as the inserts keeps the old controls until the commit.
        // It happens even when no line was accepted.
        if (mode == LoadMode::Replace)
            sql::exec(main, "DELETE FROM int_control");
        QSqlQuery insert =
            sql::prepare(main, "INSERT INTO int_control (formid, tble, lft, rght, "
                               "reltion, cycl, commnt) VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const CheckedLine* line : accepted) {
            const ControlLine& f = line->fields;
            const QString form = FormulaParser::upper(f.form);
            // An empty form means an inter-form control and is stored as 0. Any other name was
            // found in the structure by the checks above.
            const int formId = form.isEmpty() ? 0 : structure.formId(form);
            // A row the database refuses is reported and set aside; the others still go in
            // (its savepoint keeps a server's transaction usable).
            try {
                // Declared inside the try, so it is already destroyed when the handler runs and
                // the next row starts afresh.
                Transaction row(main);
                sql::run(insert, {formId, f.table.isEmpty() ? QVariant() : QVariant(f.table),
                                  FormulaParser::upper(f.left), FormulaParser::upper(f.right),
                                  f.relation, FormulaParser::upper(f.cycle), f.comment});
                row.commit();
            } catch (const KdsError& e) {
                result.messages << QStringLiteral("Ошибка при загрузке строки:\nЗагружаемая "
                                                  "строка: %1\nОшибка: %2")
                                       .arg(line->text, e.message());
                // The prefix keeps this line from starting with a quote, so unlike the rejects
                // above it is not read as a control again.
                result.rejects << QStringLiteral("Ошибка: ") + e.message()
                               << QStringLiteral("Загружаемая строка: ") + line->text << QString();
                continue;
            }
            ++result.inserted;
        }
        tx.commit();
    }

    result.messages << QStringLiteral("Загрузка контролей закончена!");
    if (!result.rejects.isEmpty()) {
        result.rejectsFile = QFileInfo(path).absoluteDir().filePath(kRejectsFileName);
        textfile::writeLines(result.rejectsFile, result.rejects);
        result.messages << QStringLiteral(
            "Обнаружены контроли, не согласующиеся с Вашей "
            "структурой форм!\nСм. файл \"Несогласованные контроли\"");
    }
    return result;
}

} // namespace kds::controls
