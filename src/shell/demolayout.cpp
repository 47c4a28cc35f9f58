/*
 * Turns the form descriptions of demoForms() into stored layout rows and into control rules.
 * writeDemoForms() must run first, as writeDemoControls() needs the form ids it returns.
 * Descriptions count rows and columns from 0, while stored numbers start at 1 and layout
 * coordinates also include the header rows and the title columns, so most of the arithmetic here
 * converts between the two. The header tree sets the number of header rows by its depth and the
 * number of data columns by its leaves.
 */
#include "shell/demolayout.h"

#include "common/textutil.h"
#include "storage/sql.h"

namespace kds::demo {

// An empty list has depth 0, a header of plain leaves 1, a group over leaves 2.
int headerDepth(const QList<HeaderNode>& header)
{
    int depth = 0;
    for (const HeaderNode& node : header)
        depth = std::max(depth, 1 + headerDepth(node.children));
    return depth;
}

// A group adds its leaves but not itself, so the result is the number of data columns.
int leafCount(const QList<HeaderNode>& header)
{
    int count = 0;
    for (const HeaderNode& node : header)
        count += node.children.isEmpty() ? 1 : leafCount(node.children);
    return count;
}

namespace {

// A leaf that continues its group's caption ("всего" under "Физические лица") is named with
// the group, so that a comment says which "всего" it means.
void collectLeaves(const QList<HeaderNode>& header, const QString& group, QStringList& out)
{
    for (const HeaderNode& node : header) {
        // The group is tested first, so text is looked at only below a group, where it must not be
        // empty. "всего" under "Физические лица" becomes "Физические лица, всего"; a caption with
        // a capital first letter drops the group.
        const bool continues = !group.isEmpty() && node.text.at(0).isLower();
        const QString label = continues ? group + ", " + node.text : node.text;
        if (node.children.isEmpty())
            out.append(label);
        else
            collectLeaves(node.children, label, out);
    }
}

// "2..6" for a run, "2..4,6" otherwise.
QString compactList(const QList<int>& numbers)
{
    QStringList pieces;
    // Expects ascending numbers. For 2, 3, 4, 6 the inner loop stops at 4, giving "2..4", and the
    // next round starts at 6, giving "2..4,6".
    for (qsizetype i = 0; i < numbers.size();) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        pieces.append(j > i ? QStringLiteral("%1..%2").arg(numbers[i]).arg(numbers[j])
                            : QString::number(numbers[i]));
        i = j + 1;
    }
    return pieces.join(',');
}

// Converts a data column's index from 0 to its number in the layout, which also counts the title
// columns: with two of them, column 0 is graph 3.
QString graph(int column) { return QString::number(column + kFixCols + 1); }

} // namespace

QList<ControlSpec> demoTableControls(const FormSpec& form, const TableSpec& table)
{
    QList<ControlSpec> out;
    if (!table.autoControls)
        return out;
    const int rows = static_cast<int>(table.rows.size());
    const int columns = static_cast<int>(table.columns.size());
    const QString allGraphs = QStringLiteral("ГР[%1..%2]").arg(graph(0), graph(columns - 1));
    const QString allRows = QStringLiteral("СТР[1..%1]").arg(rows);
    QStringList leaves;
    // Leaves come out from left to right, so leaves[c] is the caption of table.columns[c].
    collectLeaves(table.header, {}, leaves);

    // Collected before the controls are made, because a total may stand above its components.
    QList<int> components;
    for (int r = 0; r < rows; ++r)
        if (table.rows[r].kind == RowKind::Component)
            components.append(r + 1);
    for (int r = 0; r < rows; ++r) {
        const RowSpec& row = table.rows[r];
        if (row.kind == RowKind::Total && !components.isEmpty()) {
            // A total in the first row with components in the next four gives СТР1 = СТР[2..5].
            // Each total row of the table is compared with the same list of components.
            const QString list = compactList(components);
            // Title and list are filled in by one arg() call, so a percent sign with a digit in
            // the title is not taken for a place marker.
            out.append({form.name, table.tablen, QStringLiteral("СТР%1").arg(r + 1), "=",
                        QStringLiteral("СТР[%1]").arg(list), allGraphs,
                        QStringLiteral("Строка %1 («%2») не равна сумме строк %3")
                            .arg(r + 1)
                            .arg(row.title, list)});
        } else if (row.kind == RowKind::PartOf) {
            // row.of is an index from 0: a row at index 2 that is part of index 1 gives СТР3 <=
            // СТР2.
            out.append({form.name, table.tablen, QStringLiteral("СТР%1").arg(r + 1),
                        "<=", QStringLiteral("СТР%1").arg(row.of + 1), allGraphs,
                        QStringLiteral("Строка %1 больше строки %2, в которую она входит")
                            .arg(r + 1)
                            .arg(row.of + 1)});
        }
    }
    for (int c = 0; c < columns; ++c) {
        const ColumnSpec& col = table.columns[c];
        if (col.kind == ColKind::PartOf) {
            // value() gives an empty caption, not a failure, if the header has fewer leaves than
            // the table has columns.
            out.append({form.name, table.tablen, "ГР" + graph(c), "<=", "ГР" + graph(col.of),
                        allRows,
                        QStringLiteral("Графа %1 («%2») больше графы %3 («%4»)")
                            .arg(graph(c), leaves.value(c), graph(col.of), leaves.value(col.of))});
        } else if (col.kind == ColKind::SumOf) {
            QStringList terms;
            for (int s : col.sum)
                terms.append("ГР" + graph(s));
            // The formula keeps the prefix of each term, ГР4+ГР5, while the message already says
            // "граф" and lists just 4, 5.
            out.append({form.name, table.tablen, "ГР" + graph(c), "=", terms.join('+'), allRows,
                        QStringLiteral("Графа %1 («%2») не равна сумме граф %3")
                            .arg(graph(c), leaves.value(c), terms.join(", ").remove("ГР"))});
        }
    }
    return out;
}

namespace {

// A title area from its top left cell (column, row) to its last column and row (ec, er), both
// inclusive.
struct TitleCell {
    int column, row, ec, er;
    QString text;
    QString tchars = QStringLiteral("CC00");
    bool bold = false;
};

// column is the next free column, shared by the whole recursion: a leaf takes it and moves it on
// by one, a group gets its width from how far its children moved it.
void placeHeader(const QList<HeaderNode>& nodes, int level, int depth, int& column,
                 QList<TitleCell>& out)
{
    for (const HeaderNode& node : nodes) {
        const int start = column;
        if (node.children.isEmpty()) {
            // A leaf reaches down to the last header row whatever its level, so no gap is left
            // under short branches: at level 2 of depth 3 it covers rows 2 and 3.
            out.append({start, level, start, depth, node.text,
                        node.turned ? QStringLiteral("CC10") : QStringLiteral("CC00")});
            ++column;
        } else {
            placeHeader(node.children, level + 1, depth, column, out);
            // Added after the children, when the last column is known: a group that starts at 3
            // with two leaves leaves column at 5 and so spans 3 to 4.
            out.append(
                {start, level, column - 1, level, node.text, QStringLiteral("CC00"), level == 1});
        }
    }
}

QList<TitleCell> titleCells(const TableSpec& t)
{
    const int depth = headerDepth(t.header);
    // The row of column numbers closes the header. table() treats row fixrows as this row, so
    // fixRows() has to give the same number.
    const int numbersRow = depth + 1;
    const int columns = kFixCols + leafCount(t.header);
    QList<TitleCell> cells;
    cells.append({1, 1, 1, depth, QStringLiteral("Наименование показателя"), "CC00", true});
    cells.append({2, 1, 2, depth, QStringLiteral("№ строки"), "CC10"});
    int column = kFixCols + 1;
    placeHeader(t.header, 1, depth, column, cells);
    for (int c = 1; c <= columns; ++c)
        cells.append({c, numbersRow, c, numbersRow, QString::number(c)});
    for (int r = 0; r < t.rows.size(); ++r) {
        const RowSpec& row = t.rows[r];
        // With a header of depth 2 the numbers are in row 3 and the first data row is row 4.
        const int layoutRow = numbersRow + r + 1;
        cells.append({1, layoutRow, 1, layoutRow, row.title,
                      QStringLiteral("CL0%1").arg(row.indent), row.kind == RowKind::Total});
        cells.append({2, layoutRow, 2, layoutRow, QString::number(r + 1)});
    }
    return cells;
}

// The flag counts on leaves alone, as in placeHeader(), which ignores it on a group.
bool hasTurnedLeaf(const QList<HeaderNode>& nodes)
{
    for (const HeaderNode& node : nodes)
        if ((node.children.isEmpty() && node.turned) || hasTurnedLeaf(node.children))
            return true;
    return false;
}

// An empty list stands for all types. Otherwise each id, the last one too, is followed by a comma:
// indexes 0 and 2 into the ids 5, 6, 7 give "5,7,". Each index must exist in typeIds.
QString typesText(const QList<int>& types, const QList<int>& typeIds)
{
    if (types.isEmpty())
        return QStringLiteral("*,");
    QString text;
    for (int t : types)
        text += QString::number(typeIds.at(t)) + ',';
    return text;
}

// Prepares each statement once and reuses it for all forms and tables. It keeps a reference to the
// database, which must outlive it. Forms and tables go through prepareInsert() because their new
// ids are needed for the rows that depend on them.
class LayoutWriter {
public:
    explicit LayoutWriter(QSqlDatabase& db)
        : m_db(db), m_forms(sql::prepareInsert(db,
                                               "INSERT INTO forms (formname, decipher, ind, net) "
                                               "VALUES (?, ?, ?, ?)",
                                               QStringLiteral("id"))),
          m_tables(sql::prepareInsert(db,
                                      "INSERT INTO tables (form, tablen, name, colcount, rowcount,"
                                      " fixcols, fixrows, floattype, scan) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                      QStringLiteral("ident"))),
          m_columns(sql::prepare(db, "INSERT INTO columns VALUES (?, ?, ?)")),
          m_rows(sql::prepare(db, "INSERT INTO rows VALUES (?, ?, ?)")),
          m_titles(sql::prepare(db, "INSERT INTO titles VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                    " ?, ?)")),
          m_rules(sql::prepare(db, "INSERT INTO conditions VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                   " ?, ?)"))
    {}

    int form(const FormSpec& f, int order)
    {
        return static_cast<int>(
            sql::runInsert(m_forms, {f.name, f.decipher, order, f.net ? 1 : 0}));
    }

    int table(int formId, const TableSpec& t, const QList<int>& typeIds)
    {
        const int fixrows = fixRows(t);
        const int colcount = kFixCols + leafCount(t.header);
        // Counts the header rows as well: 3 fixed rows and 5 data rows make 8.
        const int rowcount = fixrows + static_cast<int>(t.rows.size());
        const int ident = static_cast<int>(
            sql::runInsert(m_tables, {formId, t.tablen, t.name, colcount, rowcount, kFixCols,
                                      fixrows, t.floating ? 1 : 0, t.scan}));
        for (int c = 1; c <= colcount; ++c)
            sql::run(m_columns, {ident, c, c == 1 ? 260 : c == 2 ? 36 : t.floating ? 90 : 72});
        const int depth = fixrows - 1;
        for (int r = 1; r <= rowcount; ++r) {
            int height = 20;
            // With fixrows 3, row 1 is an upper header row, row 2 the lowest one, made taller for
            // turned captions, and row 3 holds the column numbers. The order of the tests matters:
            // the last one reads t.rows, and its index is valid only once the rows up to fixrows
            // are dealt with.
            if (r < depth)
                height = 28;
            else if (r == depth)
                height = hasTurnedLeaf(t.header) ? 80 : 42;
            else if (r == fixrows)
                height = 14;
            else if (t.rows[r - fixrows - 1].title.size() > 42)
                height = 32;
            sql::run(m_rows, {ident, r, height});
        }
        // The row of column numbers gets size 8, other cells 10.
        for (const TitleCell& cell : titleCells(t))
            sql::run(m_titles, {ident, cell.column, cell.row, cell.column, cell.row, cell.ec,
                                cell.er, QStringLiteral("Arial Cyr"), cell.row == fixrows ? 8 : 10,
                                cell.bold ? 1 : 0, 0, cell.tchars, shownToStored(cell.text)});
        for (const RuleSpec& rule : t.rules)
            sql::run(m_rules,
                     {ident, rule.row, rule.column, rule.sums ? 1 : 0, shownToStored(rule.formula),
                      rule.condition, rule.koeff, rule.rural ? 1 : 0, QString(""), QString(""),
                      rule.average ? 1 : 0, typesText(rule.types, typeIds)});
        return ident;
    }

private:
    QSqlDatabase& m_db;
    QSqlQuery m_forms, m_tables, m_columns, m_rows, m_titles, m_rules;
};

} // namespace

// The returned ids keep the order of demoForms(): forms[f] belongs to form f and tables[f][t] to
// its table t.
FormIds writeDemoForms(QSqlDatabase& db, const QList<int>& typeIds)
{
    LayoutWriter writer(db);
    FormIds ids;
    const QList<FormSpec>& forms = demoForms();
    for (int f = 0; f < forms.size(); ++f) {
        const int formId = writer.form(forms[f], f + 1);
        ids.forms.append(formId);
        QList<int> tables;
        for (const TableSpec& t : forms[f].tables)
            tables.append(writer.table(formId, t, typeIds));
        ids.tables.append(tables);
    }
    return ids;
}

void writeDemoControls(QSqlDatabase& db, const FormIds& ids)
{
    QSqlQuery insert = sql::prepare(db, "INSERT INTO int_control (formid, tble, lft, reltion, "
                                        "rght, cycl, commnt) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const QList<FormSpec>& forms = demoForms();
    // Controls name their form, so the id is found through its place in demoForms(), which is also
    // its place in ids.forms. A name that is not there gives 0.
    auto formId = [&](const QString& name) {
        for (int f = 0; f < forms.size(); ++f)
            if (forms[f].name == name)
                return ids.forms[f];
        return 0;
    };
    auto write = [&](const ControlSpec& c) {
        sql::run(insert, {formId(c.form), c.tble, c.lft, c.reltion, c.rght, c.cycl, c.commnt});
    };
    // Controls derived from the row and column kinds go in first, in the order of forms and
    // tables, then the ones written out by hand.
    for (const FormSpec& f : forms)
        for (const TableSpec& t : f.tables)
            for (const ControlSpec& c : demoTableControls(f, t))
                write(c);
    for (const ControlSpec& c : demoExtraControls())
        write(c);
}

} // namespace kds::demo
