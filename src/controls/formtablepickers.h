#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The forms and tables the control editor and the control matching window offer in their two
// pickers, each line shown as "<name> - <text>".
namespace kds::controls {

struct PickerForm {
    int id = 0;
    QString name;
    QString decipher;
    QString caption() const { return name + QStringLiteral(" - ") + decipher; }
};

struct PickerTable {
    QString number; // "(1000)"
    QString name;
    QString caption() const { return number + QStringLiteral(" - ") + name; }
};

// Every form in list order (ind, then id).
QList<PickerForm> pickerForms(const QSqlDatabase& main);
// The form's tables in order of their number text.
QList<PickerTable> pickerTables(const QSqlDatabase& main, int formId);

} // namespace kds::controls
