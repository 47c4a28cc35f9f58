#pragma once

#include "organisation/exchangecontext.h"
#include "shell/catalogues.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace kds::test {

// A configuration of 2024 with two forms and three institutions:
//   form "ф30" (lower case on purpose): tables (1000) [5 columns, 10 rows, 1 fixed column,
//   2 fixed rows] and (2000); form "Ф12": table (1000).
//   administration: 1 "Область" (group) with 2 "ЦРБ" and 3 "Поликлиника 2".
class ExchangeFixture : public ::testing::Test {
protected:
    void SetUp() override;

    exchange::ExchangeContext ctx() const
    {
        return {catalogues, main, data, 2024, base, QStringLiteral("Годовой"), {}};
    }
    void addFigure(int unit, int table, int column, int row, double value, int year = 2024,
                   const QString& figures = QStringLiteral("data"));
    // hospital, table, column, row, value of every figures row, sorted.
    QStringList figures(const QString& figuresTable = QStringLiteral("data")) const;
    QString file(const QString& name) const { return home.path(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        writeBytes(file(name), bytes);
    }

    TempHome home;
    QString base;
    QSqlDatabase main;
    QSqlDatabase data;
    Catalogues catalogues;
    int f30 = 0, f12 = 0;
    int t1000 = 0, t2000 = 0, t12 = 0;
};

} // namespace kds::test
