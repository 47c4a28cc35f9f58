/*
 * Defines the entries of the main window as one constant table and carries out what an entry says
 * about the program state. The table is built once, in display order, and lookups by id return
 * references into it. Around an entry's window the caller first applies the entry's mode and
 * afterwards finishes it; both work on the same ProgramState. An entry may also name a right,
 * which is turned into a refusal text when the login lacks it.
 */
#include "shell/mainentries.h"

#include "common/kdserror.h"
#include "shell/programstate.h"

namespace kds {

namespace {

// Entries are grouped by the text of their heading, and the main window picks the right column by
// comparing with the literal "Показатели". Changing that heading here needs the same change there,
// or the group moves to the left column.
const QString kSettings = QStringLiteral("Настройка");
const QString kLevel = QStringLiteral("Уровень отчета");
const QString kIndicators = QStringLiteral("Показатели");
const QString kUpdates = QStringLiteral("Обновление");

// Fills just the identity of an entry. The optional values stay unset and the flags keep their
// defaults, so a caller states only what differs.
MainEntry make(MainEntryId id, const QString& heading, const QString& text)
{
    MainEntry entry;
    entry.id = id;
    entry.heading = heading;
    entry.text = text;
    return entry;
}

QList<MainEntry> buildEntries()
{
    using Id = MainEntryId;
    using Right = LoginRights::Right;
    // Serves two purposes: as a heading it puts the entry in a group of its own, as a mode or
    // table name it blanks that part of the state.
    const QString none;
    QList<MainEntry> e;
    // The entry is taken by value, so add(adm) stores a copy. Fields must be set before the call;
    // a later change to the local variable would not reach the list.
    auto add = [&e](MainEntry entry) { e.append(std::move(entry)); };

    MainEntry adm = make(Id::AdmStructure, kSettings,
                         QStringLiteral("Формирование административной структуры территории"));
    // Assigning an empty string still sets the optional, so applyEntryMode clears the mode. That
    // differs from the entries below that leave it unset and keep the previous mode.
    adm.mode = none;
    adm.dataTable = none;
    adm.rebuildUnits = true;
    adm.needs = Right::ChangeStructure;
    add(adm);
    MainEntry types =
        make(Id::InstitutionTypes, kSettings,
             QStringLiteral("Ведение перечня типов учреждений и назначение им отчетных форм"));
    types.needs = Right::ChangeStructure;
    add(types);
    MainEntry forms = make(Id::FormDefinitions, kSettings, QStringLiteral("Отчетные формы"));
    forms.rebuildForms = true;
    forms.needs = Right::ChangeStructure;
    add(forms);
    MainEntry controls = make(Id::Controls, kSettings, QStringLiteral("Контроли"));
    controls.needs = Right::ChangeStructure;
    add(controls);
    MainEntry matching =
        make(Id::ControlMatching, kSettings, QStringLiteral("Сопоставление контролей"));
    // The two conditions are independent: administrative mode decides whether the entry is shown,
    // the right decides whether it is enabled, and activation checks both.
    matching.adminOnly = true;
    matching.needs = Right::ChangeStructure;
    add(matching);
    MainEntry attach =
        make(Id::AttachDatabase, kSettings, QStringLiteral("Присоединение базы данных"));
    attach.opensWindow = false;
    add(attach);

    MainEntry create = make(Id::CreateLevel, kLevel, QStringLiteral("Создать подотчет"));
    create.opensWindow = false;
    create.needs = Right::ChangeStructure;
    add(create);
    MainEntry remove = make(Id::DeleteLevel, kLevel, QStringLiteral("Удалить текущий подотчет"));
    remove.opensWindow = false;
    remove.needs = Right::ChangeStructure;
    add(remove);
    MainEntry sum = make(Id::SumLevels, kLevel, QStringLiteral("Суммирование подотчетов"));
    sum.needs = Right::WorkOnReports;
    add(sum);

    MainEntry input =
        make(Id::DataInput, none, QStringLiteral("Заполнение и контроль отчетных форм"));
    input.mode = QStringLiteral("Input");
    input.dataTable = QStringLiteral("Data");
    // An explicit false switches the flag off whatever it was before; an unset value would let an
    // earlier setting through.
    input.networkFlag = false;
    add(input);
    MainEntry svod =
        make(Id::SummaryReports, none, QStringLiteral("Формирование и контроль сводных отчетов"));
    svod.mode = QStringLiteral("Svod");
    svod.dataTable = QStringLiteral("RepData");
    svod.networkFlag = false;
    svod.needs = Right::WorkOnReports;
    add(svod);
    MainEntry net =
        make(Id::NetReport, none,
             QStringLiteral("Сведения о сети и деятельности медицинских учреждений (Ф47)"));
    net.mode = QStringLiteral("Net");
    net.dataTable = QStringLiteral("RepData");
    net.networkFlag = true;
    // Without this the flag would stay on after the window closes and reach entries that leave it
    // unset, such as the indicator ones.
    net.networkOffAfter = true;
    net.needs = Right::WorkOnReports;
    add(net);

    MainEntry terrain = make(Id::IndicatorsByTerrain, kIndicators,
                             QStringLiteral("В разрезе входящих сводов ( районов и т.п.)"));
    terrain.mode = QStringLiteral("Terrain");
    terrain.dataTable = QStringLiteral("Repdata");
    terrain.needs = Right::WorkOnReports;
    add(terrain);
    MainEntry byTypes =
        make(Id::IndicatorsByTypes, kIndicators, QStringLiteral("В разрезе типов учреждений"));
    byTypes.mode = QStringLiteral("Types");
    byTypes.dataTable = QStringLiteral("Data");
    add(byTypes);
    MainEntry single = make(Id::IndicatorsBySingle, kIndicators, QStringLiteral("В разрезе ЛПУ"));
    single.mode = QStringLiteral("Single");
    single.dataTable = QStringLiteral("Repdata");
    single.needs = Right::WorkOnReports;
    add(single);
    add(make(Id::IndicatorMethods, kIndicators, QStringLiteral("Методика расчета показателей")));

    add(make(Id::MinistryExport, none, QStringLiteral("Выгрузка в формате МЗ РФ")));

    // Updates replace forms, controls and print templates of the year.
    MainEntry check = make(Id::CheckUpdates, kUpdates, QStringLiteral("Проверить обновления"));
    check.needs = Right::ChangeStructure;
    add(check);
    MainEntry manage = make(Id::ManageUpdates, kUpdates, QStringLiteral("Управление обновлениями"));
    manage.needs = Right::ChangeStructure;
    add(manage);
    MainEntry generator =
        make(Id::PackageGenerator, kUpdates, QStringLiteral("Генератор пакетов обновления"));
    generator.adminOnly = true;
    generator.needs = Right::ChangeStructure;
    add(generator);

    MainEntry exit = make(Id::Exit, none, QStringLiteral("Завершение работы"));
    exit.opensWindow = false;
    add(exit);
    return e;
}

} // namespace

const QList<MainEntry>& mainEntries()
{
    // Entries are handed out by reference and kept while a window is open, so the list must not be
    // rebuilt or changed after this point.
    static const QList<MainEntry> entries = buildEntries();
    return entries;
}

// Searches by id, so the order of the enum and of the table need not agree. An id without an entry
// throws KdsError instead of returning a substitute.
const MainEntry& mainEntry(MainEntryId id)
{
    for (const MainEntry& e : mainEntries())
        if (e.id == id)
            return e;
    throw KdsError(QStringLiteral("Неизвестный пункт главного окна"));
}

QString entryRefusal(const MainEntry& entry, const LoginRights& rights)
{
    // An entry without a required right, such as DataInput, gets an empty text, which callers read
    // as permission.
    return entry.needs ? rights.refusal(*entry.needs) : QString();
}

// Writes only the values the entry sets. NetReport gives mode "Net", table "RepData" and flag
// true; CheckUpdates sets none of the three and leaves the state untouched.
void applyEntryMode(const MainEntry& entry, ProgramState& state)
{
    if (entry.mode)
        state.mode = *entry.mode;
    if (entry.dataTable)
        state.dataTable = *entry.dataTable;
    if (entry.networkFlag)
        state.networkFlag = *entry.networkFlag;
}

void finishEntryMode(const MainEntry& entry, ProgramState& state)
{
    // Cleared after any entry, including those that set no table name. The mode is not reset and
    // stays until another entry replaces it.
    state.dataTable.clear();
    if (entry.networkOffAfter)
        state.networkFlag = false;
}

} // namespace kds
