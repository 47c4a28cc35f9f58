#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kds {

struct ProgramState;

// "Сравнение с прошлым годом": every figure of a form against the same cell of the year
// before (the previous year's database of the same configuration and report level), flagged
// when it changed by more than both thresholds, or appeared, or vanished.
struct OutlierThresholds {
    double percent = 50; // relative change, in per cent of last year's figure
    double minimum = 10; // absolute change
};

struct Outlier {
    enum class Kind { Changed, Appeared, Vanished };
    QString table; // "Ф101т(1000)"
    int row = 0;   // table coordinates
    int graph = 0;
    std::optional<double> previous;
    std::optional<double> current;
    Kind kind = Kind::Changed;
    QString titles; // the row's and the graph's header texts
};

// The outliers of a form for what program state points at: the current unit in data entry
// (`data`), the current report (`repdata`), the selection added up in the mode "Types" or
// of a group. One query per table compares both years. Throws KdsError when last year's
// database is missing or the form is unknown.
QList<Outlier> compareWithPreviousYear(const ProgramState& state, int formId,
                                       const OutlierThresholds& thresholds = {});

// A line of the list: table, cell, titles, last year, this year, change, what happened.
QString outlierLine(const Outlier& outlier);

} // namespace kds
