/*
 * Decides whether an edited control may be stored. checkBeforeSave runs its steps in a fixed order
 * and returns at the first failure, with the messages to show and the field to focus: selection,
 * relation, the cycle of an intra-table control, then the left and the right expression. The cycle
 * is checked against the size of the chosen table, looked up in the structure directory. An empty
 * message list means success, so each failure carries at least one message.
 */
#include "controls/controlsavecheck.h"

#include "controls/expressioncheck.h"
#include "controls/structuredirectory.h"
#include "engine/formulaparser.h"

namespace kds::controls {

namespace {

SaveCheck fail(SaveField focus, QStringList messages)
{
    return SaveCheck{std::move(messages), focus};
}

bool hasCi(const QString& text, const QString& part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

// Only digits and dots count: "12.5" passes, while "-3" and an empty side do not.
bool plainNumber(const QString& side)
{
    if (side.isEmpty())
        return false;
    for (QChar c : side)
        if (!c.isDigit() && c != u'.')
            return false;
    return true;
}

// Both keys are upper-cased before they are compared. The result points into s and is valid only
// as long as s.tables is unchanged; null means the table is not there.
const StructureDirectory::Table* workingArea(const StructureDirectory& s, const QString& form,
                                             const QString& table)
{
    const QString key = FormulaParser::upper(form + QStringLiteral("Т") + table);
    for (const StructureDirectory::Table& t : s.tables)
        if (FormulaParser::upper(t.key) == key)
            return &t;
    return nullptr;
}

// The cycle of an intra-table control against the chosen table's working area.
SaveCheck checkCycle(const SaveInput& in, const StructureDirectory& structure)
{
    const QString cycle = in.cycle.trimmed();
    const StructureDirectory::Table* t = workingArea(structure, in.formName, in.tableCode);
    // Stands in for a table the directory does not hold, so the limits below come from a default
    // Table instead of a null pointer.
    const StructureDirectory::Table none;
    const StructureDirectory::Table& area = t ? *t : none;
    // Without a cycle nothing supplies a missing coordinate, so each side must be a plain number
    // or name both a column (гр) and a row (стр). "гр3" alone fails.
    if (cycle.isEmpty()) {
        for (const QString& side : {in.left, in.right})
            if (!plainNumber(side.trimmed())
                && !(hasCi(side, QStringLiteral("гр")) && hasCi(side, QStringLiteral("стр"))))
                return fail(SaveField::Cycle, {QStringLiteral("Ошибка в описании цикла!")});
        return {};
    }
    QString list;
    int low = 0, high = 0;
    QString label;
    if (cycle.left(2).compare(QStringLiteral("гр"), Qt::CaseInsensitive) == 0) {
        // The cycle supplies the column itself, so neither side may name one. The focus goes to
        // the left side even when the right one is at fault.
        if (hasCi(in.left, QStringLiteral("гр")) || hasCi(in.right, QStringLiteral("гр")))
            return fail(SaveField::Left,
                        {QStringLiteral("При цикле по графам нельзя указывать графы в условии")});
        list = cycle.mid(2);
        low = area.fixCols;
        high = area.colCount;
        label = QStringLiteral("Графа");
    } else if (cycle.left(3).compare(QStringLiteral("стр"), Qt::CaseInsensitive) == 0) {
        if (hasCi(in.right, QStringLiteral("стр")) || hasCi(in.left, QStringLiteral("стр")))
            return fail(SaveField::Left,
                        {QStringLiteral("При цикле по строкам нельзя указывать строки в условии")});
        list = cycle.mid(3);
        low = 1;
        // With 20 rows, 3 of them fixed, the cycle may name rows 1 to 17.
        high = area.rowCount - area.fixRows;
        label = QStringLiteral("Строка");
    } else {
        return fail(SaveField::Cycle, {QStringLiteral("Ошибка в выражении цикла!")});
    }
    // Brackets are optional, but an opening one needs its closing one: "гр[5]" arrives here as
    // "[5]" and goes on as "5".
    if (list.startsWith(u'[')) {
        if (!list.endsWith(u']'))
            return fail(SaveField::Cycle, {QStringLiteral("Ошибка в выражении цикла!")});
        list = list.mid(1, list.size() - 2);
    }
    QString message;
    if (!checkNumberList(list, low, high, label, message)) {
        // The reason given by the number check, if there is one, is shown before the general
        // message.
        QStringList shown;
        if (!message.isEmpty())
            shown << message;
        shown << QStringLiteral("Ошибка в описании цикла!");
        return fail(SaveField::Cycle, shown);
    }
    return {};
}

} // namespace

// SaveInput::relation is an index into this list, so changing the order changes what a chosen
// index means.
const QStringList& relations()
{
    static const QStringList list = {QStringLiteral("="), QStringLiteral("<>"),
                                     QStringLiteral(">"), QStringLiteral(">="),
                                     QStringLiteral("<"), QStringLiteral("<=")};
    return list;
}

// The first two characters are compared with whole entries, so ">=" gives 3 and is not taken for
// ">" at 2.
int relationIndex(const QString& stored)
{
    const qsizetype i = relations().indexOf(stored.left(2));
    return i < 0 ? 0 : int(i);
}

SaveCheck checkBeforeSave(const SaveInput& in, const StructureDirectory& structure)
{
    if (in.selectedCount >= 2)
        return fail(
            SaveField::None,
            {QStringLiteral("Нельзя сохранить при множественном выборе! Выберите одну запись.")});
    if (in.relation < 0)
        return fail(SaveField::Relation, {QStringLiteral("Не задано условие!")});
    // Only intra-table controls have their cycle checked; for the other kinds its text is not
    // looked at here.
    if (in.kind == ControlKind::IntraTable) {
        SaveCheck cycle = checkCycle(in, structure);
        if (!cycle.passed())
            return cycle;
    }
    // Pairs each side with the field to focus when it fails. The left one comes first, so it is
    // the one reported when both are wrong.
    const struct {
        const QString& text;
        SaveField field;
    } sides[] = {{in.left, SaveField::Left}, {in.right, SaveField::Right}};
    for (const auto& side : sides) {
        const CheckResult r =
            checkExpression(side.text, int(in.kind), in.formName, in.tableCode, structure);
        if (r.passed)
            continue;
        QStringList shown;
        if (!r.message.isEmpty())
            shown << r.message;
        shown << QStringLiteral("Ошибка в выражении");
        return fail(side.field, shown);
    }
    return {};
}

} // namespace kds::controls
