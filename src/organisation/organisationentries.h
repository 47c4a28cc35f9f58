#pragma once

class QWidget;

namespace kds {

struct FormsListRequest;

// Plugs the organisation windows into the main window: "Формирование административной
// структуры территории", "Ведение перечня типов учреждений и назначение им отчетных форм",
// "Заполнение и контроль отчетных форм" and "В разрезе типов учреждений".
void registerOrganisationOpeners();

// The forms list for a request of the organisation windows.
void openFormsListWindow(QWidget* parent, const FormsListRequest& request);

} // namespace kds
