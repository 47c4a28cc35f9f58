/*
 * Measures how far each institution has filled in its forms for one year and presents the result
 * as text or as a workbook. build combines the forms and their data areas from the catalogues, the
 * tree and the type assignments from the main database, and the row counts from the data database.
 * Builder then walks the tree depth first, so a parent's line stands before its children's and the
 * totals are summed on the way back up. writeWorkbook takes its heading and last column from
 * textLines, so the two must keep the same line and field order.
 */
#include "organisation/completeness.h"

#include "common/kdserror.h"
#include "office/sheetprintlayout.h"
#include "office/xlsxworkbookwriter.h"
#include "organisation/admstructure.h"
#include "organisation/presencereport.h"
#include "shell/catalogues.h"
#include "storage/sql.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace kds::completeness {

namespace {

// The order of the returned list fixes the columns: entry i here belongs to entry i of
// Line::percent and Line::complete. A form without a usable table still gets its column, with area
// 0.
QList<Form> formsOf(const Catalogues& c)
{
    QList<Form> forms;
    for (int formId : c.formIds) {
        const QString name = c.formNameOfId(formId);
        if (c.netForms.contains(name, Qt::CaseInsensitive))
            continue;
        Form form{formId, name, {}, 0};
        const QString key = Catalogues::tableKey(name, QString());
        for (qsizetype i = 0; i < c.tables.size(); ++i) {
            if (!c.tables.at(i).startsWith(key, Qt::CaseInsensitive))
                continue;
            const auto& m = c.tableMatrix.at(i);
            // Fixed columns and rows hold no figures, so they are taken off first: 7 columns with
            // 2 fixed and 20 rows with 3 fixed give 5 * 17 = 85 data cells.
            const double area = double(m[Catalogues::ColCount] - m[Catalogues::FixCols])
                                * double(m[Catalogues::RowCount] - m[Catalogues::FixRows]);
            // A table with no data cells is dropped whole; were its ident kept, the form could not
            // be complete without figures in it.
            if (area <= 0)
                continue;
            form.tables << m[Catalogues::Ident];
            form.area += area;
        }
        forms << form;
    }
    return forms;
}

// The form ids assigned to each institution type.
QHash<int, QSet<int>> formsOfTypes(const QSqlDatabase& main)
{
    QHash<int, QSet<int>> assigned;
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT medicalsid, formsid FROM med_type_forms"));
    while (sql::next(q))
        assigned[q.value(0).toInt()].insert(q.value(1).toInt());
    return assigned;
}

// Depth first, a node before its children. The pointer leads into the list passed in, so that list
// must outlive it; build keeps its tree until the end for this reason.
const AdmTreeNode* findNode(const QList<AdmTreeNode>& nodes, int id)
{
    for (const AdmTreeNode& node : nodes) {
        if (node.row.id == id)
            return &node;
        if (const AdmTreeNode* found = findNode(node.children, id))
            return found;
    }
    return nullptr;
}

// Holds references only, so the matrix, the counts and the types must outlive it. Matrix::forms
// has to be filled before add is called, because it gives each line its number of columns.
class Builder {
public:
    Builder(Matrix& m, const QHash<int, QMap<int, int>>& counts, const QHash<int, QSet<int>>& types)
        : m_matrix(m), m_counts(counts), m_types(types)
    {}

    // Adds the node's line and those below it; returns its counts (complete, expected).
    std::pair<int, int> add(const AdmTreeNode& node, int depth)
    {
        // The line is reached by index, not by reference: the recursive calls append to the same
        // list and may move its elements.
        const qsizetype at = m_matrix.lines.size();
        Line line{node.row.id, node.row.unit, depth, !node.isLeaf(), {}, {}, 0, 0};
        m_matrix.lines << line;
        if (node.isLeaf()) {
            fillInstitution(m_matrix.lines[at], node.row.medicalType);
        } else {
            for (const AdmTreeNode& child : node.children) {
                // Groups add up counts, not percentages: children with 3 of 5 and 1 of 15 give 4
                // of 20, that is 20%.
                const auto [complete, expected] = add(child, depth + 1);
                m_matrix.lines[at].completeForms += complete;
                m_matrix.lines[at].expectedForms += expected;
            }
            // Empty cells for a group keep its line as long as an institution's, so the last field
            // falls into the same column.
            m_matrix.lines[at].percent = QList<std::optional<int>>(m_matrix.forms.size());
            m_matrix.lines[at].complete = QList<bool>(m_matrix.forms.size(), false);
        }
        return {m_matrix.lines[at].completeForms, m_matrix.lines[at].expectedForms};
    }

private:
    void fillInstitution(Line& line, int type) const
    {
        // A unit without stored rows gets an empty map here, and so 0% for each expected form.
        const QMap<int, int> counts = m_counts.value(line.unitId);
        const auto assigned = m_types.constFind(type);
        for (const Form& form : m_matrix.forms) {
            // An institution without a type is shown every form, as its forms list does.
            const bool expected =
                type == -1 || (assigned != m_types.constEnd() && assigned->contains(form.id));
            if (!expected) {
                // The placeholders keep both lists in step with the forms, while the expected
                // count stays as it is.
                line.percent << std::nullopt;
                line.complete << false;
                continue;
            }
            qint64 stored = 0;
            // Starts false for a form without tables, which would otherwise count as complete with
            // no figures at all.
            bool everyTable = !form.tables.isEmpty();
            for (int t : form.tables) {
                // Complete means at least one row in each table, not a full form. With tables of
                // 60 and 40 cells, counts of 50 and 0 give 50% and incomplete, while 1 and 1 give
                // 2% and complete.
                const int n = counts.value(t, 0);
                stored += n;
                everyTable = everyTable && n > 0;
            }
            // The test of the area prevents a division by zero. The result is not capped at 100
            // here; fillColour clamps it for the colour.
            line.percent << (form.area > 0 ? int(std::nearbyint(100.0 * double(stored) / form.area))
                                           : 0);
            line.complete << everyTable;
            ++line.expectedForms;
            line.completeForms += everyTable ? 1 : 0;
        }
    }

    Matrix& m_matrix;
    const QHash<int, QMap<int, int>>& m_counts;
    const QHash<int, QSet<int>>& m_types;
};

} // namespace

Matrix build(const Catalogues& catalogues, const QSqlDatabase& main, const QSqlDatabase& data,
             int year, int nodeId)
{
    Matrix matrix;
    matrix.forms = formsOf(catalogues);
    const QList<AdmTreeNode> tree = readAdmTree(main);
    QList<const AdmTreeNode*> roots;
    // A chosen node starts at depth 0 like a root of the tree, so the indentation counts from it.
    if (nodeId == 0) {
        for (const AdmTreeNode& node : tree)
            roots << &node;
    } else if (const AdmTreeNode* node = findNode(tree, nodeId)) {
        roots << node;
    } else {
        throw KdsError(
            QStringLiteral("Узел административной структуры с кодом %1 не найден").arg(nodeId));
    }
    // Named variables, not temporaries in the constructor call, because Builder keeps references
    // to them.
    const QHash<int, QMap<int, int>> counts = presence::countRowsPerUnit(data, year);
    const QHash<int, QSet<int>> types = formsOfTypes(main);
    Builder builder(matrix, counts, types);
    for (const AdmTreeNode* root : roots)
        builder.add(*root, 0);
    return matrix;
}

// The heading is entry 0, so the text of matrix.lines[i] is entry i + 1.
QStringList textLines(const Matrix& matrix)
{
    QStringList heading{QStringLiteral("Учреждение")};
    for (const Form& f : matrix.forms)
        heading << f.name;
    heading << QStringLiteral("Полных форм");
    QStringList out{heading.join(u'\t')};
    for (const Line& line : matrix.lines) {
        QStringList fields{QString(line.depth * 2, u' ') + line.name};
        for (const std::optional<int>& p : line.percent)
            fields << (p ? QString::number(*p) + u'%' : QString());
        fields << QStringLiteral("%1 из %2 (%3%)")
                      .arg(line.completeForms)
                      .arg(line.expectedForms)
                      .arg(line.sharePercent());
        out << fields.join(u'\t');
    }
    return out;
}

// Returns 0xRRGGBB, interpolated per channel. For 25, p is 0.25 and the step within the lower half
// 0.5: red 249.5 becomes 250, green 217, blue 175.5 becomes 176, so 0xFAD9B0.
quint32 fillColour(int percent)
{
    // Light red, then yellow at half, then green: the same scale as the window's.
    const double p = std::clamp(percent, 0, 100) / 100.0;
    const auto mix = [](int a, int b, double t) { return int(std::lround(a + (b - a) * t)); };
    int r, g, b;
    if (p < 0.5) {
        r = mix(0xF4, 0xFF, p * 2);
        g = mix(0xC7, 0xEB, p * 2);
        b = mix(0xC3, 0x9C, p * 2);
    } else {
        // At exactly half the step is 0 and gives 0xFFEB9C, the colour the lower half runs
        // towards, so the scale has no jump.
        r = mix(0xFF, 0xB7, (p - 0.5) * 2);
        g = mix(0xEB, 0xE1, (p - 0.5) * 2);
        b = mix(0x9C, 0xCD, (p - 0.5) * 2);
    }
    return quint32(r) << 16 | quint32(g) << 8 | quint32(b);
}

void writeWorkbook(const Matrix& matrix, const QString& caption, const QString& path)
{
    XlsxWorkbookWriter book;
    XlsxSheet& sheet = book.addSheet();
    sheet.setText(1, 1, caption);
    const QStringList lines = textLines(matrix);
    const QStringList heading = lines.first().split(u'\t');
    XlsxFormat bold;
    bold.bold = true;
    bold.borders = true;
    for (qsizetype c = 0; c < heading.size(); ++c) {
        sheet.setText(3, int(c) + 1, heading.at(c));
        sheet.setFormat({3, int(c) + 1, 3, int(c) + 1}, bold);
    }
    // Rows count from 1: the caption is in row 1, the heading in row 3, and line i in row i + 4.
    for (qsizetype i = 0; i < matrix.lines.size(); ++i) {
        const Line& line = matrix.lines.at(i);
        const int row = int(i) + 4;
        sheet.setText(row, 1, line.name);
        XlsxFormat name;
        // Depth goes into the cell format here, not into leading spaces as in textLines, so the
        // name is stored unpadded.
        name.indent = line.depth;
        name.bold = line.group;
        name.borders = true;
        sheet.setFormat({row, 1, row, 1}, name);
        for (qsizetype f = 0; f < line.percent.size(); ++f) {
            const int column = int(f) + 2;
            XlsxFormat cell;
            cell.borders = true;
            // A form that is not expected leaves a bordered cell without number or fill, unlike 0,
            // which is written and coloured.
            if (const std::optional<int>& p = line.percent.at(f)) {
                sheet.setNumber(row, column, *p);
                cell.fill = fillColour(*p);
            }
            sheet.setFormat({row, column, row, column}, cell);
        }
        const int last = int(matrix.forms.size()) + 2;
        // Takes the text after the last tab, the "N из M (P%)" field; i + 1 steps over the
        // heading.
        sheet.setText(row, last, lines.at(i + 1).section(u'\t', -1));
        XlsxFormat share;
        share.borders = true;
        share.bold = line.group;
        share.fill = fillColour(line.sharePercent());
        sheet.setFormat({row, last, row, last}, share);
    }
    sheet.setColumnWidth(1, 45);
    for (qsizetype f = 0; f < matrix.forms.size(); ++f)
        sheet.setColumnWidth(int(f) + 2, 10);
    sheet.setColumnWidth(int(matrix.forms.size()) + 2, 22);
    setSheetPrintLayout(sheet, caption, std::pair{3, 3});
    book.save(path);
}

} // namespace kds::completeness
