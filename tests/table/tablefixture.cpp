/*
 * Builds a temporary configuration, points the shared program state at it and writes small forms,
 * tables, titles and figures into its databases with SQL. The layout goes through main() and the
 * figures through data(), tied together by the ids that addForm() and addTable() return. A test
 * writes the layout first and then calls rebuildCatalogues(). Titles and sizes count columns and
 * rows from 1, header included, while figures are stored one higher in both directions: the first
 * data cell of a header table is layout column 3, row 4, and its figure lies at (4, 5).
 */
#include "tablefixture.h"

#include "shell/programstate.h"
#include "storage/sql.h"

#include <QSqlQuery>
#include <algorithm>

namespace kds::test {

TableFixture::TableFixture()
{
    makeConfiguration(m_home, kYear);
    ProgramState& state = programState();
    // The editor keeps its toggles in the home's settings file: the test's own.
    m_savedHome = state.home;
    state.home = m_home.home();
    state.workingYear = kYear;
    state.mode = QStringLiteral("Input");
    state.dataTable = QStringLiteral("data");
    state.currentUnit = kUnit;
    state.selection.clear();
    state.networkFlag = false;
    state.adminMode = false;
    state.prompt = &m_prompt;
}

// The state points at m_prompt, which dies with this object, so the pointer is cleared here. Of
// the fields the constructor sets, only the home is put back; mode, unit and selection are set
// anew for each fixture.
TableFixture::~TableFixture()
{
    programState().prompt = nullptr;
    programState().home = m_savedHome;
    programState().catalogues.clear();
}

QSqlDatabase TableFixture::main() const { return programState().mainDb(); }
QSqlDatabase TableFixture::data() const { return programState().dataDb(); }

int TableFixture::addForm(const QString& name, const QString& decipher)
{
    QSqlQuery q =
        sql::exec(main(), "INSERT INTO forms (formname, decipher, ind, net) VALUES (?, ?, ?, 0)",
                  {name, decipher, 1});
    return static_cast<int>(sql::lastId(q));
}

int TableFixture::addTable(int formId, const QString& tablen, int colcount, int rowcount,
                           int fixcols, int fixrows, bool floattype, int scan)
{
    QSqlQuery q = sql::exec(main(),
                            "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, "
                            "fixrows, floattype, scan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                            {formId, tablen, QStringLiteral("Таблица ") + tablen, colcount,
                             rowcount, fixcols, fixrows, floattype ? 1 : 0, scan});
    return static_cast<int>(sql::lastId(q));
}

void TableFixture::setSizes(int table, int colcount, int rowcount, int width, int height)
{
    for (int c = 1; c <= colcount; ++c)
        sql::exec(main(), "INSERT INTO columns VALUES (?, ?, ?)", {table, c, width});
    for (int r = 1; r <= rowcount; ++r)
        sql::exec(main(), "INSERT INTO rows VALUES (?, ?, ?)", {table, r, height});
}

// Replaces the record that setSizes() wrote. Without the delete, the column would be inserted a
// second time.
void TableFixture::setWidth(int table, int column, double width)
{
    sql::exec(main(), "DELETE FROM columns WHERE \"table\" = ? AND \"column\" = ?",
              {table, column});
    sql::exec(main(), "INSERT INTO columns VALUES (?, ?, ?)", {table, column, width});
}

void TableFixture::addTitle(int table, int column, int row, int sc, int sr, int ec, int er,
                            const QString& text, const QString& tchars, int fontSize)
{
    // The values follow the order of the table's own columns since none are named: font size,
    // tchars and text come last, the reverse of the parameter order.
    sql::exec(
        main(), "INSERT INTO titles VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?)",
        {table, column, row, sc, sr, ec, er, QStringLiteral("Arial Cyr"), fontSize, tchars, text});
}

void TableFixture::addFigure(int table, int column, int row, double value, int unit,
                             const QString& figures)
{
    // A table name cannot be bound to a placeholder, so it is put into the text with arg(); the
    // values are still bound.
    sql::exec(
        data(),
        QStringLiteral("INSERT INTO %1 (hospital, data, year, \"table\", \"column\", \"row\") "
                       "VALUES (?, ?, ?, ?, ?, ?)")
            .arg(figures),
        {unit, value, kYear, table, column, row});
}

QStringList TableFixture::figures(int table, int unit, const QString& figuresTable) const
{
    QSqlQuery q = sql::exec(data(),
                            QStringLiteral("SELECT \"column\", \"row\", data FROM %1 WHERE "
                                           "\"table\" = ? AND hospital = ? AND year = ?")
                                .arg(figuresTable),
                            {table, unit, kYear});
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1,%2=%3")
                   .arg(q.value(0).toInt())
                   .arg(q.value(1).toInt())
                   .arg(q.value(2).toDouble());
    // Sorted as text, not by number: "10,5=1" comes before "4,5=12". An expected list must be in
    // the same order.
    std::sort(out.begin(), out.end());
    return out;
}

// Counts records in `data`, so a stored zero gives 1 and a missing figure gives 0.
int TableFixture::figureRows(int table, int column, int row, int unit) const
{
    return sql::scalar(data(),
                       "SELECT count(*) FROM data WHERE \"table\" = ? AND hospital = ? AND "
                       "year = ? AND \"column\" = ? AND \"row\" = ?",
                       {table, unit, kYear, column, row})
        .toInt();
}

void TableFixture::rebuildCatalogues() { programState().catalogues.rebuild(main()); }

int TableFixture::addHeaderTable(int formId, const QString& tablen, int dataColumns, int dataRows)
{
    const int fixcols = 2;
    const int fixrows = 3;
    const int colcount = fixcols + dataColumns;
    const int rowcount = fixrows + dataRows;
    const int t = addTable(formId, tablen, colcount, rowcount, fixcols, fixrows);
    setSizes(t, colcount, rowcount, 45, 15);
    setWidth(t, 1, 120);
    setWidth(t, 2, 30);
    // Both title columns merge rows 1 to 3 with one record at the top cell; rows 2 and 3 get none.
    addTitle(t, 1, 1, 1, 1, 1, 3, QStringLiteral("Наименование показателя"));
    addTitle(t, 2, 1, 2, 1, 2, 3, QStringLiteral("№ строки"), QStringLiteral("CC10"));
    // Graphs 3-5 share one merged title in row 1; every covered position has a record.
    for (int c = 3; c <= 5 && c <= colcount; ++c)
        addTitle(t, c, 1, 3, 1, 5, 1, QStringLiteral("Всего\x03 в том числе"));
    // Runs only with four or more data columns: 2 + 4 gives colcount 6, the first column past the
    // merged title.
    for (int c = 6; c <= colcount; ++c)
        addTitle(t, c, 1, c, 1, c, 1, QStringLiteral("Графа %1").arg(c));
    for (int c = 3; c <= colcount; ++c) {
        addTitle(t, c, 2, c, 2, c, 2, QStringLiteral("из них"));
        addTitle(t, c, 3, c, 3, c, 3, QString::number(c));
    }
    // Data rows start below the header, so with fixrows 3 layout row 4 becomes row number 1.
    for (int r = fixrows + 1; r <= rowcount; ++r) {
        addTitle(t, 1, r, 1, r, 1, r, QStringLiteral("Показатель %1").arg(r - fixrows),
                 QStringLiteral("CL01"));
        addTitle(t, 2, r, 2, r, 2, r, QString::number(r - fixrows));
    }
    return t;
}

TableChoice f30Table(int formId)
{
    TableChoice choice;
    choice.formId = formId;
    choice.formName = QStringLiteral("Ф30");
    choice.tableNumber = QStringLiteral("(1000)");
    choice.formCaption = QStringLiteral("Ф30 - Сведения");
    choice.tableCaption = QStringLiteral("(1000) - Таблица");
    return choice;
}

} // namespace kds::test
