#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kds::controls {

// The form structure a control file is checked against: forms by upper-case name, tables by
// "<FORMNAME>Т<tablen>" in order of form and number.
struct StructureDirectory {
    struct Table {
        QString key;
        int ident = 0;
        int colCount = 0, rowCount = 0, fixCols = 0, fixRows = 0;
        bool floatType = false;
        int scan = 0;
    };

    QHash<QString, int> forms; // upper-case formname -> id (the first by ind)
    QList<Table> tables;

    static StructureDirectory build(const QSqlDatabase& main);

    // The form id of an upper-case name, or -1.
    int formId(const QString& upperName) const { return forms.value(upperName, -1); }
    // The first table whose key begins with the prefix (letter case ignored), or nullptr.
    const Table* tableStartingWith(const QString& prefix) const;
};

} // namespace kds::controls
