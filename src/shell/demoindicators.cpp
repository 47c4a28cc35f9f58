/*
 * Writes a fixed tree of indicator sets with their titles and formulas. The constants describe the
 * sets, and writeSet() stores one of them and calls itself for its children, with the prepared
 * statements handed down. The tree row goes in first, because the ident it receives is the key in
 * the set's titles and formulas and the parent key of its children.
 */
#include "shell/demoindicators.h"

#include "common/textutil.h"
#include "storage/sql.h"

#include <QStringList>

namespace kds::demo {

namespace {

// Row and column are indexes into the set's title lists; they start at 1 because 0 is the corner.
struct Cell {
    int row, column;
    const char* formula;
};

struct IndicatorSet {
    const char* name;
    QList<QPair<const char*, int>> columns; // title, width; index 0 is the corner
    QList<const char*> rows;                // index 0 is the corner
    QList<Cell> cells;
    // Each has the form NAME=formula, and the cells of the set use the name in place of the
    // formula.
    QList<const char*> identifiers;
    // Pointers to constants of this namespace, which live as long as the program.
    QList<const IndicatorSet*> children;
};

// Staffing of the doctors' positions: shares with a suffix, over one table.
const IndicatorSet kStaffing = {
    "Укомплектованность врачебных должностей",
    {{"Показатель", 300}, {"Значение", 90}},
    {"Показатель", "Занятые должности: % от штатных",
     "Врачи с высшей категорией: % от физических лиц", "Совместители на 100 физических лиц"},
    {{1, 1, "Ф101Т(1000)СТР1ГР4*100/Ф101Т(1000)СТР1ГР3;%"},
     {2, 1, "Ф101Т(1000)СТР1ГР6*100/Ф101Т(1000)СТР1ГР5;%"},
     {3, 1, "Ф101Т(1000)СТР1ГР8*100/Ф101Т(1000)СТР1ГР5"}},
    {},
    {},
};

// Rates per 1000 of the population: each identifier is used by several cells.
const IndicatorSet kSupply = {
    "Обеспеченность населения койками и врачами",
    {{"Показатель", 260}, {"Абсолютное число", 130}, {"На 1000 жителей", 130}},
    {"Показатель", "Число коек на конец года", "Врачи — физические лица", "Посещения — всего",
     "Посещения детьми (на 1000 детей)", "Посещений на одного врача", "Население, человек"},
    {{1, 1, "КОЙКИ"},
     {1, 2, "КОЙКИ*1000/НАСЕЛЕНИЕ0"},
     {2, 1, "ВРАЧИ"},
     {2, 2, "ВРАЧИ*1000/НАСЕЛЕНИЕ0"},
     {3, 1, "ПОСЕЩЕНИЯ"},
     {3, 2, "ПОСЕЩЕНИЯ*1000/НАСЕЛЕНИЕ0"},
     {4, 1, "Ф102Т(1000)СТР1ГР5"},
     {4, 2, "Ф102Т(1000)СТР1ГР5*1000/НАСЕЛЕНИЕ3"},
     {5, 1, "ПОСЕЩЕНИЯ/ВРАЧИ"},
     {6, 1, "НАСЕЛЕНИЕ0"}},
    {"КОЙКИ=Ф101Т(2000)СТР1ГР3", "ВРАЧИ=Ф101Т(1000)СТР1ГР5", "ПОСЕЩЕНИЯ=Ф102Т(1000)СТР1ГР3"},
    {&kStaffing},
};

// Averages of the bed use, and a share over two tables of Ф101.
const IndicatorSet kBedUse = {
    "Использование коечного фонда",
    {{"Показатель", 300}, {"Значение", 90}},
    {"Показатель", "Средняя занятость койки в году, дней",
     "Средняя длительность пребывания больного, дней", "Оборот койки",
     "Доля сельских жителей среди выписанных: %", "Больничная летальность: %"},
    {{1, 1, "Ф101Т(2000)СТР1ГР8/Ф101Т(2000)СТР1ГР4"},
     {2, 1, "Ф101Т(2000)СТР1ГР8/Ф101Т(2000)СТР1ГР6"},
     {3, 1, "Ф101Т(2000)СТР1ГР6/Ф101Т(2000)СТР1ГР4"},
     {4, 1, "Ф101Т(3000)СТР1ГР3*100/Ф101Т(2000)СТР1ГР6;%"},
     {5, 1, "Ф101Т(2000)СТР1ГР7*100/(Ф101Т(2000)СТР1ГР6+Ф101Т(2000)СТР1ГР7);%"}},
    {},
    {},
};

void writeSet(const IndicatorSet& set, int depend, QSqlQuery& tree, QSqlQuery& columns,
              QSqlQuery& rows, QSqlQuery& formulas)
{
    const int term = static_cast<int>(sql::runInsert(tree, {QString::fromUtf8(set.name), depend}));
    // The list index is stored as the title's number, so titles and cells meet by number: cell {2,
    // 1} of kStaffing belongs to its third row title and second column title, the corner being
    // number 0.
    for (int c = 0; c < set.columns.size(); ++c)
        sql::run(columns, {term, c, shownToStored(QString::fromUtf8(set.columns[c].first)),
                           set.columns[c].second});
    for (int r = 0; r < set.rows.size(); ++r)
        sql::run(rows, {term, r, shownToStored(QString::fromUtf8(set.rows[r])), 20});
    for (const Cell& cell : set.cells)
        sql::run(formulas,
                 {term, cell.row, cell.column, shownToStored(QString::fromUtf8(cell.formula))});
    // Identifier formulas keep their colons as typed.
    for (int i = 0; i < set.identifiers.size(); ++i)
        sql::run(formulas, {term, i, -1, QString::fromUtf8(set.identifiers[i])});
    for (const IndicatorSet* child : set.children)
        writeSet(*child, term, tree, columns, rows, formulas);
}

} // namespace

void writeDemoIndicators(QSqlDatabase& db)
{
    QSqlQuery tree = sql::prepareInsert(db, "INSERT INTO tree (part, depend) VALUES (?, ?)",
                                        QStringLiteral("ident"));
    // The three inserts below name no columns, so the values bound in writeSet() must keep the
    // column order of their tables.
    QSqlQuery columns = sql::prepare(db, "INSERT INTO col_titles VALUES (?, ?, ?, ?)");
    QSqlQuery rows = sql::prepare(db, "INSERT INTO row_titles VALUES (?, ?, ?, ?)");
    QSqlQuery formulas = sql::prepare(db, "INSERT INTO formulas VALUES (?, ?, ?, ?)");

    // The root has depend 0 and gets neither titles nor formulas.
    const int root = static_cast<int>(sql::runInsert(
        tree, {QStringLiteral("Показатели деятельности учреждений здравоохранения"), 0}));
    // kStaffing is not listed because it is written as a child of kSupply; here it would be stored
    // a second time.
    for (const IndicatorSet* set : {&kSupply, &kBedUse})
        writeSet(*set, root, tree, columns, rows, formulas);
}

} // namespace kds::demo
