#pragma once

#include <QList>
#include <QString>

namespace kds {

// One entry of the forms list's tree as the table editor walks it: a form with its tables as
// the entries that follow it. Texts are "<name> - <title>".
struct TableTreeEntry {
    QString text;
    bool isForm = false;
    int id = 0; // form id for a form, table id for a table
};

// The table the editor shows, as taken from a table entry and its parent form entry.
struct TableChoice {
    int formId = 0;
    int tableId = 0;
    QString formName;
    QString tableNumber;
    QString formCaption;
    QString tableCaption;
};

// The text of an entry up to " - ".
QString entryName(const QString& text);

// Pre-order list of the tree's entries with the selected position.
class TableTree {
public:
    QList<TableTreeEntry> entries;
    int selected = -1;

    // The choice for the selected table entry; tableId 0 when a form or nothing is selected.
    TableChoice choice() const;
    // Moves to the next table: false on the last entry of the tree.
    bool next();
    // Moves to the previous table: false at the tree's first table.
    bool previous();

private:
    int parentOf(int index) const;
};

class Catalogues;

// The tree of one form as the catalogues give it: the form's entry, then its tables whose
// number begins with "(" in table-number order. Selects the table `tableId` when it is there.
TableTree formTableTree(const Catalogues& catalogues, int formId, int tableId);

} // namespace kds
