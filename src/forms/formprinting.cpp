/*
 * Fills Word copies of a form with stored figures, following a mapping file that ties ranges of
 * the form's tables to cells of a template. For real prints each mapping line is parsed, matched
 * to a catalogue table and checked against the document before fillBlock queries the figures and
 * writes them. roughPrint skips bad lines, debugPrint writes position marks instead of figures,
 * and printForReport refuses any bad line, adds a checksum protocol and protects the result. The
 * report copy is made once: while its file exists, a further call only compares checksums. Unit,
 * year and figures table come from the program state.
 */
#include "forms/formprinting.h"

#include "common/inifile.h"
#include "common/kdserror.h"
#include "common/safefilename.h"
#include "common/textutil.h"
#include "common/userprompt.h"
#include "engine/figurechecksum.h"
#include "office/docxdocument.h"
#include "office/officeconverter.h"
#include "office/officesettings.h"
#include "shell/programstate.h"
#include "storage/programhome.h"
#include "storage/sql.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace kds {

namespace {

constexpr int kPasswordLength = 11;
const QString kPasswordKey = QStringLiteral("ПарольЗащиты");

// Accepts exactly kPasswordLength letters of the basic Latin alphabet; digits, spaces and Cyrillic
// letters fail.
bool isPassword(const QString& text)
{
    if (text.size() != kPasswordLength)
        return false;
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

} // namespace

// Returns the .docx template, first rebuilding it from the .doc of the same stem when that one is
// newer or stands alone. An edited .docx is thus kept until the .doc gets a later time stamp.
// Throws when there is no .docx in the end.
QString printTemplatePath(const QString& formsDir, const QString& formName)
{
    const QDir dir(formsDir);
    const QString stem = safeFileName(formName);
    const QString docx = dir.filePath(stem + QStringLiteral(".docx"));
    const QString doc = dir.filePath(stem + QStringLiteral(".doc"));
    const QFileInfo legacy(doc);
    const QFileInfo converted(docx);
    if (legacy.isFile()
        && (!converted.exists() || legacy.lastModified() > converted.lastModified())) {
        // Converted beside the template through a folder of its own, so a failed conversion
        // never leaves half a document in place of the last good copy.
        QTemporaryDir temp;
        const QString made = OfficeConverter().convert(doc, QStringLiteral("docx"), temp.path());
        // QFile::copy does not overwrite, so a .new file left from an earlier attempt has to go
        // first. The copy must be taken while temp is in scope, because its folder is deleted
        // along with it.
        QFile::remove(docx + QStringLiteral(".new"));
        if (!QFile::copy(made, docx + QStringLiteral(".new")))
            throw KdsError(QStringLiteral("Не удалось записать %1").arg(docx));
        // The old template is removed only once the new one lies complete beside it. The removal
        // is needed because QFile::rename refuses an existing target.
        QFile::remove(docx);
        if (!QFile::rename(docx + QStringLiteral(".new"), docx))
            throw KdsError(QStringLiteral("Не удалось записать %1").arg(docx));
    }
    if (!QFileInfo(docx).isFile())
        throw KdsError(QStringLiteral("Не найден шаблон печати формы: ") + docx);
    return docx;
}

QString printFinishedMessage(const QString& document)
{
    return QStringLiteral("Печать формы завершена. Документ записан: ")
           + QDir::toNativeSeparators(document);
}

QString debugPrintFinishedMessage(const QString& document)
{
    return QStringLiteral("Отладочная печать формы завершена. Документ записан: ")
           + QDir::toNativeSeparators(document);
}

QString mappingFilePath(const QString& formsDir, const QString& formName)
{
    return QDir(formsDir).filePath(safeFileName(formName) + QStringLiteral(".txt"));
}

// A password already in the settings is returned as it stands, apart from trimming, without a
// check of its form. Otherwise one is generated and saved before it is returned, so later copies
// get the same one.
QString reportProtectionPassword(const ProgramHome& home)
{
    IniFile ini = IniFile::load(home.settingsFile());
    QString password = ini.value(OfficeSettings::kSection, kPasswordKey).trimmed();
    if (!password.isEmpty())
        return password;
    QRandomGenerator* random = QRandomGenerator::system();
    // The password is empty on entry, so the loop body runs at least once.
    while (!isPassword(password)) {
        password.clear();
        for (int i = 0; i < kPasswordLength; ++i) {
            // The numbers 0 to 25 give a to z and 26 to 51 give A to Z: 0 is "a", 26 is "A" and 51
            // is "Z".
            const int n = int(random->bounded(52));
            password += QChar(n < 26 ? u'a' + n : u'A' + (n - 26));
        }
    }
    ini.setValue(OfficeSettings::kSection, kPasswordKey, password);
    ini.save();
    return password;
}

// The figures table decides what the unit number means: with "repdata" it is an id in reports,
// otherwise an id in administration.
QString currentUnitName(const ProgramState& state)
{
    const bool reports = state.figuresTable() == QLatin1String("repdata");
    const QVariant name =
        sql::scalar(state.mainDb(),
                    reports ? QStringLiteral("SELECT report FROM reports WHERE id = ?")
                            : QStringLiteral("SELECT unit FROM administration WHERE id = ?"),
                    {state.currentUnit});
    return name.toString();
}

FormPrinter::FormPrinter(ProgramState& state, int formId, const QString& formName,
                         const QString& unitName)
    : m_state(state), m_formId(formId), m_formName(formName), m_unitName(unitName)
{}

void FormPrinter::status(const QString& text) const
{
    if (m_progress.status)
        m_progress.status(text);
}

void FormPrinter::gauge(int position, int maximum) const
{
    if (m_progress.gauge)
        m_progress.gauge(position, maximum);
}

// Can be slow and can throw, since it may convert the .doc template; mappingPath only puts a name
// together and does not look for the file.
QString FormPrinter::templatePath() const
{
    return printTemplatePath(layout::formsDir(m_state.baseDir, m_state.workingYear), m_formName);
}

QString FormPrinter::mappingPath() const
{
    return mappingFilePath(layout::formsDir(m_state.baseDir, m_state.workingYear), m_formName);
}

// The presence of this file is what tells printForReport that the form has been printed, so a
// change in how the name is built would allow a second print. Form, unit and year are all part of
// it, which gives each combination its own copy.
QString FormPrinter::reportCopyPath() const
{
    const QString folder = QDir(layout::yearDir(m_state.baseDir, m_state.workingYear))
                               .filePath(QStringLiteral("Report"));
    const QString name =
        QStringLiteral("%1 %2 %3").arg(m_formName, m_unitName).arg(m_state.workingYear);
    return QDir(folder).filePath(safeFileName(name) + QStringLiteral(".docx"));
}

// Looks up the ident and the number of fixed rows of the table a mapping line names. An ident of
// -1 means that the catalogue has no such table; callers must test it before using the block.
FormPrinter::Block FormPrinter::blockOf(const MappingLine& line) const
{
    Block block{line, -1, 0};
    const Catalogues& c = m_state.catalogues;
    // The whole number must match: "(100" is not the table "(1000)".
    const QString key =
        Catalogues::tableKey(c.formNameOfId(m_formId), line.tableNumber) + QStringLiteral(" - ");
    // tables and tableMatrix run in parallel: the same index gives the text and the numbers of one
    // table. The first match wins.
    for (qsizetype i = 0; i < c.tables.size(); ++i)
        if (c.tables.at(i).startsWith(key)) {
            block.ident = c.tableMatrix.at(i)[Catalogues::Ident];
            block.fixrows = c.tableMatrix.at(i)[Catalogues::FixRows];
            break;
        }
    return block;
}

// Checks that the document has the table and every cell of the mapped range. Document tables are
// counted from 1. An empty text means that fillBlock will find each cell it may write to.
QString FormPrinter::blockProblem(const DocxDocument& doc, const Block& block) const
{
    const MappingLine& l = block.line;
    if (l.documentTable < 1 || l.documentTable > doc.tableCount())
        return QStringLiteral("в документе нет таблицы %1").arg(l.documentTable);
    const DocxTable table = doc.table(l.documentTable);
    for (int r = l.firstRow; r <= l.lastRow; ++r)
        for (int g = l.firstGraph; g <= l.lastGraph; ++g) {
            try {
                // The text is not wanted here: the read is made for the KdsError it throws when
                // the cell does not exist.
                table.cellText(l.documentRowOf(r), l.documentColumnOf(g));
            } catch (const KdsError&) {
                return QStringLiteral("ячейки (строка %1, столбец %2) нет в таблице %3 документа")
                    .arg(l.documentRowOf(r))
                    .arg(l.documentColumnOf(g))
                    .arg(l.documentTable);
            }
        }
    return {};
}

// Tests in the order the later steps depend on: the line must parse before its table can be looked
// up, and the table must be known before its cells are checked. The block is filled only when the
// line parsed, and may be used only when the returned text is empty.
QString FormPrinter::lineProblem(const DocxDocument& doc, const ParsedMappingLine& parsed,
                                 Block& block) const
{
    if (!parsed.ok())
        return parsed.problem == MappingProblem::NotInteger
                   ? parsed.error
                   : QStringLiteral("некорректный формат строки");
    block = blockOf(parsed.line);
    if (block.ident < 0)
        return QStringLiteral("в форме нет таблицы %1").arg(parsed.line.tableField);
    return blockProblem(doc, block);
}

// Stored rows are numbered past the fixed rows and both axes are shifted by one. With 2 fixed
// rows, form rows 1 to 5 are read as stored rows 4 to 8, and graph 3 as stored column 4. The table
// name is put into the text because SQL cannot bind it. Cells without a stored figure keep the
// template's text.
void FormPrinter::fillBlock(DocxDocument& doc, const Block& block) const
{
    const MappingLine& l = block.line;
    DocxTable table = doc.table(l.documentTable);
    QSqlQuery q = sql::exec(
        m_state.dataDb(),
        QStringLiteral(
            "SELECT \"column\", \"row\", data FROM %1 WHERE year = ? AND hospital = ? "
            "AND \"table\" = ? AND \"row\" BETWEEN ? AND ? AND \"column\" BETWEEN ? AND ? "
            "ORDER BY \"row\", \"column\"")
            .arg(m_state.figuresTable()),
        {m_state.workingYear, m_state.currentUnit, block.ident, l.firstRow + block.fixrows + 1,
         l.lastRow + block.fixrows + 1, l.firstGraph + 1, l.lastGraph + 1});
    int lastColumn = -1;
    int lastRow = -1;
    while (sql::next(q)) {
        const int column = q.value(0).toInt();
        const int row = q.value(1).toInt();
        // The ordering brings records of the same cell together, so only the first one is written
        // and the others are passed over.
        if (column == lastColumn && row == lastRow)
            continue;
        lastColumn = column;
        lastRow = row;
        // Undoes the shift made in the query: stored row 4 with 2 fixed rows is form row 1 again.
        const int graph = column - 1;
        const int number = row - block.fixrows - 1;
        table.setCellText(l.documentRowOf(number), l.documentColumnOf(graph),
                          formatGeneral(q.value(2).toDouble()));
    }
}

// A bad mapping line costs only its own figures: it is noted and the rest are still printed. An
// unreadable mapping file or a missing template is not caught here and ends the print with an
// exception.
PrintResult FormPrinter::roughPrint(const QString& outPath)
{
    PrintResult result;
    const QStringList lines = readMappingFile(mappingPath());
    DocxDocument doc = DocxDocument::fromTemplate(templatePath());
    for (int i = 0; i < lines.size(); ++i) {
        gauge(i, int(lines.size()));
        const ParsedMappingLine parsed = parseMappingLine(lines.at(i), i + 1);
        Block block;
        const QString problem = lineProblem(doc, parsed, block);
        if (!problem.isEmpty()) {
            // The line and its problem go into one arg call, so a "%3" inside the line's own text
            // is not taken for a placeholder.
            result.skippedLines
                << QStringLiteral("Строка %1 \"%2\": %3").arg(i + 1).arg(lines.at(i), problem);
            continue;
        }
        fillBlock(doc, block);
    }
    gauge(0, 0);
    // Saved before any message, so the closing message is shown only when the document has been
    // written.
    doc.saveAs(outPath);
    UserPrompt& ask = m_state.ask();
    if (!result.skippedLines.isEmpty())
        ask.message(
            QStringLiteral("Строки файла %1, которые не удалось использовать:\n").arg(mappingPath())
            + result.skippedLines.join(u'\n'));
    ask.message(printFinishedMessage(outPath));
    result.path = outPath;
    return result;
}

// Writes into the cells where they come from, so that a mapping can be checked by eye; no figures
// are read. Problems are reported as they turn up. Some only give a message and go on, while a bad
// integer or a failed cell lets the user stop.
PrintResult FormPrinter::debugPrint(const QString& outPath)
{
    UserPrompt& ask = m_state.ask();
    PrintResult result;
    QStringList lines;
    try {
        lines = readMappingFile(mappingPath());
    } catch (const KdsError& e) {
        ask.message(e.message());
        result.cancelled = true;
        return result;
    }
    // Held in an optional because the document is made inside the try block but is used after it.
    std::optional<DocxDocument> doc;
    try {
        doc.emplace(DocxDocument::fromTemplate(templatePath()));
    } catch (const KdsError&) {
        ask.message(QStringLiteral("Ошибка: не удалось создать документ Word"));
        result.cancelled = true;
        return result;
    }
    const QString proceed = QStringLiteral("\n\nПродолжить обработку?");
    bool stopped = false;
    for (int i = 0; i < lines.size() && !stopped; ++i) {
        const QString& text = lines.at(i);
        const ParsedMappingLine parsed = parseMappingLine(text, i + 1);
        if (parsed.problem == MappingProblem::NoSeparator) {
            ask.message(QStringLiteral("Ошибка: некорректный формат строки в файле: ") + text);
        } else if (parsed.problem == MappingProblem::NotInteger) {
            stopped = !ask.question(QStringLiteral("Ошибка при обработке строки файла: ")
                                    + parsed.error + proceed);
        } else if (!parsed.ok()) {
            ask.message(QStringLiteral("Ошибка: некорректный формат строки (%1) в файле")
                            .arg(mappingProblemCode(parsed.problem)));
        } else if (const Block block = blockOf(parsed.line); block.ident < 0) {
            ask.message(QStringLiteral("Ошибка: не удалось получить размер таблицы ")
                        + parsed.line.tableField);
        } else {
            const MappingLine& l = parsed.line;
            status(QStringLiteral("Обработка таблицы: ") + l.tableField);
            try {
                DocxTable table = doc->table(l.documentTable);
                for (int r = l.firstRow; r <= l.lastRow && !stopped; ++r)
                    for (int g = l.firstGraph; g <= l.lastGraph && !stopped; ++g) {
                        // Marks the whole border of the range and, inside it, every second cell
                        // like a chessboard. For rows and graphs 1 to 5, cell (2, 2) is marked
                        // since 4 is even, and (2, 3) is left as it is since 5 is odd.
                        const bool border = r == l.firstRow || r == l.lastRow || g == l.firstGraph
                                            || g == l.lastGraph;
                        if (!border && (r + g) % 2 != 0)
                            continue;
                        const QString mark = QStringLiteral("%1(%2) стр:%3 гр:%4")
                                                 .arg(l.tableField)
                                                 .arg(l.documentTable)
                                                 .arg(r)
                                                 .arg(g);
                        try {
                            table.setCellText(l.documentRowOf(r), l.documentColumnOf(g), mark);
                        } catch (const KdsError& e) {
                            // Refusing here sets stopped, which ends both cell loops and the loop
                            // over the mapping lines. Agreeing goes on with the next cell.
                            stopped = !ask.question(
                                QStringLiteral("Ошибка при заполнении ячейки (таблица %1, строка "
                                               "%2, столбец %3): %4")
                                    .arg(l.documentTable)
                                    .arg(l.documentRowOf(r))
                                    .arg(l.documentColumnOf(g))
                                    .arg(e.message())
                                + proceed);
                        }
                    }
            } catch (const KdsError& e) {
                // Reached when the document table itself cannot be had. Only this mapping line is
                // given up, without a question.
                ask.message(QStringLiteral("Ошибка при заполнении таблицы %1: %2")
                                .arg(l.tableField, e.message()));
            }
        }
        gauge(i + 1, int(lines.size()));
    }
    gauge(0, 0);
    // A stopped run is saved too, with the marks made so far; its result then has both a path and
    // the cancelled flag.
    doc->saveAs(outPath);
    result.path = outPath;
    if (stopped) {
        result.cancelled = true;
        ask.message(QStringLiteral("Обработка прервана пользователем"));
        status(QStringLiteral("Обработка прервана"));
    }
    ask.message(debugPrintFinishedMessage(outPath));
    return result;
}

// The first row must stay the checksum of the whole form with the number in the second column,
// because storedChecksum reads it back from there. The tables follow in the order of their
// numbers.
QList<QStringList> FormPrinter::protocolRows() const
{
    const int unit = m_state.currentUnit;
    const int year = m_state.workingYear;
    QList<QStringList> rows;
    rows << QStringList{QStringLiteral("Форма в целом"),
                        QString::number(checksum::ofForm(m_state, unit, m_formId, year))};
    QSqlQuery q = sql::exec(m_state.mainDb(),
                            QStringLiteral("SELECT ident, tablen FROM tables WHERE form = ? "
                                           "ORDER BY tablen"),
                            {m_formId});
    // The tables are read out in full before the checksums are computed, so the query is not being
    // stepped through while those run.
    QList<std::pair<int, QString>> tables;
    while (sql::next(q))
        tables.append({q.value(0).toInt(), q.value(1).toString()});
    for (const auto& [ident, tablen] : tables)
        rows << QStringList{tablen, QString::number(checksum::ofTable(m_state, unit, ident, year))};
    return rows;
}

// The title goes to the start of the last section and the rest to the end of the document, so a
// caller with content of its own must add a section first. The checksum table comes last, which is
// where storedChecksum looks for it.
void FormPrinter::addProtocol(DocxDocument& doc, bool warningText) const
{
    const int section = doc.sectionCount();
    doc.insertParagraphAtSectionStart(section, QStringLiteral("Протокол печати ") + m_formName);
    if (warningText)
        doc.appendParagraph(QStringLiteral("Внимание! Данный протокол является неотъемлемой "
                                           "частью печатной формы при ее сдаче вышестоящей "
                                           "организации!"));
    doc.appendParagraph(QStringLiteral("Учреждение - ") + m_unitName);
    DocxTableLook look;
    // The first row already holds data, the checksum of the form, and is not a heading.
    look.headingRow = false;
    doc.appendTable(protocolRows(), look);
}

namespace {

// The checksum the copy was printed with: cell (1, 2) of its last table, read as a 64-bit
// number and compared by its low 32 bits. nullopt, with the reason, when it cannot be read.
std::optional<quint32> storedChecksum(const QString& path, QString& why)
{
    try {
        const DocxDocument copy = DocxDocument::open(path);
        if (copy.tableCount() == 0) {
            why = QStringLiteral("в документе нет таблиц");
            return std::nullopt;
        }
        const QString text = copy.table(copy.tableCount()).cellText(1, 2).trimmed();
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok) {
            why = QStringLiteral("\"%1\" не является числом").arg(text);
            return std::nullopt;
        }
        // Keeping the low 32 bits makes the signed and unsigned spellings of a checksum equal:
        // "-1" and "4294967295" both give 4294967295.
        return quint32(quint64(value) & 0xffffffffu);
    } catch (const KdsError& e) {
        why = e.message();
        return std::nullopt;
    }
}

} // namespace

// With a copy already on disk this only reports on it and returns. Otherwise it checks the
// mapping, asks the user, fills the document, adds the protocol and saves. An exception before the
// save leaves no copy behind, so the print can be tried again.
PrintResult FormPrinter::printForReport()
{
    UserPrompt& ask = m_state.ask();
    PrintResult result;
    // The copy goes to a Russian authority: its date is written the Russian way whatever the
    // locale the program runs in.
    const QString dateTime = QLocale(QLocale::Russian, QLocale::Russia)
                                 .toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    const QString path = reportCopyPath();
    result.path = path;
    if (QFileInfo::exists(path)) {
        // The existing copy is neither overwritten nor reprinted, and the path in the result
        // points to it. When the checksums agree, no message is shown.
        result.existingCopy = true;
        QString why;
        const std::optional<quint32> stored = storedChecksum(path, why);
        if (!stored) {
            // An unreadable checksum is kept apart from a changed one: nothing can then be said
            // about whether the figures differ.
            result.unreadable = true;
            ask.message(QStringLiteral("Не удалось прочитать контрольную сумму копии формы для "
                                       "отчета %1: %2")
                            .arg(path, why));
        } else if (*stored
                   != checksum::ofForm(m_state, m_state.currentUnit, m_formId,
                                       m_state.workingYear)) {
            result.changed = true;
            ask.message(kChangedSincePrint);
        }
        return result;
    }

    // Everything is checked before the copy is made: it cannot be printed a second time.
    const QStringList lines = readMappingFile(mappingPath());
    DocxDocument doc = DocxDocument::fromTemplate(templatePath());
    // The checked blocks are kept so that filling needs no second parse or lookup after the user
    // has agreed.
    QList<Block> blocks;
    for (int i = 0; i < lines.size(); ++i) {
        Block block;
        const QString problem = lineProblem(doc, parseMappingLine(lines.at(i), i + 1), block);
        // Unlike in roughPrint, the first bad line ends the print, before the user is asked and
        // before a folder or a password is made.
        if (!problem.isEmpty())
            throw KdsError(QStringLiteral("Форма не напечатана для отчета: строка %1 файла %2 "
                                          "(\"%3\"): %4")
                               .arg(i + 1)
                               .arg(mappingPath(), lines.at(i), problem));
        blocks << block;
    }

    const QString warning =
        QStringList{
            QStringLiteral("Вы собрались вывести форму № %1 для отчета!").arg(m_formName),
            QStringLiteral("Не забывайте, что другой попытки распечатать эту форму у Вас НЕ "
                           "будет..."),
            QStringLiteral("Если Вы измените данные в форме после ее печати в этом режиме, Вам "
                           "придется объяснять эти изменения при сдаче формы"),
            QStringLiteral("Печатать форму?")}
            .join(u'\n');
    if (!ask.question(warning, QStringLiteral("Внимание!"))) {
        result.cancelled = true;
        // The path was set on entry, but no file exists after a refusal.
        result.path.clear();
        return result;
    }
    // Fetched only after consent, since the first call writes a new password to the settings file.
    const QString password = reportProtectionPassword(m_state.home);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw KdsError(
            QStringLiteral("Не удалось создать папку %1").arg(QFileInfo(path).absolutePath()));

    for (int i = 0; i < blocks.size(); ++i) {
        gauge(i, int(blocks.size()));
        fillBlock(doc, blocks.at(i));
    }
    gauge(0, 0);
    // The protocol gets a section of its own, so the style and orientation set below do not touch
    // the template's pages. It must exist before the headers are set, or its pages would have
    // none.
    doc.addSection();
    const QString heading =
        QStringLiteral("%1 %2 %3").arg(m_formName, m_unitName).arg(m_state.workingYear);
    DocxHeader header;
    header.text = heading + u' ' + dateTime;
    header.alignment = DocxAlignment::Left;
    header.fontSize = 10;
    header.pageNumbers = true;
    header.pageNumberAlignment = DocxAlignment::Right;
    // Sections are counted from 1, and the last one is the protocol's.
    for (int s = 1; s <= doc.sectionCount(); ++s) {
        doc.setHeader(s, header);
        doc.setHeaderDistance(s, 15);
    }
    const int last = doc.sectionCount();
    doc.applyDefaultParagraphStyle(last);
    doc.setOrientation(last, PageOrientation::Portrait);
    addProtocol(doc, true);
    doc.protectReadOnly(password);
    // Writing this file is what bars another print of the form, so it comes after every step that
    // changes the document, protection included.
    doc.saveAs(path);
    ask.message(printFinishedMessage(path));
    return result;
}

// Writes the checksums alone into a blank document, without the warning that belongs to a report
// copy. It can be repeated at will, as it neither looks for a report copy nor creates one.
PrintResult FormPrinter::protocol(const QString& outPath)
{
    DocxDocument doc = DocxDocument::createBlank();
    addProtocol(doc, false);
    doc.saveAs(outPath);
    PrintResult result;
    result.path = outPath;
    return result;
}

} // namespace kds
