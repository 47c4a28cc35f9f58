/*
 * Matches a window's class name with the heading id of the user guide section that explains it.
 * The pairs sit in one constant list, built on first use and shared by later callers. A lookup
 * walks that list from the top and returns the anchor of the first pair whose class name is equal.
 * A class without a pair yields an empty anchor, so a lookup has no error case to handle.
 */
#include "shell/guidesections.h"

namespace kds {

// The reference stays valid until the program ends, because the list is a function-local static
// that is built on the first call and not changed afterwards.
const QList<GuideSection>& guideSections()
{
    // Class names carry the kds:: prefix because they are compared as whole strings with what
    // className() returns. Renaming a window class therefore means changing its pair here, or its
    // lookup falls through to the empty anchor. Several windows may share one anchor, as the three
    // indicator method windows do, but a class should appear once: a second pair for it would not
    // be reached.
    static const QList<GuideSection> sections = {
        {QStringLiteral("kds::MainWindow"), QStringLiteral("главное-окно")},
        {QStringLiteral("kds::AttachConfigurationDialog"), QStringLiteral("первый-запуск")},
        {QStringLiteral("kds::ReportLevelDialog"), QStringLiteral("уровни-отчета-подотчеты")},
        {QStringLiteral("kds::AdminPasswordDialog"), QStringLiteral("административный-режим-и-пароль")},
        {QStringLiteral("kds::AdministrativeStructureWindow"), QStringLiteral("выбор-учреждения")},
        {QStringLiteral("kds::FormsListWindow"), QStringLiteral("список-форм-учреждения")},
        {QStringLiteral("kds::TableEditorWindow"), QStringLiteral("ввод-цифр-в-таблицу")},
        {QStringLiteral("kds::ResultListWindow"), QStringLiteral("ошибки-контроля")},
        {QStringLiteral("kds::FormSelectionDialog"), QStringLiteral("подгрузка-файлов-передачи")},
        {QStringLiteral("kds::CompletenessWindow"), QStringLiteral("что-уже-загружено")},
        {QStringLiteral("kds::ReportsWindow"), QStringLiteral("список-сводных-отчетов")},
        {QStringLiteral("kds::ReportDialog"), QStringLiteral("список-сводных-отчетов")},
        {QStringLiteral("kds::ReportInstitutionsDialog"), QStringLiteral("входящие-учреждения")},
        {QStringLiteral("kds::IncomingReportsDialog"), QStringLiteral("своды-в-разрезе-территорий")},
        {QStringLiteral("kds::PopulationDialog"), QStringLiteral("своды-в-разрезе-территорий")},
        {QStringLiteral("kds::ReportGroupRecalcWindow"), QStringLiteral("групповой-пересчет")},
        {QStringLiteral("kds::LevelSummationWindow"), QStringLiteral("суммирование-подотчетов")},
        {QStringLiteral("kds::NonSummableSourceDialog"), QStringLiteral("несуммируемые-позиции")},
        {QStringLiteral("kds::IndicatorSetsWindow"), QStringLiteral("методика-расчета-показателей")},
        {QStringLiteral("kds::IndicatorGridEditor"), QStringLiteral("методика-расчета-показателей")},
        {QStringLiteral("kds::IndicatorFormulaDiffWindow"), QStringLiteral("методика-расчета-показателей")},
        {QStringLiteral("kds::IndicatorDisplayWindow"), QStringLiteral("показатели-и-диаграммы")},
        {QStringLiteral("kds::InstitutionTypeChooser"), QStringLiteral("показатели-и-диаграммы")},
        {QStringLiteral("kds::ControlEditorWindow"), QStringLiteral("редактор-контролей")},
        {QStringLiteral("kds::ControlLoaderWindow"), QStringLiteral("файлы-контролей")},
        {QStringLiteral("kds::ControlDiscrepancyWindow"), QStringLiteral("сравнение-с-прошлым-годом")},
        {QStringLiteral("kds::UpdatesWindow"), QStringLiteral("обновления")},
        {QStringLiteral("kds::UpdatePackageWindow"), QStringLiteral("пакет-обновления")},
        {QStringLiteral("kds::InstitutionTypesWindow"), QStringLiteral("типы-учреждений")},
        {QStringLiteral("kds::UnitDialog"), QStringLiteral("административная-структура")},
        {QStringLiteral("kds::ShortNamesWindow"), QStringLiteral("административная-структура")},
        {QStringLiteral("kds::FormsEditorWindow"), QStringLiteral("отчетные-формы-и-таблицы")},
        {QStringLiteral("kds::FormDialog"), QStringLiteral("отчетные-формы-и-таблицы")},
        {QStringLiteral("kds::TablesEditorWindow"), QStringLiteral("отчетные-формы-и-таблицы")},
        {QStringLiteral("kds::TableStructureImportDialog"), QStringLiteral("отчетные-формы-и-таблицы")},
        {QStringLiteral("kds::CellRuleDialog"), QStringLiteral("правила-ячеек")},
        {QStringLiteral("kds::TitleEditorDialog"), QStringLiteral("отчетные-формы-и-таблицы")},
        {QStringLiteral("kds::ControlMatchingWindow"), QStringLiteral("файлы-министерства")},
        {QStringLiteral("kds::MinistryExportWindow"), QStringLiteral("файлы-министерства")},
    };
    return sections;
}

// Example: "kds::ReportDialog" gives "список-сводных-отчетов", the same section as
// "kds::ReportsWindow", while "ReportDialog" without the namespace gives an empty string.
QString guideAnchorOf(const QString& windowClass)
{
    // The comparison is exact and case-sensitive and knows nothing of inheritance, so a subclass
    // of a listed window needs a pair of its own.
    for (const GuideSection& s : guideSections())
        if (s.windowClass == windowClass)
            return s.anchor;
    return {};
}

} // namespace kds
