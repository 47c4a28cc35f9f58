// The expression language: the text operations of the parser, the institution condition of
// cell rules, and the control loader's check of an expression against the demo structure.
// Input lines: expression, form, table, cycle. An expanded list expands to itself.
#include "fuzzsupport.h"

#include "common/codec.h"
#include "common/kdserror.h"
#include "controls/expressioncheck.h"
#include "controls/structuredirectory.h"
#include "engine/conditionevaluator.h"
#include "engine/controlengine.h"
#include "engine/formulaparser.h"
#include "shell/programstate.h"

using namespace kds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProgramState& s = fuzz::demo();
    static const controls::StructureDirectory structure =
        controls::StructureDirectory::build(s.mainDb());
    const QStringList parts =
        codec::fromCp1251(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))
            .split(u'\n');
    const QString expression = parts.value(0);
    const QString form = parts.value(1), table = parts.value(2), cycle = parts.value(3);

    try {
        const QString list = FormulaParser::expandList(expression);
        if (FormulaParser::expandList(list) != list)
            fuzz::fail("an expanded list expands to something else", expression);
    } catch (const KdsError&) {
    }
    FormulaParser::splitTerms(expression);
    for (int kind = 0; kind < 3; ++kind)
        FormulaParser::completeReferences(expression, kind, form, table);
    try {
        FormulaParser::extractRowsAndColumns(expression, cycle, size % 2 == 0);
    } catch (const KdsError&) {
    }
    FormulaParser::bracketTables(FormulaParser::upper(expression));
    if (controls::loadCheck(expression, form, table, cycle, structure))
        fuzz::refused();
    else
        fuzz::accepted();

    const idset::Ids base{1, 2, 3, 4, 5};
    ConditionEvaluator conditions([](const QString&, const idset::Ids& b) { return b; }, nullptr);
    try {
        // A condition may name institutions by their ids, so the result is not bounded by
        // the base; it must only come out, or be refused.
        conditions.evaluate(expression, base);
    } catch (const KdsError&) {
    }
    try {
        ControlEngine::violates(form, expression.left(2), table);
    } catch (const KdsError&) {
        // The control engine takes an operand it cannot convert as a violation.
    }
    return 0;
}
