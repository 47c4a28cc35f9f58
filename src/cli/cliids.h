#pragma once

#include "engine/idset.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kds::cli {

// What the ids of a list option name.
enum class IdKind { Institution, Report, ReportLevel };

// An id list of the command line ("4,7,12"): whole numbers separated by commas, every one an
// existing row of its kind. Throws KdsError naming the unknown ids before the command does
// anything, so a list is never used in part.
QList<int> checkedIdList(const QSqlDatabase& main, const QString& text, IdKind kind);

// --selection: checkedIdList() of institutions as the set the engines take.
idset::Ids checkedSelection(const QSqlDatabase& main, const QString& text);

} // namespace kds::cli
