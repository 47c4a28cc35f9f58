#pragma once

#include <QString>

namespace kds {

// The demo region's mapping to the ministry's numbering (Links.mdb in the year folder) and a
// ministry control list to import ("demo-ministry-controls.txt" in the configuration folder).
void writeDemoMinistry(const QString& baseDir, int year);

} // namespace kds
