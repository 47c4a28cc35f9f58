#pragma once

#include "organisation/admstructure.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QStringList>

namespace kds {

class Catalogues;

namespace exchange {
struct ExchangeContext;
}

// "Справка о наличии информации в ЛПУ": which tables of which forms an institution has figures
// in, and how full each is.
namespace presence {

inline const QString kHeading = QStringLiteral("Форма\tЗаполнение таблиц");
inline constexpr int kMaxLineLength = 150;

// Stored rows of the year per table ident, for every institution at once: one grouped query.
QHash<int, QMap<int, int>> countRowsPerUnit(const QSqlDatabase& data, int year);

// 100 × count ÷ data area, rounded half to even; 0 for a table without a data area.
int fillPercentage(int count, int colcount, int rowcount, int fixcols, int fixrows);

// The form lines of one institution: per form in catalogue (ind) order, the form name, a tab
// and "<table> - <n>%, " per table with rows; lines wrap before 150 characters and the
// continuation again starts with the form name and a tab. Idents not in the catalogue count
// for nothing.
QStringList formLines(const Catalogues& catalogues, const QMap<int, int>& countsPerIdent);

// "По базе": the node and everything below, in tree order, each node's name followed by its
// form lines when it is an institution with figures.
QStringList reportFromDatabase(const Catalogues& catalogues, const AdmTreeNode& node,
                               const QHash<int, QMap<int, int>>& counts);

// "По входным файлам": per file the institution's name taken from the file name, then its
// form lines.
QStringList reportFromFiles(const exchange::ExchangeContext& ctx, const QStringList& paths);

// The list window's label: the main window caption after its first " - ", " - ", the time.
QString reportLabel(const QString& mainCaption, const QDateTime& when);

} // namespace presence
} // namespace kds
