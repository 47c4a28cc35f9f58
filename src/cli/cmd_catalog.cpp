/*
 * Prints the ids and texts of one catalogue of the structure database: forms, tables or units.
 * cmdCatalog() opens the database read-only, loads Catalogues from it, closes the connection and
 * only then lets entriesOf() pick the entries, so the output needs no open database.
 */
#include "cli/clicommands.h"

#include "common/kdserror.h"
#include "shell/catalogues.h"
#include "storage/database.h"
#include "storage/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kds::cli {

namespace {

struct Entry {
    int id;
    QString text;
};

// The catalogues hold ids and texts in separate lists matched by position; each branch pairs them
// by the same index.
QList<Entry> entriesOf(const Catalogues& c, const QString& which)
{
    QList<Entry> entries;
    if (which == QLatin1String("forms")) {
        for (qsizetype i = 0; i < c.forms.size(); ++i)
            entries << Entry{c.formIds.at(i), c.forms.at(i)};
    } else if (which == QLatin1String("tables")) {
        for (qsizetype i = 0; i < c.tables.size(); ++i)
            entries << Entry{c.tableMatrix.at(i)[Catalogues::Ident], c.tables.at(i)};
    } else if (which == QLatin1String("units")) {
        for (int i = 0; i < c.unitCount(); ++i)
            entries << Entry{c.unitIds.at(i), c.units.at(i)};
    } else {
        throw KdsError(
            QStringLiteral("Неизвестный каталог \"%1\": forms, tables или units").arg(which));
    }
    return entries;
}

} // namespace

int cmdCatalog(CliContext& ctx)
{
    const QString which = ctx.args.positional(QStringLiteral("каталог (forms, tables, units)"));
    ctx.args.finish();
    const QString conn = QStringLiteral("catalog-main");
    Catalogues catalogues;
    try {
        // The handle is declared inside the try block so that it is gone before the connection is
        // closed by name; Qt expects no handle in use when a connection is removed.
        const QSqlDatabase main = ctx.resolveStore().openStructureReadOnly(conn, ctx.year);
        catalogues.rebuild(main);
    } catch (const KdsError&) {
        // Closed on this path too, or the named connection would stay open after a failed load.
        database::close(conn);
        throw;
    }
    database::close(conn);

    const QList<Entry> entries = entriesOf(catalogues, which);
    if (ctx.json) {
        QJsonArray list;
        for (const Entry& e : entries)
            list.append(QJsonObject{{"id", e.id}, {"text", e.text}});
        ctx.out << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
    } else {
        for (const Entry& e : entries)
            ctx.out << e.id << '\t' << e.text << '\n';
    }
    ctx.out.flush();
    return kDone;
}

} // namespace kds::cli
