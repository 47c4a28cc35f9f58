/*
 * Describes the demo forms, the links between their cells and the extra controls as plain data.
 * Small helpers make the header nodes, columns and rows, one function per table puts them
 * together, and buildForms() fixes the order of the forms. Cells are addressed in two ways that
 * must stay in step: links use zero-based form, table, row and column positions, while formula
 * texts count rows from 1 and data columns from 3, so row 0, column 0 is СТР1ГР3. Moving a row,
 * column, table or form therefore means adjusting the links, formulas and controls that refer to
 * it.
 */
#include "shell/demospec.h"

// The texts of the demo forms: invented for the demonstration, in the manner of the yearly
// statistics of a regional health service.
namespace kds::demo {

namespace {

// The leaves of a header, read from left to right, stand for the entries of t.columns, so both
// must have the same number.
HeaderNode leaf(const QString& text, bool turned = false) { return {text, {}, turned}; }
HeaderNode group(const QString& text, QList<HeaderNode> children)
{
    return {text, std::move(children), false};
}

// The range holds before scaling by institution type, and a cell that is the target of a link
// ignores it.
ColumnSpec base(int lo, int hi) { return {ColKind::Base, lo, hi, -1, 0, 100, {}}; }
// The index of the source column is zero-based and the bounds are percentages. The source may
// itself be derived, but must not lead back to this column.
ColumnSpec partOf(int of, int fracLo, int fracHi)
{
    return {ColKind::PartOf, 0, 0, of, fracLo, fracHi, {}};
}
ColumnSpec sumOf(QList<int> columns) { return {ColKind::SumOf, 0, 0, -1, 0, 100, columns}; }

// Carries no list of its parts: the generator adds up all Component rows of the table, wherever
// they stand.
RowSpec total(const QString& title) { return {title, RowKind::Total, -1, 0}; }
RowSpec part(const QString& title, int indent = 1)
{
    return {title, RowKind::Component, -1, indent};
}
// The index is zero-based while the titles count from 1, so "из стр. 6" goes with 5. The row it
// names must come earlier in the table, and the part row itself is left out of the totals.
RowSpec partOfRow(const QString& title, int of, int fracLo, int fracHi)
{
    return {title, RowKind::PartOf, of, 2, fracLo, fracHi};
}

TableSpec staffTable()
{
    TableSpec t;
    t.tablen = "(1000)";
    t.name = "Штатные должности и физические лица врачей";
    t.header = {
        group("Штатные должности", {leaf("всего"), leaf("из них занятые")}),
        group("Физические лица", {leaf("всего"), group("из них имеют квалификационную категорию",
                                                       {leaf("высшую"), leaf("первую")})}),
        leaf("Совместители", true),
    };
    t.rows = {
        total("Врачи — всего"),
        part("в том числе: терапевты"),
        part("хирурги"),
        part("педиатры"),
        part("акушеры-гинекологи"),
        part("прочих специальностей"),
        partOfRow("из них (из стр. 6) врачи общей практики", 5, 10, 50),
    };
    // A chain of shares: 30 posts at 90 percent give 27 occupied, at 80 percent of those 21
    // persons. The two category columns take at most 40 percent each, so together they stay within
    // the persons.
    t.columns = {base(3, 12),       partOf(0, 80, 100), partOf(1, 60, 100),
                 partOf(2, 10, 40), partOf(2, 10, 40),  base(1, 3)};
    return t;
}

TableSpec bedsTable()
{
    TableSpec t;
    t.tablen = "(2000)";
    t.name = "Коечный фонд и движение больных в стационаре";
    t.header = {
        group("Число коек", {leaf("на конец года"), leaf("среднегодовых")}),
        group("Движение больных", {leaf("поступило"), leaf("выписано"), leaf("умерло", true)}),
        leaf("Проведено больными койко-дней"),
    };
    t.rows = {
        total("Всего по стационару"),
        part("в том числе койки: терапевтические"),
        part("хирургические"),
        part("педиатрические"),
        part("для беременных и рожениц"),
        part("прочих профилей"),
    };
    // Columns 3 and 5 bound the rural patients table, and column 0 bounds the day hospital places.
    // The formulas of Ф147 read the same three columns as ГР6, ГР8 and ГР3.
    t.columns = {base(5, 40),        partOf(0, 85, 100), base(150, 1200),
                 partOf(2, 90, 100), partOf(2, 0, 4),    base(1500, 12000)};
    return t;
}

TableSpec ruralPatientsTable()
{
    TableSpec t;
    t.tablen = "(3000)";
    t.name = "Сельские жители, лечившиеся в стационаре";
    t.header = {
        group("Выписано сельских жителей", {leaf("всего"), leaf("из них дети 0–17 лет")}),
        leaf("Проведено сельскими жителями койко-дней"),
    };
    // Same rows in the same order as in bedsTable(), because demoLinks() pairs them by index.
    t.rows = {
        total("Всего по стационару"),
        part("в том числе койки: терапевтические"),
        part("хирургические"),
        part("педиатрические"),
        part("для беременных и рожениц"),
        part("прочих профилей"),
    };
    // Both base columns are bounded by the beds table through demoLinks().
    t.columns = {base(0, 0), partOf(0, 5, 40), base(0, 0)};
    // About one institution in ten leaves this table empty; the planted ones always have it.
    t.fillPercent = 90;
    return t;
}

TableSpec visitsTable()
{
    TableSpec t;
    t.tablen = "(1000)";
    t.name = "Посещения врачей и фельдшеров";
    t.header = {
        group("Число посещений",
              {leaf("всего"), group("в том числе", {leaf("взрослыми"), leaf("детьми 0–17 лет")})}),
        leaf("Из общего числа — сельскими жителями"),
    };
    t.rows = {
        total("Посещения — всего"),
        part("в том числе: по поводу заболеваний"),
        part("с профилактической целью"),
        part("на дому"),
        partOfRow("из них (из стр. 4) активные посещения", 3, 20, 70),
    };
    // The total stands first but is computed from the two columns to its right: 1000 adults and
    // 300 children give 1300, and a share of 25 percent then gives 325 rural visits.
    t.columns = {sumOf({1, 2}), base(200, 4000), base(80, 1500), partOf(0, 10, 60)};
    return t;
}

TableSpec diseasesTable()
{
    TableSpec t;
    t.tablen = "(2000)";
    t.name = "Заболевания, зарегистрированные у прикрепленного населения";
    t.header = {
        group("Зарегистрировано заболеваний",
              {leaf("всего"), leaf("из них с диагнозом, установленным впервые")}),
        group("Диспансерное наблюдение",
              {leaf("взято под наблюдение"), leaf("снято с наблюдения", true)}),
    };
    // The row on high blood pressure is a share of row 1 above it. As a part row it does not enter
    // the first row, which would otherwise count those cases twice.
    t.rows = {
        total("Зарегистрировано заболеваний — всего"),
        part("в том числе: болезни системы кровообращения"),
        partOfRow("из них болезни, характеризующиеся повышенным кровяным давлением", 1, 30, 70),
        part("болезни органов дыхания"),
        part("болезни органов пищеварения"),
        part("травмы и отравления"),
        part("прочие болезни"),
    };
    // Column 2 is a share of column 1, not of column 0: 400 cases at 50 percent give 200 new ones,
    // and 10 percent of these gives 20 taken under observation.
    t.columns = {base(40, 900), partOf(0, 20, 70), partOf(1, 5, 40), base(0, 20)};
    t.fillPercent = 85;
    return t;
}

TableSpec sickLeaveTable()
{
    TableSpec t;
    t.tablen = "(3000)";
    t.name = "Средняя длительность случая временной нетрудоспособности";
    t.header = {
        group("Дней нетрудоспособности на один случай",
              {leaf("у всех работающих"), leaf("у работающих в сельском хозяйстве")}),
    };
    // Averages per case cannot be added up, so there is no total row.
    t.rows = {
        part("Болезни системы кровообращения", 0),
        part("Болезни органов дыхания", 0),
        part("Болезни органов пищеварения", 0),
        part("Травмы и отравления", 0),
    };
    // In hundredths, as the table is floating: 500 to 2500 means 5.00 to 25.00 days. Such ranges
    // are not scaled by institution type.
    t.columns = {base(500, 2500), base(400, 3000)};
    t.floating = true;
    t.fillPercent = 60;
    return t;
}

TableSpec dayHospitalTable()
{
    TableSpec t;
    t.tablen = "(1000)";
    t.name = "Дневные стационары";
    t.header = {
        leaf("Число мест"),
        group("Выписано пациентов", {leaf("всего"), leaf("из них сельских жителей")}),
        leaf("Проведено пациенто-дней"),
    };
    t.rows = {
        total("Дневные стационары — всего"),
        part("в том числе: при больничных учреждениях"),
        part("при амбулаторно-поликлинических учреждениях"),
        part("стационары на дому"),
    };
    // Two cells do not use these ranges: the places in row 1 follow the beds of Ф101 and the
    // discharges in row 2 follow the visits of Ф102. A polyclinic does not report Ф101, so its
    // places in row 1 come out as 0.
    t.columns = {base(2, 20), base(20, 300), partOf(1, 10, 60), base(150, 3000)};
    return t;
}

TableSpec mobileTeamsTable()
{
    TableSpec t;
    t.tablen = "(2000)";
    t.name = "Выездная работа в отдаленных населенных пунктах";
    t.header = {
        leaf("Число выездов"),
        group("Осмотрено", {leaf("всего"), leaf("из них дети")}),
    };
    t.rows = {
        total("Всего выездов бригад"),
        part("в том числе: врачебных бригад"),
        part("фельдшерских бригад"),
    };
    // The ranges have no effect while the fill is 0 percent, which holds for planted institutions
    // too.
    t.columns = {base(1, 30), base(10, 600), partOf(1, 10, 40)};
    t.fillPercent = 0; // not yet filled in by anyone: the demo keeps one empty table
    return t;
}

// Ф147 is computed, never typed in: its cells come from the rules below over the
// institutions' own forms.
TableSpec networkTable()
{
    TableSpec t;
    t.tablen = "(1000)";
    t.name = "Сеть учреждений и коечный фонд";
    t.header = {
        group("Число учреждений", {leaf("всего"), leaf("из них в сельской местности")}),
        group("Коечный фонд", {leaf("число коек"), leaf("средняя мощность, коек")}),
        leaf("Число посещений"),
    };
    t.rows = {
        part("Центральные районные и городские больницы", 0),
        part("Участковые больницы", 0),
        part("Поликлиники и амбулатории", 0),
        part("Фельдшерско-акушерские пункты", 0),
        total("Всего учреждений"),
        part("из них имеющие дневной стационар", 2),
    };
    // Only the number of columns matters here; the generator skips net forms, so there are no
    // ranges to give.
    t.columns = QList<ColumnSpec>(5);
    t.autoControls = false;
    // The beds at the end of the year, from the total row of bedsTable(): row 0 and column 0 are
    // written СТР1ГР3.
    const QString beds = "Ф101Т(2000)СТР1ГР3";
    const QString visits = "Ф102Т(1000)СТР1ГР3";
    // True for an institution whose total row in Ф103 shows at least one place.
    const QString withDayHospital = "Ф103Т(1000)СТР1ГР3>0";
    // The type value doubles as the row index, so the first four rows must keep the order of the
    // type values.
    for (int type = 0; type < kTypeCount; ++type)
        t.rules.append(RuleSpec{.row = type, .formula = beds, .types = {type}});
    // Crossing the rows of types: counts, rural counts, beds and average beds through "*".
    t.rules.append(RuleSpec{.column = 0, .sums = false});
    t.rules.append(RuleSpec{.column = 1, .sums = false, .rural = true});
    t.rules.append(RuleSpec{.column = 2, .formula = "*"});
    t.rules.append(RuleSpec{.column = 3, .formula = "*", .average = true});
    // Names its formula outright, as the rules of the type rows carry the bed formula and "*"
    // would not lead to the visits.
    t.rules.append(RuleSpec{.column = 4, .formula = visits});
    // The total row and the row of institutions with a day hospital have rules of their own.
    t.rules.append(RuleSpec{.row = 4, .column = 0, .sums = false});
    // The loop over types gives row 4 no rule, so there is no row formula behind "*" and the bed
    // formula is written out in each cell that needs it.
    t.rules.append(RuleSpec{.row = 4, .column = 1, .sums = false, .rural = true});
    t.rules.append(RuleSpec{.row = 4, .column = 2, .formula = beds});
    t.rules.append(RuleSpec{.row = 4, .column = 3, .formula = beds, .average = true});
    t.rules.append(RuleSpec{.row = 4, .column = 4, .formula = visits});
    t.rules.append(RuleSpec{.row = 5, .column = 0, .sums = false, .condition = withDayHospital});
    t.rules.append(RuleSpec{
        .row = 5, .column = 1, .sums = false, .condition = withDayHospital, .rural = true});
    t.rules.append(RuleSpec{.row = 5, .column = 2, .formula = beds, .condition = withDayHospital});
    return t;
}

TableSpec activityTable()
{
    TableSpec t;
    t.tablen = "(2000)";
    t.name = "Деятельность учреждений по их видам";
    t.header = {
        group("Учреждения",
              {group("стационарные", {leaf("центральные районные и городские больницы"),
                                      leaf("участковые больницы")}),
               group("амбулаторные", {leaf("поликлиники и амбулатории"),
                                      leaf("фельдшерско-акушерские пункты", true)})}),
        leaf("Всего"),
    };
    t.rows = {
        part("Выписано больных из стационара", 0),
        part("Проведено больными койко-дней", 0),
        part("Посещения — всего", 0),
        part("Число учреждений в сельской местности", 0),
    };
    t.columns = QList<ColumnSpec>(5);
    t.scan = 1; // the columns of institution types are the primary rules here
    t.autoControls = false;
    // One formula for each of the first three rows, in their order: discharges, bed days, visits.
    // The fourth row counts institutions and has none.
    const QStringList rowFormulas = {"Ф101Т(2000)СТР1ГР6", "Ф101Т(2000)СТР1ГР8",
                                     "Ф102Т(1000)СТР1ГР3"};
    // Here the type value is the column index, so the four leaves under "Учреждения" must keep the
    // order of the type values.
    for (int type = 0; type < kTypeCount; ++type)
        t.rules.append(RuleSpec{.column = type, .types = {type}});
    for (int row = 0; row < rowFormulas.size(); ++row) {
        t.rules.append(RuleSpec{.row = row, .formula = rowFormulas[row]});
        // Column 4 is the overall figure and has no rule from the loop over types, so each row
        // repeats its formula for that cell.
        t.rules.append(RuleSpec{.row = row, .column = 4, .formula = rowFormulas[row]});
    }
    t.rules.append(RuleSpec{.row = 3, .sums = false, .rural = true});
    t.rules.append(RuleSpec{.row = 3, .column = 4, .sums = false, .rural = true});
    return t;
}

// The positions in the returned list are the form numbers used by demoLinks() and by the planted
// cells in the figures. Ф103 has to come after Ф101 and Ф102, whose finished grids it reads.
QList<FormSpec> buildForms()
{
    FormSpec f101{"Ф101",
                  "Сведения о медицинских кадрах и коечном фонде учреждения",
                  false,
                  {kHospital, kRuralHospital},
                  {staffTable(), bedsTable(), ruralPatientsTable()}};
    FormSpec f102{"Ф102",
                  "Сведения о посещениях и заболеваемости прикрепленного населения",
                  false,
                  {kHospital, kRuralHospital, kPolyclinic, kFeldsher},
                  {visitsTable(), diseasesTable(), sickLeaveTable()}};
    FormSpec f103{"Ф103",
                  "Сведения о дневных стационарах и выездной работе",
                  false,
                  {kHospital, kPolyclinic},
                  {dayHospitalTable(), mobileTeamsTable()}};
    // A net form with no types of its own: no institution reports it.
    FormSpec f147{"Ф147",
                  "Сведения о сети и деятельности медицинских учреждений территории",
                  true,
                  {},
                  {networkTable(), activityTable()}};
    return {f101, f102, f103, f147};
}

} // namespace

// Built on the first call and kept for the whole run, so callers may hold references to the list
// and its entries.
const QList<FormSpec>& demoForms()
{
    static const QList<FormSpec> forms = buildForms();
    return forms;
}

// Each entry gives the target cell, the source cell and the range of the share in percent. A
// target must be a base column of a Component row, since links are not looked up for other cells.
const QList<LinkSpec>& demoLinks()
{
    // Ф101 (3000) rows follow the rows of (2000); Ф103 (1000) is bounded by Ф101 and Ф102.
    static const QList<LinkSpec> links = [] {
        QList<LinkSpec> l;
        // Row 0 is left out because it is the total, summed from these five. With 500 discharged
        // in a row, 10 to 60 percent gives 50 to 300 rural patients.
        for (int row = 1; row <= 5; ++row) {
            l.append({{0, 2, row, 0}, {0, 1, row, 3}, 10, 60});
            l.append({{0, 2, row, 2}, {0, 1, row, 5}, 10, 60});
        }
        l.append({{2, 0, 1, 0}, {0, 1, 0, 0}, 5, 30});
        // Day hospital discharges in СТР3ГР4 take 2 to 20 percent of the visits in Ф102 СТР2ГР3,
        // which keeps the matching extra control satisfied except where a planted figure goes
        // above the visits.
        l.append({{2, 0, 2, 1}, {1, 0, 1, 0}, 2, 20});
        return l;
    }();
    return links;
}

const QList<ControlSpec>& demoExtraControls()
{
    // Where the form or table field is empty, the references name it themselves. The sixth field
    // lists the rows for a comparison of columns, or the columns for a comparison of rows. In the
    // total row check of Ф147 it leaves out ГР6, the average number of beds, because averages do
    // not add up.
    static const QList<ControlSpec> controls = {
        {"Ф101", "(1000)", "СТР1ГР5", ">", "0", {}, "Не указано число врачей — физических лиц"},
        {"Ф101", "", "Т(3000)ГР3", "<=", "Т(2000)ГР6", "СТР1..6",
         "Выписано сельских жителей больше, чем всего выписано больных по профилю коек"},
        {"Ф101", "", "Т(3000)ГР5", "<=", "Т(2000)ГР8", "СТР[1..6]",
         "Койко-дней сельских жителей больше, чем всего проведено койко-дней по профилю"},
        {"Ф102",
         "",
         "Т(1000)СТР1ГР3",
         ">=",
         "Т(1000)СТР4ГР3",
         {},
         "Посещений всего меньше, чем посещений на дому"},
        {"",
         "",
         "Ф103Т(1000)СТР3ГР4",
         "<=",
         "Ф102Т(1000)СТР2ГР3",
         {},
         "Выписано из дневных стационаров поликлиник больше, чем посещений по заболеваниям"},
        {"",
         "",
         "Ф103Т(1000)СТР2ГР3",
         "<=",
         "Ф101Т(2000)СТР1ГР3",
         {},
         "Мест дневного стационара при больнице больше, чем коек круглосуточного стационара"},
        {"Ф147", "(1000)", "СТР5", "=", "СТР1+СТР2+СТР3+СТР4", "ГР[3,4,5,7]",
         "Итоговая строка не равна сумме строк по видам учреждений"},
        {"Ф147", "(1000)", "ГР4", "<=", "ГР3", "СТР1..6",
         "Учреждений в сельской местности больше, чем всего учреждений"},
        {"Ф147", "(2000)", "ГР7", "=", "ГР3+ГР4+ГР5+ГР6", "СТР1..4",
         "Графа «Всего» не равна сумме граф по видам учреждений"},
    };
    return controls;
}

} // namespace kds::demo
