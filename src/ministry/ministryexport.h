#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The ministry's DBF table of one summary report or institution: one record per ministry row,
// keyed by year, territory, form, table and row codes, with 50 numeric columns, the mapping of
// cells read from Links.mdb.
namespace kds::ministry {

struct MinistrySection {
    QString code;
    QString name;
    bool exact = false; // `r3`: the code is the table prefix as it is
    // "<code padded to 5> - <name>", the line of the window's check list.
    QString item() const;
    // The prefix of the ministry table keys of the section.
    QString tablePrefix() const;
};

struct Territory {
    QString code;
    QString name;
    QString item() const; // "<code> - <name>"
};

QList<MinistrySection> readSections(const QSqlDatabase& links);
QList<Territory> readTerritories(const QSqlDatabase& links);

// What is exported: a summary report, or an institution (a node without children).
struct ExportTarget {
    int id = 0;
    QString name;
};
// The summary reports, or with reports false the institutions, in list order (ind, then id).
QList<ExportTarget> exportTargets(const QSqlDatabase& main, bool reports);

// The record keys.
QString yearCode(const QString& yearCaption);
QString territoryCode(const QString& territoryItem);
QString formKey(const QString& ministryRow);  // a4: 7 characters
QString tableKey(const QString& ministryRow); // a5: 6 characters
QString rowKey(const QString& ministryRow);   // a6: 3 characters

struct DbfExportRequest {
    bool report = true; // a summary report (`repdata`), else an institution (`data`)
    int id = 0;
    int year = 0;
    QString territoryItem;
    QList<MinistrySection> sections; // the ticked ones
    QString file;
};

struct DbfExportResult {
    int records = 0;
    int failedReads = 0;
    int failedInserts = 0;
    QStringList errors; // one text per failure, as the window shows them
    QString file;
    // "Выгрузка завершена успешно!" only when nothing failed.
    QString closingMessage() const;
};

// Writes the whole table in memory first and replaces the file at the end: a failed export
// leaves the previous file as it was. Throws KdsError for a failure before anything could be
// written (no territory, no report, no year).
// `progress` gets (sections done, sections) as the gauge does.
DbfExportResult exportDbf(const QSqlDatabase& main, const QSqlDatabase& data,
                          const QSqlDatabase& links, const DbfExportRequest& request,
                          const std::function<void(int, int)>& progress = {});

} // namespace kds::ministry
