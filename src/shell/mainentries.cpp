#include "shell/mainentries.h"

#include "common/kdserror.h"
#include "shell/programstate.h"

namespace kds {

namespace {

const QString kSettings = QStringLiteral("Настройка");
const QString kLevel = QStringLiteral("Уровень отчета");
const QString kIndicators = QStringLiteral("Показатели");
const QString kUpdates = QStringLiteral("Обновление");

QList<MainEntry> buildEntries()
{
    using Id = MainEntryId;
    const QString none;
    QList<MainEntry> e;
    auto add = [&e](MainEntry entry) { e.append(std::move(entry)); };

    MainEntry adm{Id::AdmStructure, kSettings,
                  QStringLiteral("Формирование административной структуры территории")};
    adm.mode = none;
    adm.dataTable = none;
    adm.rebuildUnits = true;
    add(adm);
    add({Id::InstitutionTypes, kSettings,
         QStringLiteral("Ведение перечня типов учреждений и назначение им  отчетных форм")});
    MainEntry forms{Id::FormDefinitions, kSettings, QStringLiteral("Отчетные формы")};
    forms.rebuildForms = true;
    add(forms);
    add({Id::Controls, kSettings, QStringLiteral("Контроли")});
    MainEntry matching{Id::ControlMatching, kSettings, QStringLiteral("Сопоставление контролей")};
    matching.adminOnly = true;
    add(matching);
    MainEntry attach{Id::AttachDatabase, kSettings, QStringLiteral("Присоединение базы данных")};
    attach.opensWindow = false;
    add(attach);

    MainEntry create{Id::CreateLevel, kLevel, QStringLiteral("Создать подотчет")};
    create.opensWindow = false;
    add(create);
    MainEntry remove{Id::DeleteLevel, kLevel, QStringLiteral("Удалить текущий подотчет")};
    remove.opensWindow = false;
    add(remove);
    add({Id::SumLevels, kLevel, QStringLiteral("Суммирование подотчетов")});

    MainEntry input{Id::DataInput, none, QStringLiteral("Заполнение и контроль отчетных форм")};
    input.mode = QStringLiteral("Input");
    input.dataTable = QStringLiteral("Data");
    input.networkFlag = false;
    add(input);
    MainEntry svod{Id::SummaryReports, none,
                   QStringLiteral("Формирование и контроль сводных отчетов")};
    svod.mode = QStringLiteral("Svod");
    svod.dataTable = QStringLiteral("RepData");
    svod.networkFlag = false;
    add(svod);
    MainEntry net{Id::NetReport, none,
                  QStringLiteral("Сведения о сети и деятельности медицинский учреждений (Ф47)")};
    net.mode = QStringLiteral("Net");
    net.dataTable = QStringLiteral("RepData");
    net.networkFlag = true;
    net.networkOffAfter = true;
    add(net);

    MainEntry terrain{Id::IndicatorsByTerrain, kIndicators,
                      QStringLiteral("В разрезе входящих сводов ( районов и т.п.)")};
    terrain.mode = QStringLiteral("Terrain");
    terrain.dataTable = QStringLiteral("Repdata");
    add(terrain);
    MainEntry types{Id::IndicatorsByTypes, kIndicators,
                    QStringLiteral("В разрезе типов учреждений")};
    types.mode = QStringLiteral("Types");
    types.dataTable = QStringLiteral("Data");
    add(types);
    MainEntry single{Id::IndicatorsBySingle, kIndicators, QStringLiteral("В разрезе ЛПУ")};
    single.mode = QStringLiteral("Single");
    single.dataTable = QStringLiteral("Repdata");
    add(single);
    add({Id::IndicatorMethods, kIndicators, QStringLiteral("Методика расчета показателей")});

    add({Id::MinistryExport, none, QStringLiteral("Выгрузка в формате МЗ РФ")});

    MainEntry check{Id::CheckUpdates, kUpdates, QStringLiteral("Проверить обновления")};
    check.disabled = true;
    add(check);
    MainEntry manage{Id::ManageUpdates, kUpdates, QStringLiteral("Управление обновлениями")};
    manage.disabled = true;
    add(manage);
    MainEntry generator{Id::PackageGenerator, kUpdates,
                        QStringLiteral("Генератор пакетов обновления")};
    generator.adminOnly = true;
    add(generator);

    MainEntry exit{Id::Exit, none, QStringLiteral("Завершение работы")};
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
