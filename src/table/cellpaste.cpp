/*
 * Tests a pasted block against the table before anything is written and turns its fields into
 * figure writes. The first field that fails refuses the whole block. Writes collected before that
 * field stay in the result, so the caller must look at refusal before using them.
 */
#include "table/cellpaste.h"

#include "common/textutil.h"

#include <cmath>

namespace kds {

namespace {

// The name counts from 1 and includes fixed columns but not fixed rows: data cell (0, 0) with
// fixcols 1 is "Строка 1, Графа 2".
QString cellName(const PasteArea& area, int column, int row)
{
    return QStringLiteral("Строка %1, Графа %2").arg(row + 1).arg(column + area.fixcols + 1);
}

QString refused(const QString& why)
{
    return QStringLiteral("Вставка отменена: ") + why + QStringLiteral(". Ничего не изменено");
}

} // namespace

PasteCheck checkPaste(const cellblock::Block& block, const PasteArea& area)
{
    PasteCheck check;
    if (block.isEmpty()) {
        check.refusal = QStringLiteral("В буфере обмена нет ячеек для вставки");
        return check;
    }
    for (int r = 0; r < block.size(); ++r) {
        for (int c = 0; c < block.at(r).size(); ++c) {
            const int column = area.column + c;
            const int row = area.row + r;
            const QString name = cellName(area, column, row);
            const QString text = block.at(r).at(c).trimmed();
            // Stays 0 for an empty field, which is therefore written as 0 and passes the
            // whole-number test.
            double value = 0.0;
            if (!text.isEmpty() && !cellblock::parsePastedNumber(text, &value)) {
                check.refusal = refused(
                    QStringLiteral("\"%1\" для ячейки %2 не является числом").arg(text, name));
                return check;
            }
            if (column >= area.dataColumns || row >= area.dataRows) {
                // Empty fields past the table's edge (a block copied a little too wide)
                // write nothing.
                if (text.isEmpty())
                    continue;
                check.refusal = refused(QStringLiteral("ячейка %1 лежит вне таблицы").arg(name));
                return check;
            }
            // Asked after the edge test, so the callback is not given cells past the table's end.
            // Without a callback no cell counts as closed.
            if (area.closed && area.closed(column, row)) {
                check.refusal =
                    refused(QStringLiteral("ячейка %1 вычисляется и не принимает ввода").arg(name));
                return check;
            }
            // 3.0 equals its truncated value and is accepted; 2.5 is refused.
            if (!area.fractions && value != std::trunc(value)) {
                check.refusal = refused(QStringLiteral("в таблицу вводятся целые числа, а для "
                                                       "ячейки %1 вставляется %2")
                                            .arg(name, formatNumber(value)));
                return check;
            }
            check.writes.append(
                {column + area.fixcols + 2, row + area.fixrows + 2, value, std::nullopt});
        }
    }
    return check;
}

} // namespace kds
