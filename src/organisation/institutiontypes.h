#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

namespace kds {

// A node of the institution types tree (`medicaltypes`).
struct MedicalType {
    int id = 0;
    QString type;
    int parent = 0;
    QList<MedicalType> children;
    bool isLeaf() const { return children.isEmpty(); }
};

// The tree read level by level: children with parent = id, in ind order.
QList<MedicalType> readMedicalTypes(const QSqlDatabase& main);

// The types the unit dialog offers: (name, id) in id order.
QList<QPair<QString, int>> medicalTypeChoices(const QSqlDatabase& main);
// Every type as one flat list in ind, then id order, children left empty: the cell rule
// dialog places them under their parents itself.
QList<MedicalType> medicalTypeRows(const QSqlDatabase& main);

// A form the types window offers: every form with net false, in ind order.
struct TypeFormChoice {
    int id = 0;
    QString text; // "<name> - <decipher>"
};
QList<TypeFormChoice> nonNetForms(const QSqlDatabase& main);

// Forms of a type from med_type_forms.
QList<int> formsOfType(const QSqlDatabase& main, int typeId);
// "Сохранить": replaces the type's rows by one row per form, in one transaction.
void saveFormsOfType(const QSqlDatabase& main, int typeId, const QList<int>& formIds);
void renameMedicalType(const QSqlDatabase& main, int typeId, const QString& name);
// "Сохранить порядок": every type's ind = its index among its siblings, in one transaction.
void saveMedicalTypeOrder(const QSqlDatabase& main, const QList<MedicalType>& roots);

// The type chooser's selection: the institutions whose type is one of the types, ordered by
// ind, comma-joined.
QString institutionsOfTypes(const QSqlDatabase& main, const QList<int>& typeIds);

} // namespace kds
