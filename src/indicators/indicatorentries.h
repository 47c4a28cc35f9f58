#pragma once

#include "indicators/indicatorsource.h"

#include <QString>

class QWidget;

namespace kds {

struct ProgramState;

// The editing form of the indicator tree ("Методика расчета показателей").
void openIndicatorMethods(QWidget* parent, ProgramState& state);

// The display form of the indicator tree over a source, captioned with the report's name and
// " - \"дерево\" показателей", or with the type's name. For the reports window's "Показатели":
//   openIndicatorSets(this, state, IndicatorSource::forReport(state.mainDb(), mode, reportId),
//                     reportName + indicatorTreeCaptionSuffix());
// Program state carries the source (mode, data table, unit, selection) while the window is
// open and is put back afterwards, whatever happens.
void openIndicatorSets(QWidget* parent, ProgramState& state, const IndicatorSource& source,
                       const QString& caption);
// " - \"дерево\" показателей"
QString indicatorTreeCaptionSuffix();

// Plugs the windows into the main window and the institution type chooser.
void registerIndicatorOpeners();

} // namespace kds
