#pragma once

#include "indicators/indicatorset.h"

#include <QSqlDatabase>
#include <QString>

namespace kds {

// The editing operations of one set's grid, each one statement or one transaction on the
// database; the grid editor applies the same change to its widgets.
class IndicatorGridEdit {
public:
    static inline const QString kNewRow = QStringLiteral("Новая строка");
    static inline const QString kNewColumn = QStringLiteral("Новая графа");
    static inline const QString kTitleRowUndeletable =
        QStringLiteral("Нельзя удалить заголовки столбцов!");
    static inline const QString kTitleColumnUndeletable =
        QStringLiteral("Нельзя удалить заголовки строк!");

    IndicatorGridEdit(const QSqlDatabase& main, int term) : m_db(main), m_term(term) {}

    // The text "Ok" stores: an empty field counts as one blank; any other text loses every
    // blank while the grid's current cell is a formula cell.
    static QString okText(const QString& edited, bool currentIsFormulaCell);

    // Stores the text of a grid cell (corner, title or formula) as "Ok" does; colons are
    // stored as code 3. The sizes go with titles that are inserted.
    void storeCell(int row, int column, const QString& text, int width, int height);
    // The identifier's formula takes the text, colons unchanged.
    void storeIdentifier(int number, const QString& text);

    // New last row / column, titled "Новая строка" / "Новая графа"; returns its number.
    int appendRow(int rowCount, int height);
    int appendColumn(int columnCount, int width);
    // Rows (columns) from the given one on move one further; identifiers keep their numbers.
    void insertRowBefore(int row);
    void insertColumnBefore(int column);
    // Throws KdsError on the title row (column); later rows (columns) close the gap.
    void deleteRow(int row);
    void deleteColumn(int column);

    // One more than the largest identifier number, or 0; returns the new number.
    int appendIdentifier();
    void deleteIdentifier(int number);

    // "Сохранить": the corner's sizes with the corner titles (inserted when missing), every
    // other column's width and row's height updated.
    void saveSizes(const QList<int>& widths, const QList<int>& heights, const QString& corner);
    // "Установить стандартные": 64 and 20 everywhere.
    void standardSizes();

private:
    void shift(const QString& titles, const QString& axis, int from, int by);
    bool exists(const QString& statement, const QVariantList& values) const;

    QSqlDatabase m_db;
    int m_term;
};

} // namespace kds
