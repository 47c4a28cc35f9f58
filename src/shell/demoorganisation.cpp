/*
 * Plans a demo territory in memory, then writes it to the database as a tree of rows linked by
 * parent id. TreePlanner settles in its constructor how many districts there are and which type,
 * district, name and rural mark each institution gets. writeDemoTree walks the finished plan from
 * the top down, since a child row needs the id of its parent. writeDemoTypes has to run first,
 * because the ids it returns fill the medicaltype column. Random numbers are drawn while planning
 * and not while writing, so the tree follows from the institution count and the state of the
 * generator passed in.
 */
#include "shell/demoorganisation.h"

#include "storage/sql.h"

#include <QHash>

namespace kds::demo {

QList<int> writeDemoTypes(QSqlDatabase& db)
{
    QSqlQuery insert = sql::prepareInsert(db,
                                          "INSERT INTO medicaltypes (type, parent, ind) "
                                          "VALUES (?, ?, ?)",
                                          QStringLiteral("id"));
    auto add = [&](const QString& name, int parent, int order) {
        return static_cast<int>(sql::runInsert(insert, {name, parent, order}));
    };
    // The groups hang under parent 0, and their new ids become the parents of the types below.
    const int inpatient = add(QStringLiteral("Стационарные учреждения"), 0, 1);
    const int outpatient = add(QStringLiteral("Амбулаторные учреждения"), 0, 2);
    // A braced list is evaluated from left to right, so the rows are inserted in this order.
    // writeDemoTree indexes the result by type key; moving an entry would give institutions the
    // wrong type id.
    return {add(QStringLiteral("Центральные районные и городские больницы"), inpatient, 1),
            add(QStringLiteral("Участковые больницы"), inpatient, 2),
            add(QStringLiteral("Поликлиники и амбулатории"), outpatient, 1),
            add(QStringLiteral("Фельдшерско-акушерские пункты"), outpatient, 2)};
}

namespace {

struct District {
    const char* name;
    const char* hospital;
};

// The town has to stay first, because isTown() recognises it by index 0. A district's index here
// is also its position in DemoTree::districts.
const District kDistricts[] = {
    {"город Приреченск", "Приреченская городская больница"},
    {"Заречный район", "Заречная ЦРБ"},
    {"Лесной район", "Лесная ЦРБ"},
    {"Озерный район", "Озерная ЦРБ"},
    {"Степной район", "Степная ЦРБ"},
    {"Сосновский район", "Сосновская ЦРБ"},
    {"Березовский район", "Березовская ЦРБ"},
    {"Луговой район", "Луговая ЦРБ"},
    {"Каменский район", "Каменская ЦРБ"},
    {"Никольский район", "Никольская ЦРБ"},
    {"Ольховский район", "Ольховская ЦРБ"},
    {"Дубровский район", "Дубровская ЦРБ"},
    {"Покровский район", "Покровская ЦРБ"},
    {"Ивановский район", "Ивановская ЦРБ"},
    {"Малиновский район", "Малиновская ЦРБ"},
    {"Троицкий район", "Троицкая ЦРБ"},
};
constexpr int kMaxDistricts = int(std::size(kDistricts));

const char* const kVillages[] = {
    "Березовка", "Сосновка", "Ключи",      "Ракитное",   "Зеленый Гай", "Ольховка",
    "Кленовка",  "Липовка",  "Дубки",      "Каменка",    "Полянка",     "Родники",
    "Вишневка",  "Озерки",   "Ручьи",      "Лесное",     "Луговое",     "Садовое",
    "Широкое",   "Выселки",  "Красный Яр", "Подгорное",  "Заречье",     "Никольское",
    "Покровка",  "Петровка", "Сергеевка",  "Михайловка", "Знаменка",    "Богородское",
    "Высокое",   "Горки",    "Слобода",    "Круглое",    "Светлое",     "Кедровка",
};
constexpr int kVillageCount = int(std::size(kVillages));

// The type is a type key and the district an index into kDistricts; neither is a database id.
struct PlannedInstitution {
    int type = 0;
    int district = 0;
    bool rural = false;
    QString name;
};

class TreePlanner {
public:
    TreePlanner(int institutions, DemoRandom& random) : m_random(random)
    {
        // 40 institutions give 40 / 8 = 5 districts. Fewer than 16 still give one, and the length
        // of kDistricts is the upper limit.
        m_districts = std::clamp(institutions / 8, 1, kMaxDistricts);
        m_hasTown = m_districts >= 3;
        // The list opens with one hospital per district, and the next three places are forced so
        // that even 4 institutions cover every type. The rest are drawn: with 40 institutions, 5
        // hospitals and 3 forced entries leave 32 draws.
        QList<int> types(m_districts, kHospital);
        const QList<int> forced = {kRuralHospital, kFeldsher, kPolyclinic};
        for (int i = m_districts; i < institutions; ++i) {
            const int k = i - m_districts;
            if (k < forced.size()) {
                types.append(forced[k]);
                continue;
            }
            const int draw = m_random.range(0, 99);
            // Of the draws 0 to 99, those below 20 give a rural hospital, 20 to 44 a polyclinic
            // and the rest a feldsher station.
            types.append(draw < 20 ? kRuralHospital : draw < 45 ? kPolyclinic : kFeldsher);
        }
        for (int i = 0; i < types.size(); ++i)
            plan(types[i], i < m_districts ? i : -1);
    }

    int districts() const { return m_districts; }
    const QList<PlannedInstitution>& institutions() const { return m_planned; }

private:
    bool isTown(int district) const { return m_hasTown && district == 0; }

    // A district of 0 or more means that district's own hospital; -1 lets the planner choose the
    // district in rotation.
    void plan(int type, int district)
    {
        PlannedInstitution p;
        p.type = type;
        if (district >= 0) {
            p.district = district;
            p.name = QString::fromUtf8(kDistricts[district].hospital);
            m_planned.append(p);
            return;
        }
        if (type == kPolyclinic) {
            p.district = m_nextAny++ % m_districts;
        } else {
            // The town is left out of this rotation. It exists only with three or more districts,
            // so the divisor cannot reach zero.
            const int first = m_hasTown ? 1 : 0;
            p.district = first + m_nextRural++ % (m_districts - first);
        }
        // The random draw happens just for polyclinics outside the town, because the conditions
        // short-circuit. Reordering them would shift the later draws.
        p.rural = type != kPolyclinic || (!isTown(p.district) && m_random.percent(50));
        if (type == kPolyclinic && !p.rural) {
            // A missing hash entry starts at 0, so numbering begins at 1 in each district.
            const int number = ++m_polyclinics[p.district];
            p.name = isTown(p.district) ? QStringLiteral("Городская поликлиника № %1").arg(number)
                                        : QStringLiteral("Районная поликлиника № %1 (%2)")
                                              .arg(number)
                                              .arg(QString::fromUtf8(kDistricts[p.district].name));
        } else {
            // Indexed by type key. The first entry is empty because district hospitals have
            // returned above with a name of their own.
            static const char* const prefixes[] = {"", "Участковая больница с. ",
                                                   "Врачебная амбулатория с. ", "ФАП д. "};
            p.name = QString::fromUtf8(prefixes[type]) + village();
        }
        m_planned.append(p);
    }

    QString village()
    {
        // Once the 36 names are used up they repeat with a suffix: n = 36 gives "Березовка-2".
        const int n = m_villages++;
        const QString name = QString::fromUtf8(kVillages[n % kVillageCount]);
        return n < kVillageCount ? name
                                 : QStringLiteral("%1-%2").arg(name).arg(n / kVillageCount + 1);
    }

    DemoRandom& m_random;
    int m_districts = 1;
    bool m_hasTown = false;
    int m_nextAny = 0, m_nextRural = 0, m_villages = 0;
    QHash<int, int> m_polyclinics; // per district
    QList<PlannedInstitution> m_planned;
};

} // namespace

DemoTree writeDemoTree(QSqlDatabase& db, int institutions, const QList<int>& typeIds,
                       DemoRandom& random)
{
    const TreePlanner planner(institutions, random);
    QSqlQuery insert = sql::prepareInsert(db,
                                          "INSERT INTO administration (unit, dependence, "
                                          "medicaltype, country, ind) VALUES (?, ?, ?, ?, ?)",
                                          QStringLiteral("id"));
    auto add = [&](const QString& name, int parent, int type, bool rural, int order) {
        return static_cast<int>(sql::runInsert(insert, {name, parent, type, rural ? 1 : 0, order}));
    };
    const int region = add(QStringLiteral("Демо-область"), 0, -1, false, 1);
    static const char* const groupings[] = {"Стационарные учреждения",
                                            "Амбулаторно-поликлинические учреждения"};
    DemoTree tree;
    for (int d = 0; d < planner.districts(); ++d) {
        const int district = add(QString::fromUtf8(kDistricts[d].name), region, -1, false, d + 1);
        QList<int> ids;
        for (int g = 0; g < 2; ++g) {
            int grouping = 0;
            int order = 0;
            // The whole plan is scanned for each district and grouping, which puts the
            // institutions in tree order and makes their ids ascend in the returned list.
            for (const PlannedInstitution& p : planner.institutions()) {
                const bool inpatient = p.type == kHospital || p.type == kRuralHospital;
                if (p.district != d || inpatient != (g == 0))
                    continue;
                // The grouping row is written when its first institution turns up, so a district
                // without outpatient institutions gets no empty grouping.
                if (grouping == 0)
                    grouping = add(QString::fromUtf8(groupings[g]), district, -1, false, g + 1);
                const int id = add(p.name, grouping, typeIds.at(p.type), p.rural, ++order);
                tree.institutions.append({id, p.type, p.rural});
                ids.append(id);
            }
        }
        tree.districts.append(ids);
    }
    return tree;
}

} // namespace kds::demo
