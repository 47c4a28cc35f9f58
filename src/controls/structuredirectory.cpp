/*
 * Reads the forms and tables of the structure database into memory, so that names can be looked up
 * without further queries. Forms are read first because a table key starts with the upper-cased
 * name of its form.
 */
#include "controls/structuredirectory.h"

#include "engine/formulaparser.h"
#include "storage/sql.h"

#include <QSqlQuery>

namespace kds::controls {

StructureDirectory StructureDirectory::build(const QSqlDatabase& main)
{
    StructureDirectory d;
    QHash<int, QString> names;
    QSqlQuery f = sql::exec(main, "SELECT id, formname FROM forms ORDER BY ind, id");
    while (sql::next(f)) {
        const QString name = FormulaParser::upper(f.value(1).toString());
        names.insert(f.value(0).toInt(), name);
        if (!d.forms.contains(name))
            d.forms.insert(name, f.value(0).toInt());
    }
    QSqlQuery t =
        sql::exec(main, "SELECT form, tablen, ident, colcount, rowcount, fixcols, "
                        "fixrows, floattype, scan FROM tables ORDER BY form, tablen, ident");
    // The values follow the order of Table's fields, and the column numbers follow the SELECT; a
    // change to one has to be matched in the others.
    while (sql::next(t))
        d.tables << Table{names.value(t.value(0).toInt()) + QStringLiteral("Т")
                              + t.value(1).toString(),
                          t.value(2).toInt(),
                          t.value(3).toInt(),
                          t.value(4).toInt(),
                          t.value(5).toInt(),
                          t.value(6).toInt(),
                          t.value(7).toInt() != 0,
                          t.value(8).toInt()};
    return d;
}

const StructureDirectory::Table* StructureDirectory::tableStartingWith(const QString& prefix) const
{
    // The list order decides between several matches, so the ORDER BY in build matters here. The
    // pointer refers into tables.
    for (const Table& t : tables)
        if (t.key.startsWith(prefix, Qt::CaseInsensitive))
            return &t;
    return nullptr;
}

} // namespace kds::controls
