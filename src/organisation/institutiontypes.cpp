/*
 * Reads and stores the institution types, their order and the forms assigned to them, and turns
 * chosen types into institutions. The tree lives in medicaltypes as parent ids plus a position
 * among siblings: readMedicalTypes rebuilds it by recursion from parent 0, and
 * saveMedicalTypeOrder walks the same shape to write both columns back. The forms of a type are
 * separate rows of med_type_forms, replaced as a set.
 */
#include "organisation/institutiontypes.h"

#include "storage/sql.h"

#include <QSet>

namespace kds {

namespace {

// Runs one query per type and reads its rows out before descending. The ids in seen are shared by
// the whole walk, so a type that is its own ancestor cannot cause endless recursion. Types whose
// parents do not lead up to 0 are not reached at all.
void readLevel(const QSqlDatabase& main, int parent, QList<MedicalType>& out, QSet<int>& seen)
{
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT id, type FROM medicaltypes WHERE parent = ? ORDER BY ind, id"),
        {parent});
    QList<MedicalType> level;
    while (sql::next(q))
        level.append(MedicalType{q.value(0).toInt(), q.value(1).toString(), parent, {}});
    for (MedicalType& t : level) {
        if (seen.contains(t.id))
            continue;
        seen.insert(t.id);
        // The children must be filled before the move below, which leaves t emptied.
        readLevel(main, t.id, t.children, seen);
        out.append(std::move(t));
    }
}

// Writes each node before its children, with the index counted anew on every level. For roots 5
// and 3, where 5 has the child 7, the rows (ind, parent, id) are (0, 0, 5), (0, 5, 7), (1, 0, 3).
// The parent comes from the node's own field, not from the nesting, so the caller must keep the
// two in step.
void saveLevel(QSqlQuery& q, const QList<MedicalType>& level)
{
    for (qsizetype i = 0; i < level.size(); ++i) {
        sql::run(q, {static_cast<int>(i), level[i].parent, level[i].id});
        saveLevel(q, level[i].children);
    }
}

} // namespace

QList<MedicalType> readMedicalTypes(const QSqlDatabase& main)
{
    QList<MedicalType> roots;
    // 0 stands for the root level, so a row with id 0 is skipped; with parent 0 it would otherwise
    // be found again under itself.
    QSet<int> seen{0};
    readLevel(main, 0, roots, seen);
    return roots;
}

QList<QPair<QString, int>> medicalTypeChoices(const QSqlDatabase& main)
{
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT id, type FROM medicaltypes ORDER BY id"));
    QList<QPair<QString, int>> types;
    while (sql::next(q))
        types.append({q.value(1).toString(), q.value(0).toInt()});
    return types;
}

QList<MedicalType> medicalTypeRows(const QSqlDatabase& main)
{
    QSqlQuery q = sql::exec(
        main, QStringLiteral("SELECT id, type, parent FROM medicaltypes ORDER BY ind, id"));
    QList<MedicalType> rows;
    while (sql::next(q))
        rows.append(MedicalType{q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), {}});
    return rows;
}

QList<TypeFormChoice> nonNetForms(const QSqlDatabase& main)
{
    // A form whose net was never set counts as non-net; the comparison with 0 alone would drop it,
    // as NULL equals nothing.
    QSqlQuery q = sql::exec(main, QStringLiteral("SELECT id, formname, decipher FROM forms "
                                                 "WHERE net = 0 OR net IS NULL ORDER BY ind, id"));
    QList<TypeFormChoice> forms;
    while (sql::next(q))
        forms.append({q.value(0).toInt(),
                      q.value(1).toString() + QStringLiteral(" - ") + q.value(2).toString()});
    return forms;
}

QList<int> formsOfType(const QSqlDatabase& main, int typeId)
{
    QSqlQuery q = sql::exec(
        main,
        QStringLiteral("SELECT formsid FROM med_type_forms WHERE medicalsid = ? ORDER BY formsid"),
        {typeId});
    QList<int> ids;
    while (sql::next(q))
        ids.append(q.value(0).toInt());
    return ids;
}

void saveFormsOfType(const QSqlDatabase& main, int typeId, const QList<int>& formIds)
{
    Transaction tx(main);
    // The old rows go first, so an empty formIds leaves the type without forms.
    sql::exec(main, QStringLiteral("DELETE FROM med_type_forms WHERE medicalsid = ?"), {typeId});
    QSqlQuery q = sql::prepare(
        main, QStringLiteral("INSERT INTO med_type_forms (medicalsid, formsid) VALUES (?, ?)"));
    for (int formId : formIds)
        sql::run(q, {typeId, formId});
    tx.commit();
}

void renameMedicalType(const QSqlDatabase& main, int typeId, const QString& name)
{
    sql::exec(main, QStringLiteral("UPDATE medicaltypes SET type = ? WHERE id = ?"),
              {name, typeId});
}

void saveMedicalTypeOrder(const QSqlDatabase& main, const QList<MedicalType>& roots)
{
    Transaction tx(main);
    QSqlQuery q = sql::prepare(
        main, QStringLiteral("UPDATE medicaltypes SET ind = ?, parent = ? WHERE id = ?"));
    saveLevel(q, roots);
    tx.commit();
}

QString institutionsOfTypes(const QSqlDatabase& main, const QList<int>& typeIds)
{
    // Without ids the IN list would be empty, which standard SQL does not allow. The caller gets
    // the same empty string when no institution has one of the types.
    if (typeIds.isEmpty())
        return QString();
    QVariantList values;
    for (int id : typeIds)
        values.append(id);
    QSqlQuery q =
        sql::exec(main,
                  QStringLiteral("SELECT id FROM administration WHERE medicaltype IN (")
                      + sql::placeholders(values.size()) + QStringLiteral(") ORDER BY ind, id"),
                  values);
    QStringList ids;
    while (sql::next(q))
        ids.append(QString::number(q.value(0).toInt()));
    return ids.join(u',');
}

} // namespace kds
