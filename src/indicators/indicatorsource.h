#pragma once

#include "engine/idset.h"

#include <QSqlDatabase>
#include <QString>
#include <array>
#include <optional>

namespace kds {

struct ProgramState;

// What an indicator computation runs over: the breakdown mode, the current unit (a report in
// "Svod", "Single" and "Terrain") and the current selection (incoming reports in "Terrain",
// institutions otherwise).
struct IndicatorSource {
    enum class Mode { Svod, Single, Terrain, Types };

    Mode mode = Mode::Svod;
    int unit = 0;
    idset::Ids selection;

    // "Svod", "Single", "Terrain", "Types"; nullopt for any other text.
    static std::optional<Mode> modeFromText(const QString& text);
    QString modeText() const;
    // The figures table of the mode: "data" in "Types", "repdata" otherwise.
    QString figuresTable() const;
    // Where the units of a breakdown keep their figures: "repdata" in "Terrain", "data" else.
    QString breakdownFiguresTable() const;

    // The source the program state describes (mode, current unit and selection); throws
    // KdsError when the mode is not one of the four.
    static IndicatorSource fromState(const ProgramState& state);
    // Over a summary report as the reports window opens the tree: the selection is the
    // report's incoming reports (`statistics`) in "Terrain", its included institutions else.
    static IndicatorSource forReport(const QSqlDatabase& main, Mode mode, int reportId);
    static IndicatorSource forTypes(const idset::Ids& institutions);
    // Puts the source into program state (mode, data table, unit, selection).
    void applyTo(ProgramState& state) const;
};

// The incoming reports of a report as `statistics` lists them.
idset::Ids incomingReports(const QSqlDatabase& main, int reportId);
// A report's included institutions (`reports.include`).
idset::Ids includedInstitutions(const QSqlDatabase& main, int reportId);

// The four population figures: total, adults, adolescents, children.
using PopulationFigures = std::array<qint64, 4>;

// The population of the source for the working year, outside a breakdown: `populations` of the
// report, or in "Types" the sum of `populations1` over the selection. 0 where no row exists.
PopulationFigures sourcePopulation(const QSqlDatabase& main, const IndicatorSource& source,
                                   int year);
// The population of every unit of a breakdown in one query: `populations` of the incoming
// reports in "Terrain", `populations1` of the institutions otherwise.
QHash<qint64, PopulationFigures> unitPopulations(const QSqlDatabase& main,
                                                 const IndicatorSource& source,
                                                 const idset::Ids& units, int year);

} // namespace kds
