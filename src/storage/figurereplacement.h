#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

namespace kds::figureaudit {

// A cell of the figures, in storage coordinates.
struct FigureCell {
    int table = 0;
    int column = 0;
    int row = 0;
    bool operator==(const FigureCell&) const = default;
};

// One unit's figures of a year in some tables, about to become the rows of the query.
struct Replacement {
    int unit = 0;
    int year = 0;
    QList<int> tables;      // the tables replaced, in the order a refused figure is looked for
    QVariantList rowValues; // the query's own values
    double bound = 0;       // a new figure whose size is not within it is refused
};

struct ReplacementOutcome {
    // The first new figure beyond the bound (by table in the given order, then column, row):
    // then nothing was written, the trail included.
    std::optional<FigureCell> refused;
    int recorded = 0; // the cells the trail recorded
};

// A writer that replaces a unit's figures of some tables by the rows of a query (its columns
// "table", "column", "row", data; rows of other tables are left out) and records the cells
// that changed as one event of the trail, in the caller's transaction. On a server one
// statement deletes the old rows, writes the new ones and compares the two, so that neither
// travels to the program and no snapshot is taken; a file compares through ChangeRecorder.
// Made once, run for as many units as the writer replaces.
class FigureReplacement {
public:
    FigureReplacement(const QSqlDatabase& data, const QString& figuresTable, const QString& rows);

    // command and detail as ChangeRecorder::record() takes them.
    ReplacementOutcome run(const Replacement& r, const QString& command, const QString& detail);

private:
    ReplacementOutcome runOnServer(const Replacement& r, const QString& command,
                                   const QString& detail);
    ReplacementOutcome runOnFile(const Replacement& r, const QString& command,
                                 const QString& detail);

    QSqlDatabase m_data;
    QString m_figuresTable;
    QString m_rows;
    std::optional<QSqlQuery> m_statement; // the server's one statement, prepared at its first run
};

} // namespace kds::figureaudit
