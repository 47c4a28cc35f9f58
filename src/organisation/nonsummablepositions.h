#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kds {

class Catalogues;

// The cells that summation of report levels does not add up (staff at a date and the like):
// they take the value of one designated source. Read from the text file
// "<home>/Несуммируемые позиции.txt"; each line is "form,table,graph,row,row,...".
class NonSummablePositions {
public:
    static inline const QString kFileName = QStringLiteral("Несуммируемые позиции.txt");

    // Lines are upper-cased and split at their first three commas. Every line is checked
    // first: a form and a table that the catalogue holds, graph and row numbers written as
    // whole numbers (inside the table when one is named). A bad line throws KdsError naming
    // the file, the line number and what is wrong. Blank lines are skipped.
    static NonSummablePositions fromLines(const QStringList& lines, const Catalogues& catalogues,
                                          const QString& fileName = kFileName);
    // A missing file makes no position non-summable; one that is not Windows-1251 text is
    // refused, saying so.
    static NonSummablePositions fromFile(const QString& path, const Catalogues& catalogues);

    // The cell of the table (storage coordinates) is non-summable.
    bool contains(int tableIdent, int column, int row) const;
    bool hasTable(int tableIdent) const { return m_tables.contains(tableIdent); }
    bool isEmpty() const { return m_tables.isEmpty(); }

private:
    struct Entry {
        QStringList graphs; // graph numbers: storage column - 1
        QStringList rows;   // row numbers: storage row - fixrows - 1
        int fixrows = 0;
    };
    void apply(int catalogueIndex, const Catalogues& catalogues, const QStringList& fields);

    QHash<int, Entry> m_tables;
};

} // namespace kds
