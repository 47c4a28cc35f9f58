/*
 * Holds one table's figures in a flat list and fills it from the database. The bounds are set once
 * by the constructor, and access goes through contains() before index(), so coordinates outside
 * read as 0 and writes to them are dropped. loadFigures zeroes the array, picks the query by
 * working mode and then either sums or sets the rows it gets.
 */
#include "table/figurearray.h"

#include "shell/programstate.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds {

// With fixcols 2, fixrows 1, colcount 6 and rowcount 4 the array spans columns 3 to 7 and rows 2
// to 5, which makes 20 values. If either range is reversed, the list stays empty and contains() is
// false everywhere.
FigureArray::FigureArray(int fixcols, int fixrows, int colcount, int rowcount)
    : m_firstColumn(fixcols + 1), m_lastColumn(colcount + 1), m_firstRow(fixrows + 1),
      m_lastRow(rowcount + 1) {
    if (m_lastColumn >= m_firstColumn && m_lastRow >= m_firstRow)
        m_values.fill(0.0,
                      qsizetype(m_lastColumn - m_firstColumn + 1) * (m_lastRow - m_firstRow + 1));
}

bool FigureArray::contains(int column, int row) const {
    return !m_values.isEmpty() && column >= m_firstColumn && column <= m_lastColumn
           && row >= m_firstRow && row <= m_lastRow;
}

// The strict comparisons leave out the first column and the first row, which contains() accepts.
bool FigureArray::holdsFigure(int column, int row) const {
    return contains(column, row) && column > m_firstColumn && row > m_firstRow;
}

// Values lie column by column. In a span of columns 3 to 7 and rows 2 to 5, column 4 and row 3
// give 1 * 4 + 1 = 5. The result is valid only for coordinates that contains() accepts.
qsizetype FigureArray::index(int column, int row) const {
    return qsizetype(column - m_firstColumn) * (m_lastRow - m_firstRow + 1) + (row - m_firstRow);
}

double FigureArray::at(int column, int row) const {
    return contains(column, row) ? m_values.at(index(column, row)) : 0.0;
}

void FigureArray::set(int column, int row, double value) {
    if (contains(column, row))
        m_values[index(column, row)] = value;
}

void FigureArray::add(int column, int row, double value) {
    if (contains(column, row))
        m_values[index(column, row)] += value;
}

void FigureArray::fill(double value) {
    m_values.fill(value);
}

void loadFigures(const ProgramState& state, int tableId, FigureArray& array) {
    array.fill(0.0);
    const bool types = state.mode == QLatin1String("Types");
    QSqlQuery q;
    if (types) {
        const QList<qint64> ids = sql::parseIdList(state.selection);
        // An empty selection leaves the array at zero and avoids an IN list without entries.
        if (ids.isEmpty())
            return;
        QVariantList values{state.workingYear, tableId};
        for (qint64 id : ids)
            values << id;
        q = sql::exec(state.dataDb(),
                      QStringLiteral("SELECT \"column\", \"row\", data FROM data WHERE year = ? "
                                     "AND \"table\" = ? AND hospital IN (%1)")
                          .arg(sql::placeholders(ids.size())),
                      values);
    } else {
        if (state.currentUnit == 0)
            return;
        q = sql::exec(state.dataDb(),
                      QStringLiteral("SELECT \"column\", \"row\", data FROM %1 WHERE year = ? "
                                     "AND \"table\" = ? AND hospital = ?")
                          .arg(state.figuresTable()),
                      {state.workingYear, tableId, state.currentUnit});
    }
    while (q.next()) {
        const int column = q.value(0).toInt();
        const int row = q.value(1).toInt();
        // Several institutions can supply the same cell, so "Types" adds; this relies on the
        // zeroing at the start. Otherwise a later row for the same cell replaces the earlier one.
        if (array.holdsFigure(column, row))
            types ? array.add(column, row, q.value(2).toDouble())
                  : array.set(column, row, q.value(2).toDouble());
    }
}

} // namespace kds
