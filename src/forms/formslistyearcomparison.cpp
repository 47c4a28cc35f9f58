// "Контроль" → "Сравнение с прошлым годом" of the forms list.
#include "forms/formslistwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "forms/yearcomparison.h"
#include "shell/programstate.h"

namespace kds {

// Ends without a message when no form is chosen in the tree; a selected table counts through its
// parent form.
void FormsListWindow::YearComparisonClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    ProgramState& state = programState();
    UserPrompt& prompt = state.ask();
    try {
        QStringList lines;
        for (const Outlier& o : compareWithPreviousYear(state, form->id))
            lines << outlierLine(o);
        if (lines.isEmpty()) {
            prompt.message(QStringLiteral("Отклонений от прошлого года нет"));
            return;
        }
        // The heading names seven tab-separated columns, so outlierLine must give its fields in
        // this same number and order. The closing false says that the lines are no error list.
        showList(caption() + QStringLiteral(" - сравнение с прошлым годом: ") + form->name,
                 QStringLiteral("Таблица\tЯчейка\tСтрока и графа\tПрошлый год\tТекущий год\t"
                                "Изменение\tЧто"),
                 lines, false);
    } catch (const KdsError& e) {
        prompt.message(e.message());
    }
}

} // namespace kds
