#pragma once

#include "common/scriptedprompt.h"
#include "shell/programstate.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace kds::test {

// A fresh configuration for 2024 with program state pointed at it, and helpers that write
// the few rows a case needs. Figures are given by graph and row number as the language
// writes them.
class EngineFixture : public testing::Test {
protected:
    static constexpr int kYear = 2024;

    void SetUp() override;
    void TearDown() override;

    int addForm(const QString& name, bool net = false);
    // Layout: colcount, rowcount with fixcols title columns and fixrows title rows.
    int addTable(int formId, const QString& tablen, int colcount, int rowcount, int fixcols = 1,
                 int fixrows = 1, int scan = 0);
    int addUnit(const QString& name, int medicaltype, bool country = false, int parent = 0);
    void addFigure(int hospital, int table, int graph, int row, double value,
                   const QString& figures = "data");
    // A figure at raw storage coordinates.
    void addStored(int hospital, int table, int column, int row, double value,
                   const QString& figures = "data");
    void addRule(int table, int row, int column, const QString& formula,
                 const QString& types = "*,", const QString& condition = {}, int koeff = 1,
                 bool summing = true, bool country = false, bool midle = false);
    int addControl(int formId, const QString& tble, const QString& lft, const QString& reltion,
                   const QString& rght, const QString& cycl = {}, const QString& commnt = {});
    double stored(int hospital, int table, int graph, int row, const QString& figures = "data");
    int countStored(int hospital, int table, const QString& figures = "data");
    // Rebuilds the catalogues from the structure database.
    void rebuild();

    TempHome tmp;
    ScriptedPrompt prompt;
    ProgramState& state = programState();
};

} // namespace kds::test
