/*
 * Holds the table definitions of the structure and year databases and the check on the names of
 * figures tables. New databases are built from whole statement lists in one transaction, while the
 * ensure functions add groups of tables to a database that may already have them. Only the ensure
 * functions look at the kind of connection: on a server they hand over to
 * server::createMissingTables(), on a file they run the SQLite text kept here.
 */
#include "storage/schema.h"

#include "common/kdserror.h"
#include "storage/dialect.h"
#include "storage/serverlayout.h"
#include "storage/sql.h"

namespace kds::schema {

// Access types map onto SQLite affinities: COUNTER = INTEGER PRIMARY KEY AUTOINCREMENT,
// LONG and YESNO = INTEGER, DOUBLE = REAL, TEXT and MEMO = TEXT, DATETIME = TEXT (ISO form).
QStringList structureStatements()
{
    // The names table, column and row are SQL keywords and stay in quotes. AUTOINCREMENT keeps
    // SQLite from giving the id of a deleted row to a new one, so an id left behind elsewhere does
    // not come to mean another row. No foreign keys are declared: deleting a row leaves the rows
    // that hold its id. The indexes come last, as each needs its table.
    return {
        R"(CREATE TABLE forms (id INTEGER PRIMARY KEY AUTOINCREMENT, formname TEXT,
            decipher TEXT, ind INTEGER, net INTEGER DEFAULT 0))",
        R"(CREATE TABLE tables (ident INTEGER PRIMARY KEY AUTOINCREMENT, form INTEGER,
            tablen TEXT, name TEXT, colcount INTEGER, rowcount INTEGER, fixcols INTEGER,
            fixrows INTEGER, floattype INTEGER DEFAULT 0, scan INTEGER DEFAULT 0))",
        R"(CREATE TABLE columns ("table" INTEGER, "column" INTEGER, width REAL))",
        R"(CREATE TABLE rows ("table" INTEGER, "row" INTEGER, height REAL))",
        R"(CREATE TABLE titles ("table" INTEGER, "column" INTEGER, "row" INTEGER,
            union_sc INTEGER, union_sr INTEGER, union_ec INTEGER, union_er INTEGER,
            fontname TEXT, fontsize INTEGER, fontbold INTEGER, fontitalic INTEGER,
            tchars TEXT, txt TEXT))",
        R"(CREATE TABLE conditions (tid INTEGER, "row" INTEGER, "column" INTEGER,
            type INTEGER, formula TEXT, condition TEXT, koeff INTEGER, country INTEGER,
            lft TEXT, rght TEXT, midle INTEGER, types TEXT))",
        R"(CREATE TABLE int_control ("Код" INTEGER PRIMARY KEY AUTOINCREMENT, formid INTEGER,
            tble TEXT, lft TEXT, reltion TEXT, rght TEXT, cycl TEXT, commnt TEXT))",
        R"(CREATE TABLE administration (id INTEGER PRIMARY KEY AUTOINCREMENT, unit TEXT,
            dependence INTEGER, medicaltype INTEGER, country INTEGER DEFAULT 0, ind INTEGER))",
        R"(CREATE TABLE medicaltypes (id INTEGER PRIMARY KEY AUTOINCREMENT, type TEXT,
            parent INTEGER, ind INTEGER))",
        R"(CREATE TABLE med_type_forms (medicalsid INTEGER, formsid INTEGER))",
        R"(CREATE TABLE reports (id INTEGER PRIMARY KEY AUTOINCREMENT, report TEXT,
            net INTEGER DEFAULT 0, include TEXT, ind INTEGER))",
        R"(CREATE TABLE statistics (base INTEGER, include TEXT))",
        R"(CREATE TABLE subreps (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT))",
        R"(CREATE TABLE populations (unit INTEGER, year INTEGER, common INTEGER, olds INTEGER,
            teens INTEGER, childs INTEGER))",
        R"(CREATE TABLE populations1 (unit INTEGER, year INTEGER, common INTEGER, olds INTEGER,
            teens INTEGER, childs INTEGER))",
        R"(CREATE TABLE tree (ident INTEGER PRIMARY KEY AUTOINCREMENT, part TEXT,
            depend INTEGER))",
        R"(CREATE TABLE formulas (term INTEGER, "row" INTEGER, "column" INTEGER, formula TEXT))",
        R"(CREATE TABLE row_titles (term INTEGER, "row" INTEGER, title TEXT,
            height INTEGER DEFAULT 20))",
        R"(CREATE TABLE col_titles (term INTEGER, "column" INTEGER, title TEXT,
            width INTEGER DEFAULT 64))",
        R"(CREATE INDEX conditions_tid ON conditions (tid))",
        R"(CREATE INDEX int_control_formid ON int_control (formid))",
        R"(CREATE INDEX titles_table ON titles ("table"))",
        R"(CREATE INDEX tables_form ON tables (form))",
        R"(CREATE INDEX columns_table ON columns ("table"))",
        R"(CREATE INDEX rows_table ON rows ("table"))",
    };
}

QStringList yearStatements()
{
    // Both tables have the same columns, so one SQL text serves either with just the name put in,
    // as FigureReplacement does. Nothing makes a cell unique: inserting it again adds a second
    // row, so a writer has to delete the old one first. With year and table leading the index, a
    // search by these two can use it with or without a hospital.
    return {
        R"(CREATE TABLE data (hospital INTEGER, data REAL, year INTEGER, "table" INTEGER,
            "column" INTEGER, "row" INTEGER))",
        R"(CREATE TABLE repdata (hospital INTEGER, data REAL, year INTEGER, "table" INTEGER,
            "column" INTEGER, "row" INTEGER))",
        R"(CREATE INDEX data_year_table_hospital ON data (year, "table", hospital))",
        R"(CREATE INDEX repdata_year_table_hospital ON repdata (year, "table", hospital))",
    };
}

namespace {
// commit() comes after the last statement, so a run cut short by an exception leaves no table
// behind: SQLite rolls back CREATE statements too.
void runAll(QSqlDatabase& db, const QStringList& statements)
{
    Transaction tx(db);
    for (const QString& s : statements)
        sql::exec(db, s);
    tx.commit();
}

// SQLite does not enforce the VARCHAR lengths; a longer text is stored whole. IF NOT EXISTS leaves
// an existing table as it is, even if its columns differ.
const char* kEpokaz = R"(CREATE TABLE IF NOT EXISTS epokaz_controls (
    id INTEGER CONSTRAINT pk_epokaz PRIMARY KEY AUTOINCREMENT, original_line TEXT,
    epokaz_id VARCHAR(12), book_number VARCHAR(2), condition_number VARCHAR(6),
    error_type VARCHAR(3), form_code VARCHAR(10), table_num VARCHAR(10), lft VARCHAR(255),
    rght VARCHAR(255), reltion VARCHAR(5), cycl VARCHAR(255), commnt VARCHAR(255),
    project_formid INTEGER, project_tble VARCHAR(20), control_type INTEGER))";
} // namespace

// For a new database only: these statements lack IF NOT EXISTS, so a second call fails at the
// first table.
void createStructureDatabase(QSqlDatabase& db) { runAll(db, structureStatements()); }

void createYearDatabase(QSqlDatabase& db) { runAll(db, yearStatements()); }

void ensureEpokazControls(QSqlDatabase& db)
{
    if (dialect::onServer(db))
        return server::createMissingTables(db, server::FileKind::Structure, server::kEpokazGroup);
    sql::exec(db, QString::fromUtf8(kEpokaz));
}

void ensureUpdateTables(QSqlDatabase& db)
{
    if (dialect::onServer(db))
        return server::createMissingTables(db, server::FileKind::Structure, server::kUpdatesGroup);
    // One transaction covers the four tables, and repeating the call does no harm. DATETIME gives
    // a column numeric affinity in SQLite, but an ISO date does not read as a number and so stays
    // text. installed_form_versions is keyed by form name and holds one row per form: a newer
    // version has to replace the row, not add one.
    runAll(db, {
                   R"(CREATE TABLE IF NOT EXISTS updates (
            id INTEGER CONSTRAINT pk_updates PRIMARY KEY AUTOINCREMENT, update_id VARCHAR(50),
            version VARCHAR(20), year INTEGER, install_date DATETIME, status VARCHAR(20),
            description VARCHAR(255), archive_checksum VARCHAR(64), archive_size INTEGER))",
                   R"(CREATE TABLE IF NOT EXISTS update_forms (
            id INTEGER CONSTRAINT pk_update_forms PRIMARY KEY AUTOINCREMENT,
            update_id VARCHAR(50), form_name VARCHAR(10), form_version VARCHAR(20),
            form_file VARCHAR(255), controls_version VARCHAR(20), controls_file VARCHAR(255),
            has_print_doc INTEGER, has_print_txt INTEGER, install_date DATETIME))",
                   R"(CREATE TABLE IF NOT EXISTS update_global_controls (
            id INTEGER CONSTRAINT pk_update_global_controls PRIMARY KEY AUTOINCREMENT,
            update_id VARCHAR(50), version VARCHAR(20), file_name VARCHAR(255),
            checksum VARCHAR(64), install_date DATETIME))",
                   R"(CREATE TABLE IF NOT EXISTS installed_form_versions (
            form_name VARCHAR(10) CONSTRAINT pk_installed_form_versions PRIMARY KEY,
            form_version VARCHAR(20), controls_version VARCHAR(20),
            last_update_id VARCHAR(50), last_update_date DATETIME))",
               });
}

// The comparison is case-sensitive: Data is refused, although SQLite would take it for the same
// table.
bool isFiguresTable(const QString& name)
{
    return name == QLatin1String("data") || name == QLatin1String("repdata");
}

// A placeholder cannot stand for a table name, so the name has to be put into the SQL text; this
// limits it to the two known ones. Returning the name lets a constructor check it while
// initialising a member.
QString checkedFiguresTable(const QString& name)
{
    if (!isFiguresTable(name))
        throw KdsError(QStringLiteral("Неизвестная таблица данных: \"%1\"").arg(name));
    return name;
}

} // namespace kds::schema
