#pragma once

class QWidget;

namespace kds {

// Until the administrative structure window and the forms list take over, the main window's
// "Заполнение и контроль отчетных форм" asks for an institution, a form and a table and
// opens the table editor on them.
void registerDataEntryTableOpener();

// The opener itself: the three choices, then the table editor modally. Returns false when a
// choice was cancelled or there was nothing to choose.
bool openTableForDataEntry(QWidget* parent);

} // namespace kds
