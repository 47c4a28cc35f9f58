#pragma once

#include <QSqlDatabase>
#include <QSqlRecord> // flagged

// Holds the handle it passes on to core: allowed.
class LedgerPanel {
    QSqlDatabase m_main;
};
