/*
 * Carries indicator sets with their titles and formulas between the database and a text of four
 * sections. SttFile stands in the middle: export fills it from the database and turns it into
 * lines, import parses lines into it and inserts its contents. Sets are numbered from 1 in the
 * order of the tree section, and titles and formulas refer to them by that number; 0 means the set
 * the file is exported from or loaded into. Import parses the whole text before it starts a
 * transaction, so a file refused by the parser leaves the database untouched.
 */
#include "indicators/sttfile.h"

#include "common/kdserror.h"
#include "common/textfile.h"
#include "indicators/indicatorexpression.h"
#include "indicators/indicatorset.h"
#include "storage/sql.h"

#include <QFileInfo>
#include <QHash>
#include <functional>

namespace kds {

namespace {

// The file holds the sections in this order, and parseSttLines() insists on it.
const QString kTree = QStringLiteral("[Tree]");
const QString kColumns = QStringLiteral("[Columns]");
const QString kRows = QStringLiteral("[Rows]");
const QString kFormulas = QStringLiteral("[Formulas]");

// Line breaks become control characters so that a title stays on one line. A tab would split the
// field, so it turns into a space and does not come back on import.
QString encodeTitle(QString title)
{
    title.replace(QLatin1Char('\r'), QChar(2));
    title.replace(QLatin1Char('\n'), QChar(1));
    title.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return title;
}

QString decodeTitle(QString title)
{
    title.replace(QChar(2), QLatin1Char('\r'));
    title.replace(QChar(1), QLatin1Char('\n'));
    return title;
}

// The table and column names are pasted into the SQL text, so they must be fixed names from the
// code; only the term is bound. The axis is quoted because "column" and "row" can be SQL keywords.
// Titles are stored under the file's set number, not the ident.
void readTitles(const QSqlDatabase& main, const QString& table, const QString& axis,
                const QString& size, int term, int number, QList<SttFile::Title>& out)
{
    QSqlQuery q = sql::exec(
        main,
        QStringLiteral("SELECT \"%1\", title, %2 FROM %3 WHERE term = ?").arg(axis, size, table),
        {term});
    while (sql::next(q))
        out.append({number, q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()});
}

// Holds the place of one line so that each check can name the file, the line and its text when it
// fails. A failure throws, which ends the whole load.
class LineChecker {
public:
    LineChecker(const QString& fileName, int line, const QString& text)
        : m_file(fileName), m_line(line), m_text(text)
    {}

    [[noreturn]] void fail(const QString& why) const
    {
        // The reason and the quoted text go into one arg() call, so a "%4" inside the reason is
        // not taken for a placeholder. At most 80 characters of the line are quoted.
        throw KdsError(QStringLiteral("Файл \"%1\", строка %2: %3 (\"%4\"). Файл не загружен.")
                           .arg(m_file)
                           .arg(m_line)
                           .arg(why, m_text.left(80)));
    }
    // Spaces around the number are allowed: " 12 " gives 12, while "12a" and an empty field fail.
    int number(const QString& text, const QString& what) const
    {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (!ok)
            fail(QStringLiteral("%1 не является целым числом").arg(what));
        return n;
    }
    // "N,rest": the set number and the rest.
    std::pair<QString, QString> splitComma() const
    {
        // Only the first comma splits, so later ones stay in the rest: "2,Beds, total" gives "2"
        // and "Beds, total".
        const qsizetype comma = m_text.indexOf(QLatin1Char(','));
        if (comma < 0)
            fail(QStringLiteral("нет запятой"));
        return {m_text.left(comma), m_text.mid(comma + 1)};
    }

private:
    QString m_file;
    int m_line;
    QString m_text;
};

// A file cut inside a formula leaves a formula cut too; stored, the display would show the
// rest of it as the indicator's value.
std::optional<QString> formulaProblem(const SttFile::Formula& f)
{
    // From column 1 on the text is a cell formula, and its suffix is split off before the check.
    // Below that it is read as an identifier, of which only the expression is checked; text that
    // does not parse as an identifier is let through.
    if (f.column >= 1)
        return indicatorexpr::incompleteness(indicatorexpr::splitSuffix(f.formula).expression);
    const indicatorexpr::Identifier identifier = indicatorexpr::parseIdentifier(f.formula);
    return identifier.valid ? indicatorexpr::incompleteness(identifier.expression) : std::nullopt;
}

} // namespace

// With root 0 the whole tree is taken. Otherwise the root's titles and formulas go out under
// number 0, its name is not written, and its children start at depth 1.
SttFile sttFromDatabase(const QSqlDatabase& main, int root)
{
    SttFile file;
    const QList<IndicatorSetNode> tree = readIndicatorTree(main);
    QList<std::pair<int, int>> terms; // (term, number)
    if (root != 0)
        terms.append({root, 0});
    // Visits a set before its children, so a parent stands before its descendants, as insertStt()
    // needs. The number is the list size after the append: A with child B, followed by C, gives
    // depths 1, 2, 1 and numbers 1, 2, 3.
    std::function<void(const QList<IndicatorSetNode>&, int)> walk =
        [&](const QList<IndicatorSetNode>& nodes, int depth) {
            for (const IndicatorSetNode& node : nodes) {
                file.sets.append({depth, node.name});
                terms.append({node.ident, int(file.sets.size())});
                walk(node.children, depth + 1);
            }
        };
    if (root == 0) {
        walk(tree, 1);
    } else {
        const IndicatorSetNode* node = findIndicatorSet(tree, root);
        if (!node)
            throw KdsError(QStringLiteral("Набор показателей %1 не найден").arg(root));
        walk(node->children, 1);
    }
    for (const auto& [term, number] : terms)
        readTitles(main, QStringLiteral("col_titles"), QStringLiteral("column"),
                   QStringLiteral("width"), term, number, file.columns);
    for (const auto& [term, number] : terms)
        readTitles(main, QStringLiteral("row_titles"), QStringLiteral("row"),
                   QStringLiteral("height"), term, number, file.rows);
    for (const auto& [term, number] : terms) {
        QSqlQuery q = sql::exec(
            main,
            QStringLiteral("SELECT \"column\", \"row\", formula FROM formulas WHERE term = ?"),
            {term});
        while (sql::next(q))
            file.formulas.append(
                {number, q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    }
    return file;
}

QStringList sttLines(const SttFile& file)
{
    QStringList lines{kTree};
    // Breaks and tabs in names become spaces for good; unlike titles, names are not encoded.
    for (const SttFile::Set& set : file.sets)
        lines << QString::number(set.depth) + u','
                     + QString(set.name)
                           .replace(u'\t', u' ')
                           .replace(u'\r', u' ')
                           .replace(u'\n', u' ');
    const auto titles = [&](const QString& header, const QList<SttFile::Title>& list) {
        lines << header;
        // Joined, not through a chain of arg(): a title may hold "%1" itself.
        for (const SttFile::Title& t : list)
            lines << QString::number(t.set) + u',' + QString::number(t.index) + u'\t'
                         + encodeTitle(t.title) + u'\t' + QString::number(t.size);
    };
    titles(kColumns, file.columns);
    titles(kRows, file.rows);
    lines << kFormulas;
    // The formula is joined on after arg(), so a "%1" in it survives. Its line breaks become
    // spaces, but tabs may stay, since the parser takes everything after the second tab as the
    // formula.
    for (const SttFile::Formula& f : file.formulas)
        lines << QStringLiteral("%1,%2\t%3\t").arg(f.set).arg(f.column).arg(f.row)
                     + QString(f.formula).replace(u'\r', u' ').replace(u'\n', u' ');
    return lines;
}

// Walks the lines once, with `section` telling how to read the current one. The first fault
// throws, so a returned SttFile has passed all the checks.
SttFile parseSttLines(const QStringList& lines, const QString& fileName)
{
    SttFile file;
    // Each section's value is one more than its header's index, so int(section) is also the index
    // of the header expected next.
    enum Section { None, Tree, Columns, Rows, Formulas } section = None;
    const QStringList headers{kTree, kColumns, kRows, kFormulas};
    int previousDepth = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& text = lines.at(i);
        const LineChecker line(fileName, i + 1, text);
        // Blank lines are skipped but still counted, so the numbers in messages match the file.
        if (text.trimmed().isEmpty())
            continue;
        const qsizetype header = headers.indexOf(text.trimmed());
        if (header >= 0) {
            // After [Tree], with value 1, only index 1, [Columns], is accepted. A repeated,
            // skipped or misplaced header therefore fails, while a section without entries is
            // fine.
            if (header != int(section))
                line.fail(QStringLiteral("ожидался заголовок %1").arg(headers.value(int(section))));
            section = Section(header + 1);
            continue;
        }
        if (section == None)
            line.fail(QStringLiteral("файл должен начинаться с заголовка %1").arg(kTree));
        const auto [numberText, rest] = line.splitComma();
        const int first = line.number(numberText, QStringLiteral("номер"));
        if (section == Tree) {
            // The first set must have depth 1, as previousDepth starts at 0. After depth 2 the
            // next may be 1, 2 or 3, but not 4, which would have no parent. insertStt() relies on
            // this.
            if (first < 1 || first > previousDepth + 1)
                line.fail(QStringLiteral("уровень %1 после уровня %2: уровень растет не более "
                                         "чем на единицу и начинается с 1")
                              .arg(first)
                              .arg(previousDepth));
            previousDepth = first;
            file.sets.append({first, rest});
            continue;
        }
        // The tree section is complete by now, so its size is the highest valid number; 0 is the
        // root.
        if (first < 0 || first > file.sets.size())
            line.fail(QStringLiteral("набора с номером %1 в разделе %2 нет").arg(first).arg(kTree));
        const QStringList fields = rest.split(QLatin1Char('\t'));
        if (fields.size() < 3)
            line.fail(QStringLiteral("ожидались три поля, разделенные табуляцией"));
        if (section == Formulas) {
            const SttFile::Formula formula{first,
                                           line.number(fields.at(0), QStringLiteral("графа")),
                                           line.number(fields.at(1), QStringLiteral("строка")),
                                           fields.mid(2).join(QLatin1Char('\t'))};
            if (const auto problem = formulaProblem(formula))
                line.fail(QStringLiteral("формула не закончена: %1").arg(*problem));
            file.formulas.append(formula);
            continue;
        }
        // The first field is the index, the last the size, and all between them the title: "3",
        // "A", "B", "64" gives index 3, title "A B", size 64.
        const SttFile::Title title{first,
                                   line.number(fields.first(), section == Columns
                                                                   ? QStringLiteral("графа")
                                                                   : QStringLiteral("строка")),
                                   decodeTitle(fields.mid(1, fields.size() - 2).join(u' ')),
                                   line.number(fields.last(), QStringLiteral("размер"))};
        (section == Columns ? file.columns : file.rows).append(title);
    }
    // Catches a file that ends before its last section and names the header that should have come
    // next: one that stops in [Rows], value 3, lacks [Formulas], and an empty one lacks [Tree].
    if (section != Formulas)
        throw KdsError(QStringLiteral("Файл \"%1\": нет раздела %2. Файл не загружен.")
                           .arg(fileName, headers.value(int(section))));
    return file;
}

namespace {

// Opens no transaction, so the caller must hold one around it. Returns the new idents in file
// order, without `into`.
QList<int> insertStt(const QSqlDatabase& main, const SttFile& file, int into)
{
    QList<int> idents;
    QList<int> parents{into}; // parents[d] is the parent of a set at depth d + 1
    QSqlQuery tree =
        sql::prepareInsert(main, QStringLiteral("INSERT INTO tree (part, depend) VALUES (?, ?)"),
                           QStringLiteral("ident"));
    for (const SttFile::Set& set : file.sets) {
        // Cuts the list back to the ancestors of this set. With `into` 7 and depths 1, 2, 1: the
        // first set gets parent 7 and, say, ident 20; the second finds {7, 20} and gets parent 20;
        // the third cuts back to {7} and gets 7 again.
        parents.resize(set.depth);
        const int ident = int(sql::runInsert(tree, {set.name, parents.last()}));
        idents << ident;
        parents << ident;
    }
    // File numbers start at 1 and the list at 0, hence the shift. All sets must be inserted before
    // this is used.
    const auto term = [&](int number) { return number == 0 ? into : idents.at(number - 1); };
    QSqlQuery column =
        sql::prepare(main, QStringLiteral("INSERT INTO col_titles VALUES (?, ?, ?, ?)"));
    for (const SttFile::Title& t : file.columns)
        sql::run(column, {term(t.set), t.index, t.title, t.size});
    QSqlQuery row =
        sql::prepare(main, QStringLiteral("INSERT INTO row_titles VALUES (?, ?, ?, ?)"));
    for (const SttFile::Title& t : file.rows)
        sql::run(row, {term(t.set), t.index, t.title, t.size});
    QSqlQuery formula =
        sql::prepare(main, QStringLiteral("INSERT INTO formulas VALUES (?, ?, ?, ?)"));
    // The INSERT names no columns, so the values must follow the table's own order: the row comes
    // before the column here, though the file has them the other way round.
    for (const SttFile::Formula& f : file.formulas)
        sql::run(formula, {term(f.set), f.row, f.column, f.formula});
    return idents;
}

} // namespace

// The commit comes last, so an insert that throws leaves the transaction uncommitted.
QList<int> importStt(const QSqlDatabase& main, const SttFile& file, int into)
{
    Transaction tx(main);
    const QList<int> idents = insertStt(main, file, into);
    tx.commit();
    return idents;
}

// The new top-level set is made inside the same transaction as its contents, so a failure in
// either comes before the commit. The file's number 0 entries become the new set's own.
int importSttAsNewSet(const QSqlDatabase& main, const SttFile& file, const QString& name)
{
    Transaction tx(main);
    const int root = addIndicatorSet(main, 0, name);
    insertStt(main, file, root);
    tx.commit();
    return root;
}

// The text is read as CP1251; messages show the bare file name, not the path.
SttFile readSttFile(const QString& path)
{
    return parseSttLines(textfile::readCp1251Lines(path), QFileInfo(path).fileName());
}

// The file is read and parsed in full before importStt() opens its transaction.
QList<int> importSttFile(const QSqlDatabase& main, const QString& path, int into)
{
    return importStt(main, readSttFile(path), into);
}

// The lines are complete before writing starts, so an unknown root throws without touching the
// file. Root 0 writes out the whole tree.
void exportSttFile(const QSqlDatabase& main, int root, const QString& path)
{
    textfile::writeLines(path, sttLines(sttFromDatabase(main, root)));
}

} // namespace kds
