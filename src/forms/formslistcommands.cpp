// The forms list's commands: control runs, loads, clearing, recalculation and cell rule
// transfer. Each reads the tree's choice, calls one core operation and shows its result.
#include "forms/formslistwindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "forms/cellruletransfer.h"
#include "forms/figureclearing.h"
#include "forms/formfileload.h"
#include "forms/formrecalculation.h"
#include "organisation/exchangecontext.h"
#include "organisation/exchangereader.h"
#include "organisation/institutionfinder.h"
#include "shell/programstate.h"
#include "storage/programhome.h"
#include "table/resultlistwindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>

namespace kds {

namespace {

ProgramState& state() { return programState(); }
UserPrompt& prompt() { return programState().ask(); }

const QString kRuleFilter = QStringLiteral("Условия формирования Ф47 (*.cnd)");

} // namespace

// Runs a command and turns a KdsError into a message. Other exceptions pass through. The status
// text and gauge are reset here because a command that throws never reaches its own reset.
template <typename F> void FormsListWindow::guarded(F&& command)
{
    try {
        command();
    } catch (const KdsError& e) {
        setStatus({});
        setGauge(0, 0);
        prompt().message(e.message());
    }
}

FormControls& FormsListWindow::controls()
{
    // The control batch lives as long as the window.
    if (!m_controls) {
        m_controls = std::make_unique<FormControls>(state());
        // The callback captures the window itself, which holds because the window owns the control
        // batch.
        m_controls->setStatusLabel([this](const QString& text) { setStatus(text); });
    }
    return *m_controls;
}

QString FormsListWindow::dataFolder() const
{
    return layout::dataDir(state().baseDir, state().workingYear);
}

// --- controls -------------------------------------------------------------------------------

void FormsListWindow::finishControlRun(const ControlRunResult& result, bool alwaysShowErrors)
{
    setStatus({});
    // A run that found nothing leaves the action hidden, unless the caller asks for it regardless:
    // with errorLines at 0 a single control hides it and the full run keeps it. It is set before
    // the message, so the window already matches the result the user reads about.
    m_actions.value(QStringLiteral("Ошибки"))
        ->setVisible(alwaysShowErrors || result.errorLines > 0);
    prompt().message(result.message);
}

void FormsListWindow::InterTableClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    // Hidden before the run, since a run that throws skips finishControlRun and would otherwise
    // leave the action showing for an earlier result.
    m_actions.value(QStringLiteral("Ошибки"))->setVisible(false);
    guarded([&] { finishControlRun(controls().interTable(form->id, form->name), false); });
}

void FormsListWindow::InterFormClick()
{
    const ListedForm* form = currentForm();
    // With the network flag the controls are those naming the current form.
    if (state().networkFlag && !form)
        return;
    m_actions.value(QStringLiteral("Ошибки"))->setVisible(false);
    // Without the network flag no form has to be selected, and an empty name is then passed on.
    const QString name = form ? form->name : QString();
    guarded([&] { finishControlRun(controls().interForm(name), false); });
}

void FormsListWindow::AllControlsClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    // Shown up front and kept by the true argument below, so the error list can be opened even
    // when the run throws or finds no errors.
    m_actions.value(QStringLiteral("Ошибки"))->setVisible(true);
    guarded([&] { finishControlRun(controls().all(m_forms, form->name), true); });
}

void FormsListWindow::showList(const QString& listCaption, const QString& heading,
                               const QStringList& lines, bool errorList)
{
    // The list window is obtained by reference, not created here, so caption, message and lines
    // are all set again before each showing.
    ResultListWindow& list = resultListWindow();
    list.setCaption(listCaption);
    list.setMessage({});
    list.fill(heading, lines, errorList ? LineSplit::ErrorList : LineSplit::Fields);
    list.exec();
}

void FormsListWindow::ErrorsClick()
{
    QStringList lines;
    for (const ErrorLine& line : state().errorList)
        lines << line.text;
    showList(caption() + QStringLiteral(" - ошибки контроля"),
             QStringLiteral("Цифры\tТек.\tКонтроль"), lines, true);
}

// --- loads ----------------------------------------------------------------------------------

void FormsListWindow::LoadFormClick()
{
    if (!hasOneUnit())
        return;
    const ListedForm* form = currentForm();
    if (!form)
        return;
    // The mode decides which files are offered: institution files in Input mode, summary reports
    // in the other modes.
    const QString filter = state().mode == QLatin1String("Input")
                               ? QStringLiteral("Информация по ЛПУ (*.kds *.kdd)")
                               : QStringLiteral("Сводные отчеты (*.rps *.rpd)");
    const std::optional<QString> path =
        prompt().openFile(QStringLiteral("Подгрузить ") + form->name + QStringLiteral(" из..."),
                          dataFolder() + captionUnitName(), filter);
    if (!path)
        return;
    // Only institution files are checked for belonging to another unit. No value means there is
    // nothing to ask. Otherwise the question defaults to No, and No returns before any figure is
    // loaded.
    if (state().mode == QLatin1String("Input"))
        if (const auto foreign =
                exchange::foreignInstitutionFile(state().mainDb(), *path, state().currentUnit);
            foreign && !prompt().questionDefaultNo(foreign->question()))
            return;
    guarded([&] {
        const FormFileLoad load = loadFormFromFile(state(), *path, form->id, form->name);
        prompt().message(load.message);
    });
}

// Loads the one selected table from several institution files. The form and table come from the
// tree, so both must be chosen before the file dialog opens.
void FormsListWindow::GroupLoadClick()
{
    const ListedForm* form = currentForm();
    const QString table = selectedTable();
    if (!form || table.isEmpty())
        return;
    const std::optional<QStringList> paths =
        prompt().openFiles(QStringLiteral("Групповая подгрузка таблицы"), dataFolder(),
                           QStringLiteral("Данные по учреждению (*.kds *.kdd)"));
    // A cancelled dialog and an empty choice end the same way, with the error list still
    // untouched.
    if (!paths || paths->isEmpty())
        return;
    // Cleared only once files are chosen, so cancelling keeps the lines of the last control run.
    // From here on the list holds this load's skipped institutions alone.
    state().errorList.clear();
    guarded([&] {
        exchange::ExchangeContext ctx = exchange::ExchangeContext::fromState(state());
        // The context is local to this command, so the captured window pointer is used only while
        // the load runs.
        ctx.progress = [this](const QString& label, int done, int total) {
            setGauge(done, total);
            setStatus(label);
        };
        const exchange::GroupLoadResult result =
            exchange::loadTableGroup(ctx, *paths, form->id, table, &prompt());
        // Skipped names go into the shared error list, the same one ErrorsClick shows, and not
        // just into the window opened below.
        for (const QString& name : result.skipped)
            state().errorList << ErrorLine{name + u'\t', 0};
        // Reset before the message, so no finished gauge or stale label stands behind it.
        setGauge(0, 0);
        setStatus({});
        prompt().message(result.message);
        if (!result.skipped.isEmpty()) {
            QStringList lines;
            for (const ErrorLine& line : state().errorList)
                lines << line.text;
            showList(caption(), QStringLiteral("Пропущенные ЛПУ"), lines, false);
        }
    });
}

// --- clearing -------------------------------------------------------------------------------

bool FormsListWindow::hasOneUnit()
{
    // Types mode is refused whatever the unit number, and in other modes the number must be
    // positive: unit 12 passes in Input mode, while 0 or a negative number brings the message.
    if (state().mode != QLatin1String("Types") && state().currentUnit > 0)
        return true;
    prompt().message(QStringLiteral("Не выбрано учреждение"));
    return false;
}

void FormsListWindow::ClearUnitClick()
{
    if (!hasOneUnit())
        return;
    if (!prompt().question(QStringLiteral("Вы действительно желаете удалить ВСЮ информацию по ")
                           + caption() + u'?'))
        return;
    guarded([&] {
        figureclearing::clearUnit(state().dataDb(), state().currentUnit);
        prompt().message(QStringLiteral("Готово!"));
    });
}

void FormsListWindow::ClearFormClick()
{
    if (!hasOneUnit())
        return;
    const ListedForm* form = currentForm();
    if (!form)
        return;
    const QTreeWidgetItem* item = m_tree->currentItem();
    // The selected node may be the form or one of its tables. A table's parent is the form node,
    // so the question names the form in both cases.
    const QString formText = item->parent() ? item->parent()->text(0) : item->text(0);
    if (!prompt().question(
            QStringLiteral("Вы действительно желаете удалить ВСЮ информацию из формы \r\n")
            + formText + QStringLiteral("\r\n") + caption() + u'?'))
        return;
    guarded([&] {
        // Both databases are needed: the main one lists the tables that belong to the form, the
        // data one holds the unit's figures.
        figureclearing::clearForm(state().mainDb(), state().dataDb(), state().currentUnit,
                                  form->id);
        prompt().message(QStringLiteral("Готово!"));
    });
}

void FormsListWindow::ClearTableClick()
{
    if (!hasOneUnit())
        return;
    // A negative ident means no table is selected. Past this check the current tree item is taken
    // to be that table, and its text goes into the question.
    const int ident = selectedTableIdent();
    if (ident < 0)
        return;
    if (!prompt().question(
            QStringLiteral("Вы действительно желаете удалить ВСЮ информацию из таблицы \r\n")
            + m_tree->currentItem()->text(0) + QStringLiteral("\r\n") + caption() + u'?'))
        return;
    guarded([&] {
        figureclearing::clearTable(state().dataDb(), state().currentUnit, ident);
        prompt().message(QStringLiteral("Готово!"));
    });
}

// --- recalculation --------------------------------------------------------------------------

void FormsListWindow::RecalcFormClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    guarded([&] {
        // A new object for each command, so a rounding answer never carries over from one
        // recalculation to the next.
        FormRecalculation recalculation(state());
        recalculation.setStatusLabel([this](const QString& text) { setStatus(text); });
        recalculation.setGauge([this](int position, int maximum) { setGauge(position, maximum); });
        recalculation.recalculateForm(form->id, form->name);
        // Reached after Yes and No alike, as the returned bool is not needed: recalculateForm has
        // shown its own completion message by then.
        setGauge(0, 0);
        setStatus({});
    });
}

void FormsListWindow::RecalcReportClick()
{
    guarded([&] {
        FormRecalculation recalculation(state());
        recalculation.setStatusLabel([this](const QString& text) { setStatus(text); });
        recalculation.setGauge([this](int position, int maximum) { setGauge(position, maximum); });
        // Works on the listed forms as a whole, so unlike the form command it needs no selection
        // in the tree.
        recalculation.recalculateReport(caption(), m_forms);
        setGauge(0, 0);
        setStatus({});
    });
}

// --- cell rule transfer ---------------------------------------------------------------------

void FormsListWindow::ExportRulesClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    // The suggested name is joined to the year folder without a separator, so the folder path has
    // to end with one.
    std::optional<QString> path = prompt().saveFile(
        QStringLiteral("Выгрузить условия формирования ") + form->name,
        layout::yearDir(state().baseDir, state().workingYear) + form->name + QStringLiteral(".cnd"),
        kRuleFilter);
    if (!path)
        return;
    // A name typed without a suffix gets the rule file's own: "rules" becomes "rules.cnd", while
    // "rules.txt" stays as typed.
    if (QFileInfo(*path).suffix().isEmpty())
        *path += QStringLiteral(".cnd");
    guarded([&] {
        const int n = cellrules::exportForm(state().mainDb(), form->id, form->name, *path);
        prompt().message(QStringLiteral("Условия формирования формы %1 (%2) выгружены в файл %3")
                             .arg(form->name)
                             .arg(n)
                             .arg(QDir::toNativeSeparators(*path)));
    });
}

void FormsListWindow::ImportRulesClick()
{
    const ListedForm* form = currentForm();
    if (!form)
        return;
    const std::optional<QString> path =
        prompt().openFile(QStringLiteral("Загрузить условия формирования ") + form->name,
                          layout::yearDir(state().baseDir, state().workingYear), kRuleFilter);
    if (!path)
        return;
    guarded([&] {
        // The same table list serves reading and replacing, so the rules are checked against
        // exactly the tables whose rules are then replaced.
        const QList<cellrules::FormTable> tables = cellrules::tablesOf(state().mainDb(), form->id);
        // The whole file is read and checked before a single rule goes.
        const QList<cellrules::CellRule> rules = cellrules::readForm(*path, form->name, tables);
        const QString shownPath = QDir::toNativeSeparators(*path);
        // An empty result stops here, because a replacement covers all rules of the form and would
        // have nothing to put in their place.
        if (rules.isEmpty()) {
            prompt().message(QStringLiteral("В файле %1 нет условий формирования формы %2. "
                                            "Условия не изменены")
                                 .arg(shownPath, form->name));
            return;
        }
        // The first arg call fills the name and the path together, which leaves %3 for the number
        // of rules read. No leaves the lambda with the stored rules unchanged.
        if (!prompt().question(
                QStringLiteral("Заменить все условия формирования формы %1 условиями из файла "
                               "%2 (%3)?")
                    .arg(form->name, shownPath)
                    .arg(rules.size())))
            return;
        cellrules::replaceForm(state().mainDb(), tables, rules);
        prompt().message(QStringLiteral("Условия формирования формы %1 загружены из %2")
                             .arg(form->name, shownPath));
    });
}

} // namespace kds
