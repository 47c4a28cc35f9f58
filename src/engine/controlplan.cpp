/*
 * Turns a batch of control texts into a plan of table loads and cell sums, and works out the value
 * of plain arithmetic sides. planControls runs a Planner: each cycle becomes one check per number,
 * repeated passes settle the operands table by table, and a last step marks every side as outside,
 * arithmetic or left to the text reduction. The passes share the list of table slots, the slot now
 * current and the slot loaded in this pass, so the order in which operands are visited decides
 * what is loaded. Only catalogue bounds and idents are read here, and holdsFor asks for them again
 * before a plan is reused. arithmeticValue comes later, when the caller has summed the cells of
 * the pieces.
 */
#include "engine/controlplan.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "engine/controlengine.h"
#include "engine/formulaparser.h"

#include <QHash>
#include <charconv>
#include <cmath>

namespace kds {

namespace {

const QString kOutside = QStringLiteral("ВПТ");
const QString kRowsMarker = QStringLiteral("СТР");
const QString kColumnsMarker = QStringLiteral("ГР");

bool isMarkedChar(QChar c)
{
    return c == u'(' || c == u')' || c == u'*' || c == u'+' || c == u'-' || c == u'/';
}

// The slot is tested first because a summed piece keeps its operand text; one character alone is
// not enough either, since an operand such as "5" is also that short.
bool isSeparator(const ControlPlan::Piece& piece)
{
    return piece.slot < 0 && piece.text.size() == 1 && isMarkedChar(piece.text.at(0));
}

ControlPlan::Piece textPiece(const QString& text)
{
    ControlPlan::Piece piece;
    piece.text = text;
    return piece;
}

// A side while the passes work on it: its pieces once it has been split, its raw text before.
struct SideWork {
    QString raw;
    bool started = false;
    bool done = false;
    ControlPlan::Side side;
};

SideWork sideOf(const QString& raw)
{
    SideWork work;
    work.raw = raw;
    return work;
}

// The sides are kept beside the check while the passes run; check.left and check.right stay empty
// until run moves the finished sides in.
struct CheckWork {
    ControlPlan::Check check;
    SideWork left, right;
};

// Walks the passes of the evaluation without figures: each pass loads the table of the first
// operand still open and resolves the operands that name it, as the evaluation with figures
// does, and records what each operand sums.
class Planner {
public:
    // Slot 0 is the held table and m_current starts there, so operands that name no table read the
    // held cells until a pass loads something.
    Planner(const Catalogues& catalogues, const ControlPlan::Table& held) : m_catalogues(catalogues)
    {
        m_plan.tables << held;
    }

    // Repeats passes until one loads nothing. A load settles, fails or marks as outside at least
    // the operand that asked for it, so the loop ends. With operands naming tables A, B and A,
    // pass one loads A and settles the first and third, pass two loads B, and pass three loads
    // nothing and stops.
    ControlPlan run(const QList<ControlRow>& batch, const QString& context)
    {
        expandCycles(batch, context);
        do {
            m_loadedInPass = -1;
            for (CheckWork& work : m_checks) {
                if (work.check.failed)
                    continue;
                if (!work.left.done)
                    work.left.done = evaluateSide(work.left, work.check);
                // The failed flag is looked at again because the left side may have just set it;
                // the right side then stays unsplit and finish keeps its raw text.
                if (!work.check.failed && !work.right.done)
                    work.right.done = evaluateSide(work.right, work.check);
            }
        } while (m_loadedInPass >= 0);
        for (CheckWork& work : m_checks) {
            finish(work.left);
            finish(work.right);
            work.check.left = std::move(work.left.side);
            work.check.right = std::move(work.right.side);
            m_plan.checks << work.check;
        }
        // This is the last table loaded, or the held one when no pass loaded anything, so it can
        // be handed in as held for the next batch.
        m_plan.after = m_plan.tables.at(m_current);
        return m_plan;
    }

private:
    // A cycle on rows whose list expands to 2 and 5 gives two checks with the cycle texts СТР2 and
    // СТР5, each followed by the context. A list that expands to nothing gives no check. An error
    // in the expansion is not caught here and ends the planning of the whole batch.
    void expandCycles(const QList<ControlRow>& batch, const QString& context)
    {
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const ControlRow& row = batch.at(i);
            const QString cycle = FormulaParser::upper(row.cycl.trimmed());
            CheckWork work{{int(i), context, false, {}, {}}, sideOf(row.lft), sideOf(row.rght)};
            if (cycle.isEmpty()) {
                m_checks << work;
                continue;
            }
            const QString prefix = cycle.startsWith(kColumnsMarker) ? kColumnsMarker
                                   : cycle.startsWith(kRowsMarker)  ? kRowsMarker
                                                                    : QString();
            if (prefix.isEmpty()) {
                // Not a cycle of the language: reported as it stands rather than guessed at.
                work.check.cycle = row.cycl + context;
                work.check.failed = true;
                m_checks << work;
                continue;
            }
            QString list = cycle.mid(prefix.size());
            if (list.startsWith(u'['))
                list = list.mid(1, list.size() - 2);
            for (int n : FormulaParser::expandToNumbers(list)) {
                work.check.cycle = prefix + QString::number(n) + context;
                m_checks << work;
            }
        }
    }

    // Returns true when the side needs no further pass.
    bool evaluateSide(SideWork& work, ControlPlan::Check& check)
    {
        // The text is split on the first visit only; later passes go on with the same pieces, some
        // of them already settled.
        if (!work.started) {
            work.started = true;
            QString text = FormulaParser::upper(work.raw);
            if (text.contains(kOutside)) {
                work.side.pieces = {textPiece(work.raw)};
                return true;
            }
            split(FormulaParser::bracketTables(text), work.side.pieces);
        }
        m_pending = false;
        bool outside = false;
        for (ControlPlan::Piece& piece : work.side.pieces) {
            if (piece.slot >= 0 || isSeparator(piece))
                continue;
            resolve(piece, check);
            outside = outside || piece.text.contains(kOutside);
        }
        // A side with an outside note is finished even if other operands still wait, because it
        // fails whatever they would sum to, and no table needs loading for them.
        return !m_pending || outside;
    }

    // Operands land on even indexes and separators on odd ones, with empty operands kept to hold
    // the rhythm: "12+(7)" becomes "12", "+", "", "(", "7", ")", "". arithmeticOf relies on this
    // alternation.
    static void split(const QString& text, QList<ControlPlan::Piece>& pieces)
    {
        QString operand;
        for (QChar c : text) {
            if (!isMarkedChar(c)) {
                operand += c;
                continue;
            }
            pieces << textPiece(operand) << textPiece(QString(c));
            operand.clear();
        }
        pieces << textPiece(operand);
    }

    // Settles one operand or leaves it for a later pass. The first operand that names a table
    // picks the table of the pass, and others naming the same one join it. An operand without a
    // table reads the current slot only while this pass has loaded nothing: when it follows an
    // operand of table A, it waits in pass one and reads A in pass two. An operand whose table is
    // unknown keeps its text.
    void resolve(ControlPlan::Piece& piece, ControlPlan::Check& check)
    {
        const QString& operand = piece.text;
        if (check.failed || FormulaParser::isNumberOrEmpty(operand) || operand.contains(kOutside))
            return;
        const ReferenceParts parts = FormulaParser::referenceParts(operand + check.cycle);
        if (parts.namesFormOrTable()) {
            const QString table = parts.tableNumber();
            if (m_loadedInPass >= 0) {
                const ControlPlan::Table& loaded = m_plan.tables.at(m_loadedInPass);
                if (loaded.form != parts.form || loaded.table != table) {
                    m_pending = true; // a later pass loads its table
                    return;
                }
            } else if (!load(parts.form, table)) {
                m_pending = true;
                return;
            }
        } else if (m_loadedInPass >= 0) {
            m_pending = true;
            return;
        }
        sumOfCells(parts.rows, parts.columns, check, piece);
    }

    bool load(const QString& form, const QString& table)
    {
        const TableBounds bounds = m_catalogues.tableBounds(form, table);
        const ControlPlan::Table looked{form, table, bounds,
                                        bounds.found() ? m_catalogues.tableId(form, table) : -1};
        // Failed lookups are recorded too, since a table that appears in the catalogue later would
        // change the plan.
        m_plan.lookups << looked;
        if (!bounds.found())
            return false;
        // The new slot is added without comparing it with slot 0, so a held table that the batch
        // names gets a slot of its own.
        m_plan.tables << looked;
        m_current = int(m_plan.tables.size() - 1);
        m_loadedInPass = m_current;
        return true;
    }

    void sumOfCells(const QString& rowsList, const QString& columnsList, ControlPlan::Check& check,
                    ControlPlan::Piece& piece)
    {
        const QList<int>* rows = nullptr;
        const QList<int>* columns = nullptr;
        try {
            rows = &expanded(rowsList);
            columns = &expanded(columnsList);
        } catch (const KdsError&) {
            // A broken list inside an operand fails this check alone, unlike a broken cycle list,
            // which stops the batch.
            check.failed = true;
            return;
        }
        const ControlPlan::Table& table = m_plan.tables.at(m_current);
        const TableBounds& b = table.bounds;
        QList<std::pair<int, int>> cells;
        for (int g : *columns) {
            for (int r : *rows) {
                // Written numbers become storage positions. With bounds of 6 columns and 11 rows,
                // 1 fixed column and 2 fixed rows, columns 2 to 5 and rows 1 to 8 are accepted,
                // and column 3, row 4 is stored as (4, 7).
                if (g < b.fixcols + 1 || g > b.columns - 1 || r < 1 || r > b.rows - 1 - b.fixrows) {
                    // The first cell found outside replaces the operand with a note and drops the
                    // cells gathered so far; the slot stays -1, so finish sees the text.
                    piece.text = QStringLiteral("ВПТ %1%2 гр%3стр%4")
                                     .arg(table.form, table.table)
                                     .arg(g)
                                     .arg(r);
                    return;
                }
                cells.append({g + 1, b.fixrows + r + 1});
            }
        }
        piece.slot = m_current;
        piece.cells = std::move(cells);
    }

    const QList<int>& expanded(const QString& list)
    {
        auto it = m_expanded.constFind(list);
        if (it == m_expanded.constEnd())
            it = m_expanded.insert(list, FormulaParser::expandToNumbers(list));
        return *it;
    }

    static void finish(SideWork& work)
    {
        ControlPlan::Side& side = work.side;
        // A side is still unsplit when its check failed before the side's turn came; the raw text
        // then stands as its single piece.
        if (!work.started) {
            side.pieces = {textPiece(work.raw)};
        }
        for (const ControlPlan::Piece& piece : side.pieces)
            if (piece.slot < 0 && piece.text.contains(kOutside))
                side.outside = true;
        side.arithmetic = arithmeticOf(side);
    }

    // A side of terms joined by * / - + only, each term a sum or a plain number.
    static ControlPlan::Arithmetic arithmeticOf(const ControlPlan::Side& side)
    {
        ControlPlan::Arithmetic a;
        if (side.outside)
            return a;
        for (qsizetype i = 0; i < side.pieces.size(); ++i) {
            const ControlPlan::Piece& piece = side.pieces.at(i);
            const bool termExpected = i % 2 == 0;
            if (!termExpected) {
                const QChar op = piece.text.at(0);
                if (!isSeparator(piece) || op == u'(' || op == u')')
                    return {};
                a.ops << char(op.unicode());
                continue;
            }
            if (isSeparator(piece))
                return {};
            double literal = std::nan(""); // a sum: its value comes with the figures
            // An operand left unresolved or an empty term, as before the sign in "-5", is no
            // number and leaves the side to the text reduction.
            if (piece.slot < 0) {
                if (!FormulaParser::isNumber(piece.text))
                    return {};
                try {
                    literal = FormulaParser::toNumber(piece.text);
                } catch (const KdsError&) {
                    return {};
                }
            }
            a.items << int(i);
            a.literal << literal;
        }
        a.usable = !a.items.isEmpty() && a.ops.size() == a.items.size() - 1;
        return a;
    }

    const Catalogues& m_catalogues;
    ControlPlan m_plan;
    QList<CheckWork> m_checks;
    QHash<QString, QList<int>> m_expanded;
    int m_current = 0;       // the table whose cells operands without a table read
    int m_loadedInPass = -1; // the table loaded in the current pass
    bool m_pending = false;  // an operand of the side being evaluated was left for later
};

double apply(char op, double l, double r)
{
    switch (op) {
    case '*':
        return l * r;
    case '/':
        return r == 0 ? 0.0 : l / r; // a division by zero in a control is 0.00
    case '-':
        return l - r;
    default:
        return l + r;
    }
}

} // namespace

// Repeats each recorded lookup and compares the answers. The ident is compared only for a table
// that was found, because the index of a missing one must not reach tableMatrix.
bool ControlPlan::holdsFor(const Catalogues& catalogues) const
{
    for (const Table& t : lookups) {
        const int index = catalogues.tableIndex(t.form, t.table);
        const TableBounds bounds = catalogues.tableBoundsAt(index);
        if (bounds != t.bounds
            || (bounds.found() && catalogues.tableMatrix.at(index)[Catalogues::Ident] != t.ident))
            return false;
    }
    return true;
}

ControlPlan planControls(const QList<ControlRow>& batch, const QString& context,
                         const Catalogues& catalogues, const ControlPlan::Table& held)
{
    return Planner(catalogues, held).run(batch, context);
}

QString twoDecimalsText(double value)
{
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // Fixed notation of a very large value, 1e70 for instance, does not fit the buffer.
    if (error != std::errc())
        return formatNumber(value, 2);
    const QString text = QString::fromLatin1(buffer, end - buffer);
    // -0.00 would not read back as the same text as 0.00.
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

double roundedToTwoDecimals(double value)
{
    // Whole numbers, most figures, read back as they are.
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return value == 0 ? 0.0 : value;
    // Rounding goes through the decimal text, so the result is exactly what that text reads back
    // as: 2.005 is stored slightly below its written value and gives 2.00.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // NaN makes arithmeticValue return false, since it accepts finite results only.
    if (error != std::errc())
        return std::nan("");
    double rounded = 0;
    std::from_chars(buffer, end, rounded);
    return rounded == 0 ? 0.0 : rounded;
}

bool arithmeticValue(const ControlPlan::Arithmetic& arithmetic,
                     const QVarLengthArray<double, 32>& pieceValues, double& value)
{
    if (!arithmetic.usable)
        return false;
    QVarLengthArray<double, 16> items;
    QVarLengthArray<char, 16> ops(arithmetic.ops.begin(), arithmetic.ops.end());
    for (qsizetype i = 0; i < arithmetic.items.size(); ++i) {
        const int piece = arithmetic.items.at(i);
        const double literal = arithmetic.literal.at(i);
        // A literal of NaN marks a sum; a piece index beyond the values given also yields NaN and
        // ends in false.
        const double v = std::isnan(literal) ? pieceValues.value(piece, literal) : literal;
        if (std::isnan(v) || v < 0)
            return false;
        items.append(v);
    }
    // The operators are not of equal rank in pairs as in school arithmetic. For 2+10/4*2 the
    // product comes first, 4*2 = 8, then 10/8 = 1.25, then 2+1.25 = 3.25.
    for (char op : {'*', '/', '-', '+'}) {
        for (qsizetype i = 0; i < ops.size();) {
            if (ops[i] != op) {
                ++i;
                continue;
            }
            const double result = roundedToTwoDecimals(apply(op, items[i], items[i + 1]));
            if (!std::isfinite(result))
                return false;
            // The result takes the left item's place and the right item goes with the operator, so
            // there stays one item more than operators and items[0] is the value at the end.
            items[i] = result;
            items.remove(i + 1);
            ops.remove(i);
            i = 0; // the leftmost one again
        }
    }
    value = items[0];
    return true;
}

} // namespace kds
