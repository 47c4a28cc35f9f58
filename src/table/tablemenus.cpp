#include "table/tablemenus.h"

namespace kds {

TableMenuPlan planTableMenus(const TableMenuContext& c)
{
    TableMenuPlan plan;
    const bool input = c.mode == QLatin1String("Input");
    const bool svod = c.mode == QLatin1String("Svod");
    const bool net = c.mode == QLatin1String("Net");
    const bool types = c.mode == QLatin1String("Types");

    plan.formulas = c.adminMode;
    plan.group = c.adminMode;
    plan.checksum = c.adminMode;
    plan.addMenu = c.adminMode;
    plan.deleteMenu = c.adminMode;
    plan.split = input ? c.splitInInput : true;
    plan.splitEnabled = c.networkFlag || !c.selectionEmpty;
    plan.splitRow = !net;
    plan.recalculate = svod || net;
    plan.loadTable = input || svod;
    plan.formulasOn = net;
    plan.settings = net && c.networkFlag;
    plan.ruleKeys = c.networkFlag;
    plan.showFigures = c.networkFlag || c.currentUnit != 0 || types;

    // Sums over several institutions belong to none of them: nothing may be typed or
    // cleared there.
    plan.editable = !types && c.currentUnit != 0;
    plan.clear = plan.editable;

    if (c.expressionBuilder) {
        plan.group = true;
        plan.navigation = false;
        plan.control = false;
        plan.clear = false;
        plan.editable = false;
        plan.showFigures = false;
    }
    // A load writes the figures of the current unit: never where nothing may be typed.
    plan.loadTable = plan.loadTable && plan.editable;
    return plan;
}

} // namespace kds
