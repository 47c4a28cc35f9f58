#pragma once

#include "organisation/exchangecontext.h"

#include <QString>
#include <QStringList>

namespace kds {

struct UnitNode;

namespace exchange {

struct WriteResult {
    int lines = 0;
    QString message; // the closing message the window shows
};

// Administrative structure window: the institution's figures of the working year, name-keyed,
// form names and table numbers cut to 20 characters.
WriteResult writeInstitutionFile(const ExchangeContext& ctx, const QString& path, int unitId,
                                 const QString& unitName);

// Summary reports window: the report's figures of the working year, names uncut.
WriteResult writeReportFile(const ExchangeContext& ctx, const QString& path, int reportId,
                            const QString& reportName);

struct GroupUnloadResult {
    int files = 0;
    // Institutions that share a name with another of the structure: their files get their id
    // after the year ("ЦРБ - Годовой - 2024 - 24.kdd"), and that is told here.
    QStringList notes;
    QString folder;  // the folder the tree was mirrored into
    QString message; // "Выгрузка закончена"
};

// Mirrors the node's subtree into folders under `folder` (the year's data folder when empty):
// a node with children becomes a folder named after it, a leaf its institution file.
GroupUnloadResult unloadGroup(const ExchangeContext& ctx, const UnitNode& node,
                              const QString& folder = {});

// The folders the writers propose: <year folder>/data/ for institutions, <base>/data/ for
// reports; created when missing.
QString institutionFolder(const ExchangeContext& ctx);
QString reportFolder(const ExchangeContext& ctx);

} // namespace exchange
} // namespace kds
