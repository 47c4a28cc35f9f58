#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kds {

// "Показатели" of the summary reports window: the indicator tree over a report. The reports
// window sets the program state first (its mode "Terrain" or "Single", current unit = the
// report, data table `repdata`, the selection as for "Разрезы") and puts it back after; the indicator windows plug their opener
// in here. Without an opener the user is told the section comes in a later version.
struct ReportIndicatorsRequest {
    int reportId = 0;
    QString caption; // the report's name followed by " - "дерево" показателей"
};
using ReportIndicatorsOpener =
    std::function<void(QWidget* parent, const ReportIndicatorsRequest& request)>;
void setReportIndicatorsOpener(ReportIndicatorsOpener opener);
void openReportIndicators(QWidget* parent, const ReportIndicatorsRequest& request);

} // namespace kds
