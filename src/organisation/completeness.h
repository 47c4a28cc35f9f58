#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <cmath>
#include <optional>

namespace kds {

class Catalogues;

// "Полнота сведений": who has sent what. Institutions (in tree order, under their groups)
// against the forms of their types, each cell the fill percentage of the form as the presence
// report counts it (stored figures over the data area of the form's tables); the groups with
// how many of the forms below them are complete (every table of the form has figures).
namespace completeness {

struct Form {
    int id = 0;
    QString name;
    QList<int> tables; // idents
    double area = 0;   // data cells of all its tables
};

struct Line {
    int unitId = 0;
    QString name;
    int depth = 0;
    bool group = false;
    // Institutions: per form (as Matrix::forms) the fill percentage, nullopt when the form is
    // not one of its type's; groups: nullopt everywhere.
    QList<std::optional<int>> percent;
    // Institutions: whether each form is complete. Groups and institutions: the counts.
    QList<bool> complete;
    int completeForms = 0;
    int expectedForms = 0;
    int sharePercent() const
    {
        return expectedForms == 0 ? 0 : int(std::lround(100.0 * completeForms / expectedForms));
    }
};

struct Matrix {
    QList<Form> forms; // every non-network form, in catalogue order
    QList<Line> lines;
};

// Builds the matrix of the node (0: the whole territory) from one grouped count of the year's
// figures. Throws KdsError for an unknown node.
Matrix build(const Catalogues& catalogues, const QSqlDatabase& main, const QSqlDatabase& data,
             int year, int nodeId = 0);

// The matrix as tab-separated lines: the heading, then a line per node; institutions with
// "N%" per form ("" where the form is not theirs), groups with "полных N из M (P%)".
QStringList textLines(const Matrix& matrix);

// Writes the matrix as a workbook, the cells coloured from empty to full.
void writeWorkbook(const Matrix& matrix, const QString& caption, const QString& path);

// The colour of a fill percentage, from light red (0) through yellow to green (100).
quint32 fillColour(int percent);

} // namespace completeness
} // namespace kds
