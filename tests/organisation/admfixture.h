#pragma once

#include "common/scriptedprompt.h"
#include "organisation/admopeners.h"
#include "shell/programstate.h"
#include "storage/sql.h"
#include "support/testsupport.h"

#include "../shell/modalhelper.h"
#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace kds::test {

// A region of 2024 opened in the program state, with a scripted prompt and recorders in place
// of the forms list and the list window:
//   1 Область
//     2 Район А: 4 ЦРБ А (type 11), 5 Поликлиника А (type 12)
//     3 Район Б: 6 ЦРБ Б (type 11)
//   7 Госпиталь (type 12)
// Forms: "Ф30" (tables (1000) 5 columns × 10 rows with 1 fixed column and 2 fixed rows,
// (2000) 4 × 6), "Ф12" ((1000) 5 × 10), network form "Ф47" ((1000)).
// Types: 10 "Больницы" (group) with 11 "ЦРБ", 12 "Поликлиники"; 13 "Прочие".
class AdmFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void addFigure(int unit, int table, int column, int row, double value, int year = 2024);
    int figureCount(int unit, int year = 2024) const;
    // id:dependence:ind of every node, by id.
    QStringList places() const;
    QString dataDir() const;

    TempHome home;
    QString base;
    QSqlDatabase main;
    QSqlDatabase data;
    ScriptedPrompt prompt;
    int f30 = 0, f12 = 0, f47 = 0;
    int t1000 = 0, t2000 = 0, t12 = 0, t47 = 0;
    QList<FormsListRequest> formsLists;
    QList<ListRequest> lists;
};

} // namespace kds::test
