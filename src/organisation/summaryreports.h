#pragma once

#include "organisation/admstructure.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kds {

struct ProgramState;

// One row of `reports`: a summary report.
struct ReportRow {
    int id = 0;
    QString name;
    QString include; // the included institutions as stored: ids joined by commas
    bool net = false;
    int ind = 0;
};

// The reports in list order (ind, then id); with netOnly only the Ф47 reports.
QList<ReportRow> readReports(const QSqlDatabase& main, bool netOnly = false);
std::optional<ReportRow> readReport(const QSqlDatabase& main, int id);

// "Добавить": inserts the report after the last one in the list; returns the new id.
int addReport(const QSqlDatabase& main, const QString& name, bool net);
// "Корректировать".
void editReport(const QSqlDatabase& main, int id, const QString& name, bool net);
// F7: turns the report's Ф47 flag over; returns the new value.
bool toggleReportNet(const QSqlDatabase& main, int id);
// "Сохранить сортировку": ind = position in the list from 0, in one transaction.
void saveReportOrder(const QSqlDatabase& main, const QList<int>& idsInListOrder);

// The question of "Удалить".
QString deleteReportQuestion(const QString& name);
// Deletes the report's figures of every year from every report level's year database of the
// working year (one transaction per file), then its row.
void deleteReport(const ProgramState& state, int id);

// The included institutions: the ids of `include` (a final comma ignored).
QList<int> reportInclude(const QSqlDatabase& main, int id);
// What the composition dialog stores: the nodes of the whole administrative tree are marked
// with the given ids (a group marks everything below it); the marked leaves in tree order.
QList<int> includeFromMarks(const QList<AdmTreeNode>& tree, const QList<int>& markedIds);
// Refuses ids that are not rows of `administration`, naming them, with nothing stored.
void setReportInclude(const QSqlDatabase& main, int id, const QList<int>& leaves);

// The incoming reports (`statistics` of the report; the last row wins).
QList<int> reportIncoming(const QSqlDatabase& main, int id);
// Replaces the report's `statistics` rows by one row with the ids, or none when empty; ids
// that are not reports are refused, naming them, with nothing changed.
void setReportIncoming(const QSqlDatabase& main, int id, const QList<int>& reports);

// The report's population of a year (`populations`).
std::optional<Population> readReportPopulation(const QSqlDatabase& main, int id, int year);
// "Подсчитать по учреждениям": the sums of the included institutions' `populations1` rows;
// nullopt when the report includes no institution.
std::optional<Population> countReportPopulation(const QSqlDatabase& main, int id, int year);
// OK of the population dialog: updates the year's row when one exists, else inserts one.
void saveReportPopulation(const QSqlDatabase& main, int id, int year, const Population& p);

} // namespace kds
