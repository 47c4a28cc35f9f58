#pragma once

namespace kds {

// Plugs the summary report windows into the main window: "Формирование и контроль сводных
// отчетов", the Ф47 entry, "В разрезе входящих сводов ( районов и т.п.)", "В разрезе ЛПУ" and
// "Суммирование подотчетов".
void registerReportOpeners();

} // namespace kds
