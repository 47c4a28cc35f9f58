#pragma once

#include "common/scriptedprompt.h"
#include "shell/programstate.h"
#include "support/testsupport.h"

#include <QSqlDatabase>
#include <QString>
#include <gtest/gtest.h>

namespace kds::test {

// A configuration of 2024 with form Ф1: table (100) of graphs 3..4 and rows 1..3 (two title
// columns, one title row) and table (200) of graph 3 and rows 1..2. Institutions 1, 2, 3 and
// 123456 (an id longer than five digits); report 1 includes 1, 2, 3; reports 2 and 3 are the
// incoming reports of report 1. Figures and populations are put in by the tests.
class IndicatorFixture : public testing::Test {
protected:
    static constexpr int kYear = 2024;

    void SetUp() override;
    void TearDown() override;

    QSqlDatabase main() const;
    QSqlDatabase data() const;
    // A figure of an institution (data) or a report (repdata) at graph g, row r of a table.
    void figure(const QString& figures, int unit, const QString& table, int graph, int row,
                double value);
    void population(const QString& table, int unit, qint64 common, qint64 olds = 0,
                    qint64 teens = 0, qint64 childs = 0);
    // A set below depend with column titles, row titles, cells {row, column, formula} and
    // identifiers; returns its ident.
    int makeSet(const QString& name, int depend, const QStringList& columns,
                const QStringList& rows, const QList<std::tuple<int, int, QString>>& cells = {},
                const QStringList& identifiers = {});
    int count(const QString& statement, const QVariantList& values = {}) const;

    TempHome tmp;
    ProgramState state;
    ScriptedPrompt prompt;
    int table100 = 0;
    int table200 = 0;
};

} // namespace kds::test
