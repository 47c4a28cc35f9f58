#pragma once

#include "common/scriptedprompt.h"
#include "support/testsupport.h"
#include "table/tabletree.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace kds::test {

// A configuration with program state set for data entry ("Input", `data`, unit 7, year
// 2024) and helpers that write small table layouts and figures.
class TableFixture {
public:
    static constexpr int kYear = 2024;
    static constexpr int kUnit = 7;

    TableFixture();
    ~TableFixture();

    QSqlDatabase main() const;
    QSqlDatabase data() const;
    ScriptedPrompt& prompt() { return m_prompt; }
    const TempHome& tempHome() const { return m_home; }

    int addForm(const QString& name, const QString& decipher = QStringLiteral("Форма"));
    int addTable(int formId, const QString& tablen, int colcount, int rowcount, int fixcols,
                 int fixrows, bool floattype = false, int scan = 0);
    // Every column `width` and every row `height` points.
    void setSizes(int table, int colcount, int rowcount, int width, int height);
    void setWidth(int table, int column, double width);
    void addTitle(int table, int column, int row, int sc, int sr, int ec, int er,
                  const QString& text, const QString& tchars = QStringLiteral("CC00"),
                  int fontSize = 10);
    void addFigure(int table, int column, int row, double value, int unit = kUnit,
                   const QString& figures = QStringLiteral("data"));
    // Figures of the unit in the table as "column,row=value" sorted, for comparisons.
    QStringList figures(int table, int unit = kUnit,
                        const QString& figuresTable = QStringLiteral("data")) const;
    int figureRows(int table, int column, int row, int unit = kUnit) const;
    void rebuildCatalogues();

    // A table of a form with two title columns and a three-row header: column titles merged
    // over graphs 3-5 in row 1, single cells below, one row title per data row.
    int addHeaderTable(int formId, const QString& tablen, int dataColumns, int dataRows);

private:
    TempHome m_home;
    ProgramHome m_savedHome{QString()};
    ScriptedPrompt m_prompt;
};

// Storage coordinates of data cell (0, 0) of the table addHeaderTable() makes: two title
// columns, three header rows.
inline constexpr int kCol0 = 4;
inline constexpr int kRow0 = 5;

// A figure in data cell (dataColumn, dataRow) of that table, as TableFixture::figures() lists it.
inline QString headerCell(int dataColumn, int dataRow, double value)
{
    return QStringLiteral("%1,%2=%3").arg(kCol0 + dataColumn).arg(kRow0 + dataRow).arg(value);
}

// The choice of table "(1000)" of the form "Ф30" (formId) as the forms list makes it.
TableChoice f30Table(int formId);

} // namespace kds::test
