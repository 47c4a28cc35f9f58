#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The forms and their tables as the forms and tables editor keeps them: list, add, edit,
// order, and the deletion cascades over the structure database and the open year database.
namespace kds::structure {

struct FormEntry {
    int id = 0;
    QString name;
    QString decipher;
    bool net = false;
    bool operator==(const FormEntry&) const = default;
};

struct TableEntry {
    int ident = 0;
    QString number; // "(1000)"
    QString name;
    bool floatType = false;
    int scan = 0; // 0: rules built by rows, 1: by columns
    bool operator==(const TableEntry&) const = default;
};

// "Да" / "Нет", as the lists show booleans.
QString yesNo(bool value);

// The forms in their order (ind, then id).
QList<FormEntry> listForms(const QSqlDatabase& main);
FormEntry formById(const QSqlDatabase& main, int formId); // id 0 when there is none
// A new form is listed last (ind 999) until an order is saved; returns its id.
int addForm(const QSqlDatabase& main, const QString& name, const QString& decipher, bool net);
void updateForm(const QSqlDatabase& main, const FormEntry& form);
// ind = the position in the list, from 0, for every form given.
void saveFormOrder(const QSqlDatabase& main, const QList<int>& formIds);

// The form's tables in order of their number text.
QList<TableEntry> listTables(const QSqlDatabase& main, int formId);
void updateTable(const QSqlDatabase& main, const TableEntry& table);

// Deleting a form: the figures of its tables in `data` and `repdata` of the open year
// database, its institution type assignments, the form, its tables' rows, columns and titles
// and the tables. The cell rules of its tables stay. Each database file changes in one
// transaction and the year database commits only after the structure database did, so a
// failure leaves the form and its figures as they were.
void deleteForm(const QSqlDatabase& main, const QSqlDatabase& data, int formId);

// Deleting a table: its cell rules, rows, columns, titles and the table in the structure
// database, its figures in `data` and `repdata` of the open year database; all or nothing,
// as deleteForm.
void deleteTableCascade(const QSqlDatabase& main, const QSqlDatabase& data, int ident);

} // namespace kds::structure
