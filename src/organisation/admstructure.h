#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace kds {

struct ProgramState;

// One row of `administration`: a node of the administrative structure.
struct AdmRow {
    int id = 0;
    QString unit;
    int dependence = 0;
    int medicalType = -1;
    bool country = false;
    int ind = 0;
};

// A node of the tree as the window shows it; a node without children is an institution.
struct AdmTreeNode {
    AdmRow row;
    QList<AdmTreeNode> children;
    bool isLeaf() const { return children.isEmpty(); }
};

// New nodes sort last among their siblings until the order is saved.
inline constexpr int kNewNodeInd = 9999;

// All rows ordered by dependence, then ind.
QList<AdmRow> readAdministration(const QSqlDatabase& main);
// The tree: top level dependence 0, children in ind order; rows whose parent does not exist
// (or that would close a cycle) are left out.
QList<AdmTreeNode> buildAdmTree(const QList<AdmRow>& rows);
QList<AdmTreeNode> readAdmTree(const QSqlDatabase& main);

// Ids of the leaves below (or at) the node, depth-first in tree order.
QList<int> leafIdsBelow(const AdmTreeNode& node);
// The first leaf reached by descending to the first child repeatedly.
const AdmTreeNode& firstLeaf(const AdmTreeNode& node);

// "Добавить" / "Вставить": a new row with ind 9999 under parentId (0 = top level); returns the
// new id.
int addAdmNode(const QSqlDatabase& main, const QString& name, int parentId, int medicalType,
               bool country);

// The node's institution type; nullopt when the row is gone or holds no type.
std::optional<int> medicalTypeOfNode(const QSqlDatabase& main, int id);
// What "Корректировать" opens with: the node's id, name, type (-1 for none) and rural flag,
// nothing else of the row; nullopt when the row is gone.
std::optional<AdmRow> readNodeForEdit(const QSqlDatabase& main, int id);
// A node dropped under another parent (0 = top level); its place among the siblings is saved
// with the order on leaving the ordering mode.
void setNodeParent(const QSqlDatabase& main, int id, int parentId);

// The four figures of `populations1`.
struct Population {
    qint64 common = 0;
    qint64 olds = 0;
    qint64 teens = 0;
    qint64 childs = 0;
    bool operator==(const Population&) const = default;
};
std::optional<Population> readPopulation(const QSqlDatabase& main, int unit, int year);
// "Подсчитать": sums over the units' rows of the year.
Population sumPopulations(const QSqlDatabase& main, const QList<int>& units, int year);

// What OK of "Корректировать" writes, in one transaction: the population (when given; updated
// when a row existed at opening, else inserted) and the node's name, type and rural flag.
struct NodeEdit {
    QString name;
    int medicalType = -1;
    bool country = false;
    std::optional<Population> population;
    bool populationExisted = false;
};
void saveNodeEdit(const QSqlDatabase& main, int id, int year, const NodeEdit& edit);

// Leaving the ordering mode: every node's parent and its pre-order position from 0, in one
// transaction. The list holds (id, parent id) in display order.
struct NodePlace {
    int id = 0;
    int parent = 0;
};
void saveTreeOrder(const QSqlDatabase& main, const QList<NodePlace>& preorder);

// Whether the node `target` is `moved` itself or lies below it, given each node's parent.
bool isSelfOrDescendant(const QHash<int, int>& parentOf, int moved, int target);

// "Удалить": the question names every year database the figures are removed from.
QString deleteInstitutionQuestion(const QString& name);
// The report levels of the working year that have figures: the annual level (0) and each
// sub-report whose figures exist.
QList<int> levelsWithFigures(const ProgramState& state);
// Runs `work` on the figures of every level of levelsWithFigures: the program's own connection
// for the level it has open, a connection of its own for each other.
void forEachLevelWithFigures(const ProgramState& state,
                             const std::function<void(const QSqlDatabase&)>& work);
// Deletes the institution's figures of the working year from every report level's year
// database (one transaction per file), then its administration row. Figures of other years
// and populations stay.
void deleteInstitution(const ProgramState& state, int id);

} // namespace kds
