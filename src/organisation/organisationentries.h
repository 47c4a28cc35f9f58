#pragma once

class QWidget;

namespace kds {

struct FormsListRequest;

// Plugs the organisation windows into the main window: "Формирование административной
// структуры территории", "Ведение перечня типов учреждений и назначение им  отчетных форм",
// "Заполнение и контроль отчетных форм" and "В разрезе типов учреждений".
void registerOrganisationOpeners();

// Until the forms list window is plugged in: the forms of the request (those of the
// institution's type for an institution) and their tables are offered as choices, and the
// chosen table opens in the table editor.
void openTableOfForms(QWidget* parent, const FormsListRequest& request);

} // namespace kds
