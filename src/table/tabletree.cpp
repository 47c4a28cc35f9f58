/*
 * Walks a flat list in which each form is followed by its tables, and describes the selected table
 * together with its form. The parent is found by looking backwards, so the order of the entries
 * carries the whole hierarchy. formTableTree builds such a list for one form from the catalogues,
 * and next and previous move the selection within it.
 */
#include "table/tabletree.h"

#include "shell/catalogues.h"

namespace kds {

QString entryName(const QString& text)
{
    // Cuts at the first separator, so "A - B - C" gives "A"; text without one is returned whole.
    const qsizetype dash = text.indexOf(QLatin1String(" - "));
    return dash < 0 ? text : text.left(dash);
}

int TableTree::parentOf(int index) const
{
    for (int i = index; i >= 0; --i)
        if (entries.at(i).isForm)
            return i;
    return -1;
}

TableChoice TableTree::choice() const
{
    TableChoice c;
    if (selected < 0 || selected >= entries.size() || entries.at(selected).isForm)
        return c;
    const int parent = parentOf(selected);
    const TableTreeEntry& table = entries.at(selected);
    c.tableId = table.id;
    c.tableNumber = entryName(table.text);
    c.tableCaption = table.text;
    // A table with no form before it still yields its own fields, and the form fields keep their
    // defaults.
    if (parent >= 0) {
        c.formId = entries.at(parent).id;
        c.formName = entryName(entries.at(parent).text);
        c.formCaption = entries.at(parent).text;
    }
    return c;
}

bool TableTree::next()
{
    if (selected < 0 || selected >= entries.size() - 1)
        return false;
    int target = selected + 1;
    // At most one form entry is stepped over, so a form without tables stops the move and the
    // selection stays.
    if (entries.at(target).isForm)
        ++target;
    if (target >= entries.size() || entries.at(target).isForm)
        return false;
    selected = target;
    return true;
}

bool TableTree::previous()
{
    // Entry 0 is a form and entry 1 its first table, so nothing lies before them.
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

TableTree formTableTree(const Catalogues& catalogues, int formId, int tableId)
{
    TableTree tree;
    const qsizetype formIndex = catalogues.formIds.indexOf(formId);
    if (formIndex < 0)
        return tree;
    tree.entries << TableTreeEntry{catalogues.forms.at(formIndex), true, formId};
    const QString prefix = catalogues.formNameOfId(formId) + QStringLiteral("*Т(");
    for (qsizetype i = 0; i < catalogues.tables.size(); ++i) {
        const QString& entry = catalogues.tables.at(i);
        if (!entry.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const int ident = catalogues.tableMatrix.at(i)[Catalogues::Ident];
        if (ident == tableId)
            tree.selected = static_cast<int>(tree.entries.size());
        // Keeps the opening bracket that ends the prefix: "X*Т(10) - Y" for form X becomes "(10) -
        // Y".
        tree.entries << TableTreeEntry{entry.mid(prefix.size() - 1), false, ident};
    }
    return tree;
}

} // namespace kds
