#include "shell/mainentries.h"

#include "common/kdserror.h"
#include "shell/programstate.h"

namespace kds {

namespace {

const QString kSettings = QStringLiteral("Настройка");
const QString kLevel = QStringLiteral("Уровень отчета");
const QString kIndicators = QStringLiteral("Показатели");
const QString kUpdates = QStringLiteral("Обновление");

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
    const QString none;
    QList<MainEntry> e;
    auto add = [&e](MainEntry entry) { e.append(std::move(entry)); };

    MainEntry adm = make(Id::AdmStructure, kSettings,
                         QStringLiteral("Формирование административной структуры территории"));
    adm.mode = none;
    adm.dataTable = none;
    adm.rebuildUnits = true;
    add(adm);
    add(make(Id::InstitutionTypes, kSettings,
             QStringLiteral("Ведение перечня типов учреждений и назначение им отчетных форм")));
    MainEntry forms = make(Id::FormDefinitions, kSettings, QStringLiteral("Отчетные формы"));
    forms.rebuildForms = true;
    add(forms);
    add(make(Id::Controls, kSettings, QStringLiteral("Контроли")));
    MainEntry matching =
        make(Id::ControlMatching, kSettings, QStringLiteral("Сопоставление контролей"));
    matching.adminOnly = true;
    add(matching);
    MainEntry attach =
        make(Id::AttachDatabase, kSettings, QStringLiteral("Присоединение базы данных"));
    attach.opensWindow = false;
    add(attach);

    MainEntry create = make(Id::CreateLevel, kLevel, QStringLiteral("Создать подотчет"));
    create.opensWindow = false;
    add(create);
    MainEntry remove = make(Id::DeleteLevel, kLevel, QStringLiteral("Удалить текущий подотчет"));
    remove.opensWindow = false;
    add(remove);
    add(make(Id::SumLevels, kLevel, QStringLiteral("Суммирование подотчетов")));

    MainEntry input =
        make(Id::DataInput, none, QStringLiteral("Заполнение и контроль отчетных форм"));
    input.mode = QStringLiteral("Input");
    input.dataTable = QStringLiteral("Data");
    input.networkFlag = false;
    add(input);
    MainEntry svod =
        make(Id::SummaryReports, none, QStringLiteral("Формирование и контроль сводных отчетов"));
    svod.mode = QStringLiteral("Svod");
    svod.dataTable = QStringLiteral("RepData");
    svod.networkFlag = false;
    add(svod);
    MainEntry net =
        make(Id::NetReport, none,
             QStringLiteral("Сведения о сети и деятельности медицинских учреждений (Ф47)"));
    net.mode = QStringLiteral("Net");
    net.dataTable = QStringLiteral("RepData");
    net.networkFlag = true;
    net.networkOffAfter = true;
    add(net);

    MainEntry terrain = make(Id::IndicatorsByTerrain, kIndicators,
                             QStringLiteral("В разрезе входящих сводов ( районов и т.п.)"));
    terrain.mode = QStringLiteral("Terrain");
    terrain.dataTable = QStringLiteral("Repdata");
    add(terrain);
    MainEntry types =
        make(Id::IndicatorsByTypes, kIndicators, QStringLiteral("В разрезе типов учреждений"));
    types.mode = QStringLiteral("Types");
    types.dataTable = QStringLiteral("Data");
    add(types);
    MainEntry single = make(Id::IndicatorsBySingle, kIndicators, QStringLiteral("В разрезе ЛПУ"));
    single.mode = QStringLiteral("Single");
    single.dataTable = QStringLiteral("Repdata");
    add(single);
    add(make(Id::IndicatorMethods, kIndicators, QStringLiteral("Методика расчета показателей")));

    add(make(Id::MinistryExport, none, QStringLiteral("Выгрузка в формате МЗ РФ")));

    add(make(Id::CheckUpdates, kUpdates, QStringLiteral("Проверить обновления")));
    add(make(Id::ManageUpdates, kUpdates, QStringLiteral("Управление обновлениями")));
    MainEntry generator =
        make(Id::PackageGenerator, kUpdates, QStringLiteral("Генератор пакетов обновления"));
    generator.adminOnly = true;
    add(generator);

    MainEntry exit = make(Id::Exit, none, QStringLiteral("Завершение работы"));
    exit.opensWindow = false;
    add(exit);
    return e;
}

} // namespace

const QList<MainEntry>& mainEntries()
{
    static const QList<MainEntry> entries = buildEntries();
    return entries;
}

const MainEntry& mainEntry(MainEntryId id)
{
    for (const MainEntry& e : mainEntries())
        if (e.id == id)
            return e;
    throw KdsError(QStringLiteral("Неизвестный пункт главного окна"));
}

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
    state.dataTable.clear();
    if (entry.networkOffAfter)
        state.networkFlag = false;
}

} // namespace kds
