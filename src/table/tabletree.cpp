#include "table/tabletree.h"

namespace kds {

QString entryName(const QString& text) {
    const qsizetype dash = text.indexOf(QLatin1String(" - "));
    return dash < 0 ? text : text.left(dash);
}

int TableTree::parentOf(int index) const {
    for (int i = index; i >= 0; --i)
        if (entries.at(i).isForm)
            return i;
    return -1;
}

TableChoice TableTree::choice() const {
    TableChoice c;
    if (selected < 0 || selected >= entries.size() || entries.at(selected).isForm)
        return c;
    const int parent = parentOf(selected);
    const TableTreeEntry& table = entries.at(selected);
    c.tableId = table.id;
    c.tableNumber = entryName(table.text);
    c.tableCaption = table.text;
    if (parent >= 0) {
        c.formId = entries.at(parent).id;
        c.formName = entryName(entries.at(parent).text);
        c.formCaption = entries.at(parent).text;
    }
    return c;
}

bool TableTree::next() {
    if (selected < 0 || selected >= entries.size() - 1)
        return false;
    int target = selected + 1;
    if (entries.at(target).isForm)
        ++target;
    if (target >= entries.size() || entries.at(target).isForm)
        return false;
    selected = target;
    return true;
}

bool TableTree::previous() {
    if (selected <= 1)
        return false;
    int target = selected - 1;
    if (entries.at(target).isForm)
        --target;
    if (target < 0 || entries.at(target).isForm)
        return false;
    selected = target;
    return true;
}

} // namespace kds
