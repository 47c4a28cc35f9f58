// Opening a large table in the table editor: from the call to the first finished paint.
#include "common/scriptedprompt.h"
#include "shell/newconfiguration.h"
#include "shell/programstate.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/sql.h"
#include "table/tableeditorwindow.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kds;

// Measures opening a table editor window on a table that is generated once per benchmark. The
// fixture creates an empty configuration, points the global program state at it and fills the
// layout and the figures directly with SQL. The loop then builds a new window each time, gives it
// the table and forces a paint. The window finds its data through the program state, so the
// fixture must outlive every window.
constexpr int kYear = 2024;
// The figures are stored under this id and the program state names it as the current unit; the two
// must agree for the cells to be filled.
constexpr int kUnit = 1;
constexpr int kFixcols = 2;
constexpr int kFixrows = 3;

// A table of `rows` data rows by `columns` data columns under a three-row header (one merged
// title over each three graphs, then single cells), two title columns and every cell filled.
struct LargeTable {
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    int formId = 0;

    LargeTable(int rows, int columns)
    {
        ProgramHome home(dir.filePath("home"));
        home.ensure();
        const QString base = layout::withSlash(dir.filePath("base"));
        createEmptyConfiguration(home, base, kYear, "Замер");
        QSqlDatabase main = database::open(database::kMain, layout::structureDatabase(base, kYear));
        QSqlDatabase data = database::open(database::kData, layout::yearDatabase(base, kYear));
        // The state is set before any window exists. It holds the address of the fixture's prompt,
        // which the destructor takes back.
        ProgramState& state = programState();
        state.workingYear = kYear;
        state.mode = "Input";
        state.dataTable = "data";
        state.currentUnit = kUnit;
        state.prompt = &prompt;

        const int colcount = kFixcols + columns;
        const int rowcount = kFixrows + rows;
        // One transaction covers the whole layout; without it SQLite would commit each of the many
        // inserts separately and the setup would take far longer.
        Transaction mt(main);
        formId = int(sql::lastId(sql::exec(main, "INSERT INTO forms (formname, decipher, ind) "
                                                 "VALUES ('Ф30', 'Сведения', 1)")));
        const int t = int(sql::lastId(sql::exec(
            main,
            "INSERT INTO tables (form, tablen, name, colcount, rowcount, fixcols, fixrows) "
            "VALUES (?, '(1000)', 'Большая', ?, ?, ?, ?)",
            {formId, colcount, rowcount, kFixcols, kFixrows})));
        QSqlQuery col = sql::prepare(main, "INSERT INTO columns VALUES (?, ?, ?)");
        for (int c = 1; c <= colcount; ++c)
            sql::run(col, {t, c, c == 1 ? 150 : 45});
        QSqlQuery row = sql::prepare(main, "INSERT INTO rows VALUES (?, ?, ?)");
        for (int r = 1; r <= rowcount; ++r)
            sql::run(row, {t, r, 15});
        QSqlQuery title = sql::prepare(
            main, "INSERT INTO titles VALUES (?, ?, ?, ?, ?, ?, ?, 'Arial Cyr', 10, 0, 0, ?, ?)");
        // Takes the column before the row, then the first corner and the last corner of the merged
        // area. The insert names no columns, so the order of the bound values has to match the
        // table's own.
        auto add = [&](int c, int r, int sc, int sr, int ec, int er, const QString& code,
                       const QString& text) {
            sql::run(title, {t, c, r, sc, sr, ec, er, code, text});
        };
        add(1, 1, 1, 1, 1, 3, "CC00", "Наименование показателя");
        add(2, 1, 2, 1, 2, 3, "CC10", "№ строки");
        for (int c = kFixcols + 1; c <= colcount; ++c) {
            // Finds the group of three that a column belongs to. Column 5 gives 5 - 2 = 3, so its
            // title spans 3 to 5. With 42 columns in all, the last group starts at 42 and is cut
            // to that single column.
            const int first = c - (c - kFixcols - 1) % 3;
            const int last = qMin(first + 2, colcount);
            // Stored once for every column of the group, each time with the same corners.
            add(c, 1, first, 1, last, 1, "CC00", "Число посещений, всего в том числе");
            add(c, 2, c, 2, c, 2, "CC00", "из них сельскими жителями");
            add(c, 3, c, 3, c, 3, "CC00", QString::number(c));
        }
        // The caption carries the table row and the second column the number within the data, so
        // row 4 reads as 4 in the first and 1 in the second.
        for (int r = kFixrows + 1; r <= rowcount; ++r) {
            add(1, r, 1, r, 1, r, "CL01",
                QStringLiteral("Показатель номер %1 с пояснением").arg(r));
            add(2, r, 2, r, 2, r, "CC00", QString::number(r - kFixrows));
        }
        mt.commit();

        Transaction dt(data);
        QSqlQuery fig = sql::prepare(data, "INSERT INTO data VALUES (?, ?, ?, ?, ?, ?)");
        // Figures are stored one position further than titles. For 300 by 40 this fills columns 4
        // to 43 and rows 5 to 304, which is 12000 figures.
        for (int c = kFixcols + 2; c <= colcount + 1; ++c)
            for (int r = kFixrows + 2; r <= rowcount + 1; ++r)
                sql::run(fig, {kUnit, c * 1000 + r, kYear, t, c, r});
        dt.commit();
    }

    // Runs before the members are destroyed: the state drops the pointer to the prompt, and the
    // databases are closed before the temporary directory holding them is removed.
    ~LargeTable()
    {
        programState().prompt = nullptr;
        QSqlDatabase::database(database::kMain).close();
        QSqlDatabase::database(database::kData).close();
    }
};

void BM_OpenTable300x40(benchmark::State& state)
{
    LargeTable fixture(300, 40);
    for (auto _ : state) {
        // Window and choice live for one iteration, so building and destroying the window are both
        // in the measured time and nothing is carried over from an earlier opening.
        TableEditorWindow window;
        TableChoice choice;
        choice.formId = fixture.formId;
        choice.tableNumber = "(1000)";
        choice.formCaption = "Ф30 - Сведения";
        choice.tableCaption = "(1000) - Большая";
        window.setTable(choice);
        // A fixed size keeps the painted area the same in every iteration.
        window.resize(1280, 900);
        window.show();
        // Grabbing renders the window into a pixmap before returning, so the paint is finished
        // here without running the event loop.
        const QPixmap painted = window.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
    }
}
BENCHMARK(BM_OpenTable300x40)->Unit(benchmark::kMillisecond);

} // namespace
