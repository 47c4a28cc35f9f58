#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>

namespace kds {

// Bounds of a table as the lookups give them: columns = colcount + 1, rows = rowcount + 1
// (the last storage coordinates), and the title areas. columns == 0 means "not found".
struct TableBounds {
    int columns = 0;
    int rows = 0;
    int fixcols = 0;
    int fixrows = 0;
    bool found() const { return columns != 0; }
    // The figures' cells lie from these to columns and rows; before them are the titles.
    int firstDataColumn() const { return fixcols + 2; }
    int firstDataRow() const { return fixrows + 2; }
    bool operator==(const TableBounds&) const = default;
};

// A node of the unit tree: the unit name with its id; position is its absolute index in the
// tree view (pre-order over the whole tree).
struct UnitNode {
    QString text;
    int id = 0;
    int position = 0;
    QList<UnitNode> children;
};

// The in-memory catalogues of the open year, rebuilt whenever a year is opened. The string
// formats are shared by many windows and engines and are exactly:
//   forms:  "<FORMNAME> - <decipher>", attached form id, in order of ind;
//   tables: "<FORMNAME>*Т<tablen> - <name>", ordered by form then tablen, with the bounds
//           matrix (columns 1..8: ident, colcount, rowcount, fixcols, fixrows, floattype 1/0,
//           scan, unused);
//   units:  the unit name, ordered by dependence then ind, with id, dependence and tree
//           position vectors;
//   indicator sets: the part name, ordered by depend then part, with ident and depend.
class Catalogues {
public:
    // The five columns of the bounds matrix that callers read by number.
    enum TableColumn { Ident = 1, ColCount, RowCount, FixCols, FixRows, FloatType, Scan };

    // Units, indicator sets, forms, tables, in this order.
    void rebuild(const QSqlDatabase& main);
    void rebuildUnits(const QSqlDatabase& main);
    void rebuildIndicatorSets(const QSqlDatabase& main);
    void rebuildForms(const QSqlDatabase& main);
    void rebuildTables(const QSqlDatabase& main);
    void clear();

    // Forms catalogue and net forms list.
    QStringList forms;
    QList<int> formIds;
    QStringList netForms;

    // Table catalogue; tableMatrix[i][c] for c = 1..8.
    QStringList tables;
    QList<std::array<int, 9>> tableMatrix;

    // Unit catalogue.
    QStringList units;
    QList<int> unitIds;
    QList<int> unitDependence;
    QList<int> unitTreePosition;
    int unitCount() const { return static_cast<int>(units.size()); }

    // Indicator set catalogue.
    QStringList indicatorSets;
    QList<int> indicatorSetIdents;
    QList<int> indicatorSetDepend;

    // The upper-cased form name of a form id; empty when none.
    QString formNameOfId(int formId) const;
    // Index into the table catalogue of the first entry that begins with
    // FORMNAME*ТTABLENUMBER (upper-cased); -1 when none.
    int tableIndex(const QString& formName, const QString& tableNumber) const;
    // The table's ident, or -1.
    int tableId(const QString& formName, const QString& tableNumber) const;
    int tableIdByFormId(const QString& formId, const QString& tableNumber) const;
    TableBounds tableBounds(const QString& formName, const QString& tableNumber) const;
    // The bounds of the table at a catalogue index; not found for -1.
    TableBounds tableBoundsAt(int index) const;
    // Not found when formId is -1 or no table matches; throws KdsError for another id that is
    // not in the forms catalogue.
    TableBounds tableBoundsByFormId(int formId, const QString& tableNumber) const;
    // Position of a unit id in the unit catalogue, -1 when none.
    int unitPosition(int unitId) const;
    // Index of the table ident in the table catalogue, -1 when none.
    int tableIndexOfIdent(int ident) const;

    // Builds the unit tree and stores each node's absolute position in unitTreePosition.
    QList<UnitNode> buildUnitTree();

    // The key prefix of a table entry: "<FORMNAME>*Т<tablen>", upper-cased.
    static QString tableKey(const QString& formName, const QString& tableNumber);

private:
    // The table catalogue's entries case-folded and sorted, each with its index: the entries
    // that begin with a key lie together, so a lookup is a search, not a pass over every table.
    // Built by rebuildTables(); a catalogue filled by hand is searched entry by entry.
    QList<std::pair<QString, int>> m_sortedTables;
};

// The node of a unit id in a unit tree, nullptr when none.
const UnitNode* findUnitNode(const QList<UnitNode>& nodes, int unitId);
// The ids of the leaves below a node (not the node itself), depth-first in tree order: the
// institutions a group summary covers.
QList<qint64> leafUnitIds(const UnitNode& node);

// form id by name: the id of the forms row whose formname equals the name (case-insensitive),
// -1 when none.
int formIdByName(const QSqlDatabase& main, const QString& formName);

} // namespace kds
