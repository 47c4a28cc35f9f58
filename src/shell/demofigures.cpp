/*
 * Invents the yearly figures of each demo institution and stores the non-zero ones. For one
 * institution the tables are built in form order, and a finished grid can bound cells of a later
 * one through demoLinks(). Within a table the base cells come first, then the derived columns,
 * then the total rows, so that totals agree with their parts after rounding. A few chosen
 * institutions get one figure that breaks this agreement. The draws come from one shared
 * generator, so the order of institutions, tables and cells decides the result for a seed.
 */
#include "shell/demofigures.h"

#include "storage/sql.h"

#include <QHash>

namespace kds::demo {

// Takes the first institution of each of the three types in list order. An id of 0 marks a place
// still open, so real ids must not be 0.
PlantedInstitutions choosePlanted(const QList<DemoInstitution>& institutions)
{
    PlantedInstitutions p;
    for (const DemoInstitution& inst : institutions) {
        if (inst.type == kHospital && p.staffTotal == 0)
            p.staffTotal = inst.id;
        if (inst.type == kRuralHospital && p.ruralDischarges == 0)
            p.ruralDischarges = inst.id;
        if (inst.type == kPolyclinic && p.dayHospital == 0)
            p.dayHospital = inst.id;
    }
    return p;
}

namespace {

// Larger institutions report larger figures.
int typeScale(int type)
{
    // Percentages applied to a column's range, indexed by type: at 300 a range of 3 to 12 becomes
    // 9 to 36. The type must lie in 0 to kTypeCount - 1.
    static const int scales[kTypeCount] = {300, 100, 200, 40};
    return scales[type];
}

using Grid = QList<qint64>; // row * columns + column, in whole units (hundredths when floating)

// Holds the grids of one institution. It keeps references to the generator, the institution and
// the planted ids, so these must outlive it.
class InstitutionFigures {
public:
    InstitutionFigures(DemoRandom& random, const DemoInstitution& inst,
                       const PlantedInstitutions& planted)
        : m_random(random), m_inst(inst), m_planted(planted)
    {
        const QList<FormSpec>& forms = demoForms();
        // Tables start with an empty grid, which means "not filled in"; value() and
        // writeDemoFigures() rely on this for skipped forms and tables.
        for (const FormSpec& f : forms)
            m_grids.append(QList<Grid>(f.tables.size()));
        for (const LinkSpec& link : demoLinks())
            m_links.insert(key(link.target), link);
    }

    void generate()
    {
        const QList<FormSpec>& forms = demoForms();
        for (int f = 0; f < forms.size(); ++f) {
            if (forms[f].net || !forms[f].types.contains(m_inst.type))
                continue;
            // A grid is stored only when complete, so a link must point to an earlier table; a
            // later one, or the table being built, would read as 0.
            for (int t = 0; t < forms[f].tables.size(); ++t)
                if (filled(forms[f].tables[t]))
                    m_grids[f][t] = table(f, t);
        }
    }

    const Grid& grid(int form, int table) const { return m_grids[form][table]; }

private:
    // Packs the four indices into 16 bits each; they must be non-negative and below 65536 for the
    // keys to stay distinct.
    static quint64 key(const CellRef& c)
    {
        return (quint64(c.form) << 48) | (quint64(c.table) << 32) | (quint64(c.row) << 16)
               | quint64(c.column);
    }

    bool isPlanted() const
    {
        return m_inst.id == m_planted.staffTotal || m_inst.id == m_planted.ruralDischarges
               || m_inst.id == m_planted.dayHospital;
    }

    bool filled(const TableSpec& t)
    {
        if (t.fillPercent <= 0)
            return false;
        // A planted institution gets the table whatever the draw says, since its broken control
        // needs the figures.
        const bool drawn = t.fillPercent >= 100 || m_random.percent(t.fillPercent);
        return drawn || isPlanted();
    }

    qint64 value(const CellRef& c) const
    {
        const Grid& g = m_grids[c.form][c.table];
        if (g.isEmpty())
            return 0;
        const int columns = static_cast<int>(demoForms()[c.form].tables[c.table].columns.size());
        return g[c.row * columns + c.column];
    }

    qint64 baseValue(const TableSpec& t, const CellRef& cell)
    {
        const auto link = m_links.constFind(key(cell));
        if (link != m_links.constEnd()) {
            // An ordinary link takes a share of its source: 200 at a drawn 35 percent gives 70.
            // The planted one exceeds the source by 3. If the source table is empty, an ordinary
            // link gives 0.
            const qint64 source = value(link->source);
            if (plantedLink(cell))
                return source + 3;
            return source * m_random.range(link->fracLo, link->fracHi) / 100;
        }
        const ColumnSpec& col = t.columns[cell.column];
        const int scale = t.floating ? 100 : typeScale(m_inst.type);
        // A positive lower bound never scales down to 0: 1 to 3 at 40 percent would begin at 0 and
        // is raised to 1.
        const int lo = col.lo > 0 ? std::max(1, col.lo * scale / 100) : 0;
        const int hi = std::max(lo, col.hi * scale / 100);
        return m_random.range(lo, hi);
    }

    bool plantedLink(const CellRef& cell) const
    {
        if (m_inst.id == m_planted.ruralDischarges)
            return cell.form == 0 && cell.table == 2 && cell.row == 1 && cell.column == 0;
        if (m_inst.id == m_planted.dayHospital)
            return cell.form == 2 && cell.table == 0 && cell.row == 2 && cell.column == 1;
        return false;
    }

    Grid table(int f, int t)
    {
        const TableSpec& shape = demoForms()[f].tables[t];
        const int rows = static_cast<int>(shape.rows.size());
        const int columns = static_cast<int>(shape.columns.size());
        Grid g(rows * columns, 0);
        auto at = [&](int r, int c) -> qint64& { return g[r * columns + c]; };

        // Shares are drawn once per line, so a part row stays below its row in every
        // derived column too.
        QList<int> columnShare(columns, 100);
        // With separate shares per row, a row of 100 at 10 percent and its part row of 50 at 40
        // percent would give 10 and 20, the part above the whole.
        for (int c = 0; c < columns; ++c)
            if (shape.columns[c].kind == ColKind::PartOf)
                columnShare[c] = m_random.range(shape.columns[c].fracLo, shape.columns[c].fracHi);

        for (int r = 0; r < rows; ++r) {
            const RowSpec& row = shape.rows[r];
            if (row.kind == RowKind::Total)
                continue;
            const int rowShare = m_random.range(row.fracLo, row.fracHi);
            for (int c = 0; c < columns; ++c) {
                if (shape.columns[c].kind != ColKind::Base)
                    continue;
                // A part row reads the finished base cells of row.of, which must therefore stand
                // above it and not be a total, as totals are still 0 here.
                at(r, c) = row.kind == RowKind::PartOf ? at(row.of, c) * rowShare / 100
                                                       : baseValue(shape, {f, t, r, c});
            }
        }
        // Derived columns in dependency order: a part of a sum waits for the sum.
        QList<bool> done(columns);
        for (int c = 0; c < columns; ++c)
            done[c] = shape.columns[c].kind == ColKind::Base;
        // One pass settles the columns whose sources are ready; repeating it once per column is
        // enough for chains that point to the right. Columns that depend on each other in a circle
        // would stay 0.
        for (int pass = 0; pass < columns; ++pass) {
            for (int c = 0; c < columns; ++c) {
                const ColumnSpec& col = shape.columns[c];
                if (done[c])
                    continue;
                bool ready = col.kind == ColKind::PartOf ? done[col.of] : true;
                for (int s : col.sum)
                    ready = ready && done[s];
                if (!ready)
                    continue;
                for (int r = 0; r < rows; ++r) {
                    if (shape.rows[r].kind == RowKind::Total)
                        continue;
                    if (col.kind == ColKind::PartOf) {
                        at(r, c) = at(r, col.of) * columnShare[c] / 100;
                    } else {
                        qint64 sum = 0;
                        for (int s : col.sum)
                            sum += at(r, s);
                        at(r, c) = sum;
                    }
                }
                done[c] = true;
            }
        }
        // Totals add up Component rows alone, as part rows are already inside one of them. Derived
        // columns are summed too, not recomputed: half of 3 and of 5 gives 1 + 2 = 3, where half
        // of the total 8 would give 4.
        for (int r = 0; r < rows; ++r) {
            if (shape.rows[r].kind != RowKind::Total)
                continue;
            for (int c = 0; c < columns; ++c) {
                qint64 sum = 0;
                for (int k = 0; k < rows; ++k)
                    if (shape.rows[k].kind == RowKind::Component)
                        sum += at(k, c);
                at(r, c) = sum;
            }
        }
        // Must follow the summing, which would overwrite it.
        if (m_inst.id == m_planted.staffTotal && f == 0 && t == 0)
            at(0, 5) -= 1; // the part-time doctors' total falls short of its specialities
        return g;
    }

    DemoRandom& m_random;
    const DemoInstitution& m_inst;
    const PlantedInstitutions& m_planted;
    QList<QList<Grid>> m_grids;
    QHash<quint64, LinkSpec> m_links;
};

} // namespace

void writeDemoFigures(QSqlDatabase& db, int year, DemoRandom& random,
                      const QList<DemoInstitution>& institutions, const FormIds& ids,
                      const PlantedInstitutions& planted)
{
    QSqlQuery insert = sql::prepare(db, "INSERT INTO data VALUES (?, ?, ?, ?, ?, ?)");
    const QList<FormSpec>& forms = demoForms();
    for (const DemoInstitution& inst : institutions) {
        // A new object for each institution keeps links within its own figures, while the
        // generator runs on from one to the next.
        InstitutionFigures figures(random, inst, planted);
        figures.generate();
        for (int f = 0; f < forms.size(); ++f) {
            for (int t = 0; t < forms[f].tables.size(); ++t) {
                const Grid& g = figures.grid(f, t);
                if (g.isEmpty())
                    continue;
                const TableSpec& shape = forms[f].tables[t];
                const int columns = static_cast<int>(shape.columns.size());
                const int fixrows = fixRows(shape);
                for (int r = 0; r < shape.rows.size(); ++r) {
                    for (int c = 0; c < columns; ++c) {
                        const qint64 v = g[r * columns + c];
                        if (v == 0)
                            continue;
                        // Floating grids hold hundredths, so 1250 is stored as 12.5.
                        const double figure = shape.floating ? double(v) / 100.0 : double(v);
                        sql::run(insert, {inst.id, figure, year, ids.tables[f][t], c + kFixCols + 2,
                                          r + fixrows + 2});
                    }
                }
            }
        }
    }
}

} // namespace kds::demo
