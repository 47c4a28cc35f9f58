/*
 * Writes changes of one set's grid to three tables: col_titles and row_titles hold titles with
 * sizes, formulas holds the cells. Number 0 on either axis is the title row or column, formula
 * cells start at 1, and identifiers share the formulas table under column -1 with their number as
 * the row. Structural edits go through shift, which renumbers titles and formulas together, so
 * both must change in the same transaction. Nothing is cached here; a caller has to read the grid
 * again to see the result.
 */
#include "indicators/indicatorgridedit.h"

#include "common/kdserror.h"
#include "common/textutil.h"
#include "storage/sql.h"

namespace kds {

// In a formula cell "А1 + 2" becomes "А1+2"; tabs and line ends stay. A single blank is let
// through before the stripping, which would otherwise turn it back into an empty text.
QString IndicatorGridEdit::okText(const QString& edited, bool currentIsFormulaCell)
{
    if (edited.isEmpty())
        return QStringLiteral(" ");
    if (edited == QLatin1String(" ") || !currentIsFormulaCell)
        return edited;
    QString text = edited;
    text.remove(QLatin1Char(' '));
    return text;
}

// Callers select the constant 1, so the answer speaks for the record itself and not for a column
// that may hold NULL.
bool IndicatorGridEdit::exists(const QString& statement, const QVariantList& values) const
{
    return sql::scalar(m_db, statement, values).isValid();
}

void IndicatorGridEdit::storeCell(int row, int column, const QString& text, int width, int height)
{
    const QString stored = shownToStored(text);
    // The corner belongs to both axes and is kept twice, as title 0 of the columns and title 0 of
    // the rows. Either record may be missing, so each is updated or inserted on its own, and one
    // transaction keeps the two texts equal.
    if (row == 0 && column == 0) {
        const bool hasColumn = exists(
            QStringLiteral("SELECT 1 FROM col_titles WHERE term = ? AND \"column\" = 0"), {m_term});
        const bool hasRow = exists(
            QStringLiteral("SELECT 1 FROM row_titles WHERE term = ? AND \"row\" = 0"), {m_term});
        Transaction tx(m_db);
        if (hasColumn)
            sql::exec(m_db,
                      QStringLiteral("UPDATE col_titles SET title = ? WHERE term = ? AND "
                                     "\"column\" = 0"),
                      {stored, m_term});
        else
            sql::exec(m_db, QStringLiteral("INSERT INTO col_titles VALUES (?, 0, ?, ?)"),
                      {m_term, stored, width});
        if (hasRow)
            sql::exec(
                m_db,
                QStringLiteral("UPDATE row_titles SET title = ? WHERE term = ? AND \"row\" = 0"),
                {stored, m_term});
        else
            sql::exec(m_db, QStringLiteral("INSERT INTO row_titles VALUES (?, 0, ?, ?)"),
                      {m_term, stored, height});
        tx.commit();
        return;
    }
    // Row titles. The height is used only when the record is inserted; an update changes the title
    // and leaves the stored height alone.
    if (column == 0) {
        if (exists(QStringLiteral("SELECT 1 FROM row_titles WHERE term = ? AND \"row\" = ?"),
                   {m_term, row}))
            sql::exec(
                m_db,
                QStringLiteral("UPDATE row_titles SET title = ? WHERE term = ? AND \"row\" = ?"),
                {stored, m_term, row});
        else
            sql::exec(m_db, QStringLiteral("INSERT INTO row_titles VALUES (?, ?, ?, ?)"),
                      {m_term, row, stored, height});
        return;
    }
    if (row == 0) {
        if (exists(QStringLiteral("SELECT 1 FROM col_titles WHERE term = ? AND \"column\" = ?"),
                   {m_term, column}))
            sql::exec(m_db,
                      QStringLiteral("UPDATE col_titles SET title = ? WHERE term = ? AND "
                                     "\"column\" = ?"),
                      {stored, m_term, column});
        else
            sql::exec(m_db, QStringLiteral("INSERT INTO col_titles VALUES (?, ?, ?, ?)"),
                      {m_term, column, stored, width});
        return;
    }
    // What remains is a formula cell, with row and column both nonzero. It has no size of its own,
    // so width and height are ignored.
    if (exists(QStringLiteral("SELECT 1 FROM formulas WHERE term = ? AND \"row\" = ? AND "
                              "\"column\" = ?"),
               {m_term, row, column}))
        sql::exec(m_db,
                  QStringLiteral("UPDATE formulas SET formula = ? WHERE term = ? AND \"row\" = ? "
                                 "AND \"column\" = ?"),
                  {stored, m_term, row, column});
    else
        sql::exec(m_db, QStringLiteral("INSERT INTO formulas VALUES (?, ?, ?, ?)"),
                  {m_term, row, column, stored});
}

// Updates only: a number without a record changes nothing, so the identifier has to be created by
// appendIdentifier first.
void IndicatorGridEdit::storeIdentifier(int number, const QString& text)
{
    sql::exec(m_db,
              QStringLiteral("UPDATE formulas SET formula = ? WHERE term = ? AND \"row\" = ? AND "
                             "\"column\" = -1"),
              {text, m_term, number});
}

// Numbering starts at 0 with the title row, so the count is also the next free number: rows 0 to 3
// make a count of 4, and the new row becomes 4. The caller's count must therefore be up to date.
int IndicatorGridEdit::appendRow(int rowCount, int height)
{
    sql::exec(m_db, QStringLiteral("INSERT INTO row_titles VALUES (?, ?, ?, ?)"),
              {m_term, rowCount, kNewRow, height});
    return rowCount;
}

int IndicatorGridEdit::appendColumn(int columnCount, int width)
{
    sql::exec(m_db, QStringLiteral("INSERT INTO col_titles VALUES (?, ?, ?, ?)"),
              {m_term, columnCount, kNewColumn, width});
    return columnCount;
}

// Moves the titles and cell formulas of an axis ("row" or "column") from `from` on by `by`.
// Identifier formulas (column -1) never move: their row is their number.
void IndicatorGridEdit::shift(const QString& titles, const QString& axis, int from, int by)
{
    // Table and column names cannot be bound as values, so they are put into the text; the callers
    // in this class pass fixed names. With from = 3 and by = 1, titles 3, 4, 5 become 4, 5, 6, and
    // the formulas below follow in the same way.
    sql::exec(m_db,
              QStringLiteral("UPDATE %1 SET \"%2\" = \"%2\" + ? WHERE term = ? AND \"%2\" >= ?")
                  .arg(titles, axis),
              {by, m_term, from});
    sql::exec(m_db,
              QStringLiteral("UPDATE formulas SET \"%1\" = \"%1\" + ? WHERE term = ? AND "
                             "\"column\" >= 1 AND \"%1\" >= ?")
                  .arg(axis),
              {by, m_term, from});
}

// Only makes room: the freed number gets no title record until storeCell inserts one. The title
// row, or a row of -1, leaves the grid unchanged.
void IndicatorGridEdit::insertRowBefore(int row)
{
    if (row < 1)
        return;
    Transaction tx(m_db);
    shift(QStringLiteral("row_titles"), QStringLiteral("row"), row, 1);
    tx.commit();
}

void IndicatorGridEdit::insertColumnBefore(int column)
{
    if (column < 1)
        return;
    Transaction tx(m_db);
    shift(QStringLiteral("col_titles"), QStringLiteral("column"), column, 1);
    tx.commit();
}

// Clears the row before closing the gap. Deleting row 3 turns 4 into 3 and 5 into 4; if the shift
// came first, the old row 4 would land on 3 and be deleted with it.
void IndicatorGridEdit::deleteRow(int row)
{
    if (row < 1)
        throw KdsError(kTitleRowUndeletable);
    Transaction tx(m_db);
    sql::exec(m_db, QStringLiteral("DELETE FROM row_titles WHERE term = ? AND \"row\" = ?"),
              {m_term, row});
    // The column condition spares the identifier whose number happens to equal this row.
    sql::exec(m_db,
              QStringLiteral("DELETE FROM formulas WHERE term = ? AND \"row\" = ? AND "
                             "\"column\" >= 1"),
              {m_term, row});
    shift(QStringLiteral("row_titles"), QStringLiteral("row"), row + 1, -1);
    tx.commit();
}

void IndicatorGridEdit::deleteColumn(int column)
{
    if (column < 1)
        throw KdsError(kTitleColumnUndeletable);
    Transaction tx(m_db);
    sql::exec(m_db, QStringLiteral("DELETE FROM col_titles WHERE term = ? AND \"column\" = ?"),
              {m_term, column});
    // Needs no extra guard for identifiers: the column is at least 1 here, and theirs is -1.
    sql::exec(m_db, QStringLiteral("DELETE FROM formulas WHERE term = ? AND \"column\" = ?"),
              {m_term, column});
    shift(QStringLiteral("col_titles"), QStringLiteral("column"), column + 1, -1);
    tx.commit();
}

int IndicatorGridEdit::appendIdentifier()
{
    const QVariant last = sql::scalar(
        m_db,
        QStringLiteral("SELECT max(\"row\") FROM formulas WHERE term = ? AND \"column\" = -1"),
        {m_term});
    // max() over no records is NULL, which starts the numbering at 0. Numbers 0, 1 and 4 give 5,
    // so gaps inside the sequence are not filled.
    const int number = last.isNull() ? 0 : last.toInt() + 1;
    sql::exec(m_db, QStringLiteral("INSERT INTO formulas VALUES (?, ?, -1, ?)"),
              {m_term, number, kNewIdentifierText});
    return number;
}

// The remaining identifiers are not renumbered, so an identifier's number may differ from its
// position in a list.
void IndicatorGridEdit::deleteIdentifier(int number)
{
    sql::exec(m_db,
              QStringLiteral("DELETE FROM formulas WHERE term = ? AND \"row\" = ? AND "
                             "\"column\" = -1"),
              {m_term, number});
}

void IndicatorGridEdit::saveSizes(const QList<int>& widths, const QList<int>& heights,
                                  const QString& corner)
{
    Transaction tx(m_db);
    // Index 0 of both lists is the corner; an empty list falls back to the default size. The
    // corner text is used only where a title 0 record has to be inserted, and an existing title is
    // kept.
    const int cornerWidth = widths.value(0, IndicatorGrid::kDefaultWidth);
    const int cornerHeight = heights.value(0, IndicatorGrid::kDefaultHeight);
    const QString stored = shownToStored(corner);
    if (exists(QStringLiteral("SELECT 1 FROM col_titles WHERE term = ? AND \"column\" = 0"),
               {m_term}))
        sql::exec(m_db,
                  QStringLiteral("UPDATE col_titles SET width = ? WHERE term = ? AND "
                                 "\"column\" = 0"),
                  {cornerWidth, m_term});
    else
        sql::exec(m_db, QStringLiteral("INSERT INTO col_titles VALUES (?, 0, ?, ?)"),
                  {m_term, stored, cornerWidth});
    if (exists(QStringLiteral("SELECT 1 FROM row_titles WHERE term = ? AND \"row\" = 0"), {m_term}))
        sql::exec(m_db,
                  QStringLiteral("UPDATE row_titles SET height = ? WHERE term = ? AND \"row\" = 0"),
                  {cornerHeight, m_term});
    else
        sql::exec(m_db, QStringLiteral("INSERT INTO row_titles VALUES (?, 0, ?, ?)"),
                  {m_term, stored, cornerHeight});
    // Prepared once and run for columns 1 onwards, as the corner is already done. A column without
    // a title record matches nothing and gets no stored width; the same goes for the rows below.
    QSqlQuery width = sql::prepare(
        m_db, QStringLiteral("UPDATE col_titles SET width = ? WHERE term = ? AND \"column\" = ?"));
    for (int c = 1; c < widths.size(); ++c)
        sql::run(width, {widths.at(c), m_term, c});
    QSqlQuery height = sql::prepare(
        m_db, QStringLiteral("UPDATE row_titles SET height = ? WHERE term = ? AND \"row\" = ?"));
    for (int r = 1; r < heights.size(); ++r)
        sql::run(height, {heights.at(r), m_term, r});
    tx.commit();
}

// Resets the sizes of existing title records, corner included; it inserts none, unlike saveSizes.
void IndicatorGridEdit::standardSizes()
{
    Transaction tx(m_db);
    sql::exec(m_db, QStringLiteral("UPDATE col_titles SET width = ? WHERE term = ?"),
              {IndicatorGrid::kDefaultWidth, m_term});
    sql::exec(m_db, QStringLiteral("UPDATE row_titles SET height = ? WHERE term = ?"),
              {IndicatorGrid::kDefaultHeight, m_term});
    tx.commit();
}

} // namespace kds
