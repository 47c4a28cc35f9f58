#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kds {

class Catalogues;

// One node of the indicator tree: a set with the sets below it, children ordered by name.
struct IndicatorSetNode {
    int ident = 0;
    QString name;
    int depend = 0;
    QList<IndicatorSetNode> children;
};

// The indicator tree from the catalogue: top-level sets first, each set's children by name.
QList<IndicatorSetNode> indicatorTree(const Catalogues& catalogues);
// The same read from the database, for callers without a catalogue at hand.
QList<IndicatorSetNode> readIndicatorTree(const QSqlDatabase& main);
const IndicatorSetNode* findIndicatorSet(const QList<IndicatorSetNode>& nodes, int ident);
// Names from the top down to the set, joined by " -> ".
QString indicatorSetPath(const QList<IndicatorSetNode>& nodes, int ident);

struct IndicatorIdentifier {
    int number = 0;
    QString text; // "NAME=expression", colons as typed
    bool operator==(const IndicatorIdentifier&) const = default;
};

// A set's grid as the windows show it: colons shown, sizes as stored. Row 0 holds the column
// titles, column 0 the row titles, (0, 0) the corner.
struct IndicatorGrid {
    static constexpr int kDefaultWidth = 64;
    static constexpr int kDefaultHeight = 20;

    int term = 0;
    int columnCount = 1;
    int rowCount = 1;
    QStringList columnTitles; // by column, column 0 the corner
    QList<int> widths;
    QStringList rowTitles; // by row, row 0 the corner
    QList<int> heights;
    QHash<QPair<int, int>, QString> cells;  // (row, column) -> formula
    QList<IndicatorIdentifier> identifiers; // in number order

    QString cell(int row, int column) const { return cells.value({row, column}); }
    // What the grid shows at (row, column): titles, corner or formula.
    QString text(int row, int column) const;
    bool isFormulaCell(int row, int column) const { return row >= 1 && column >= 1; }
};

IndicatorGrid readIndicatorGrid(const QSqlDatabase& main, int term);

// Tree editing. New sets get the default name; their ident is the counter's.
inline const QString kNewIndicatorSetName = QStringLiteral("Неопределенный набор показателей");
inline const QString kNewIdentifierText = QStringLiteral("Неопределенный идентификатор");
int addIndicatorSet(const QSqlDatabase& main, int depend,
                    const QString& name = kNewIndicatorSetName);
void renameIndicatorSet(const QSqlDatabase& main, int ident, const QString& name);
// Deletes the set and every set below it with their titles and formulas, in one transaction.
void deleteIndicatorSet(const QSqlDatabase& main, int ident);
QString indicatorSetName(const QSqlDatabase& main, int ident);
// A set named by its ident or, failing that, by its name (case-insensitive; the smallest ident
// of equal names); throws KdsError when there is none.
int indicatorSetByIdOrName(const QSqlDatabase& main, const QString& text);

} // namespace kds
