/*
 * Compares the JSON that kdsctl's completeness command prints for a demo base with counts taken
 * from the same base by SQL. For each institution and each form it works out whether the form is
 * assigned, what share of the cells is filled and whether the form counts as complete. The counts
 * per institution add up to totals that the first line, a territory's, must equal. A text run for
 * one district and an unknown group close the test.
 */
#include "support/kdsctlrun.h"
#include "support/testsupport.h"

#include "storage/database.h"
#include "storage/sql.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

using namespace kds;

namespace {

// The matrix of the demo against counts made here with plain SQL.
TEST(Completeness, MatrixMatchesTheCountsOfTheFigures)
{
    test::TempHome tmp;
    const QStringList common{"--home", tmp.path("h"), "--base", tmp.path("b"), "--year", "2024"};
    ASSERT_EQ(test::runKdsctl(KDSCTL_PATH, common + QStringList{"demo"}).exitCode, 0);
    const auto r = test::runKdsctl(KDSCTL_PATH, common + QStringList{"--json", "completeness"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray forms = doc.value("forms").toArray();
    const QJsonArray lines = doc.value("lines").toArray();
    ASSERT_EQ(forms.size(), 3); // Ф101, Ф102, Ф103; the network form is not reported

    QSqlDatabase db = database::open("completeness-data", tmp.path("b/2024/data0.mdb"));
    sql::exec(db, "ATTACH DATABASE ? AS m", {tmp.path("b/2024/kdsmain.mdb")});
    int institutions = 0, completeAll = 0, expectedAll = 0;
    for (const QJsonValue& v : lines) {
        const QJsonObject line = v.toObject();
        // Group lines are totals of others; counting them would double the sums kept here.
        if (line.value("group").toBool())
            continue;
        ++institutions;
        const int unit = line.value("id").toInt();
        const QJsonArray percent = line.value("percent").toArray();
        int complete = 0, expected = 0;
        for (qsizetype f = 0; f < forms.size(); ++f) {
            const QString form = forms.at(f).toString();
            // A form is assigned through the institution's medical type, not to the institution
            // itself.
            const bool assigned =
                sql::scalar(db,
                            "SELECT count(*) FROM m.med_type_forms t JOIN m.forms f ON f.id = "
                            "t.formsid JOIN m.administration a ON a.medicaltype = t.medicalsid "
                            "WHERE a.id = ? AND f.formname = ?",
                            {unit, form})
                    .toInt()
                > 0;
            // A null marks a form that is not assigned, which is different from an assigned form
            // with 0 percent. The percent array runs parallel to forms, so index f serves both.
            ASSERT_EQ(percent.at(f).isNull(), !assigned) << unit << " " << form.toStdString();
            if (!assigned)
                continue;
            ++expected;
            // Fixed columns and rows are taken off the cell count: 8 columns with 2 fixed and 10
            // rows with 4 fixed leave 6 * 6 = 36 cells.
            QSqlQuery q = sql::exec(
                db,
                "SELECT (t.colcount - t.fixcols) * (t.rowcount - t.fixrows), (SELECT count(*) "
                "FROM data d WHERE d.hospital = ? AND d.\"table\" = t.ident AND d.year = 2024) "
                "FROM m.tables t JOIN m.forms f ON f.id = t.form WHERE f.formname = ?",
                {unit, form});
            double area = 0, stored = 0;
            bool everyTable = true;
            while (q.next()) {
                area += q.value(0).toDouble();
                stored += q.value(1).toDouble();
                everyTable = everyTable && q.value(1).toInt() > 0;
            }
            // The share is taken over all the form's tables together, then rounded to a whole
            // percent: 18 of 36 cells is 50. In the default mode nearbyint sends halves to the
            // even number, so 12.5 becomes 12.
            EXPECT_EQ(percent.at(f).toInt(), int(std::nearbyint(100 * stored / area)))
                << unit << " " << form.toStdString();
            // Complete means at least one figure in each table, so a form far below 100 percent
            // can count.
            complete += everyTable ? 1 : 0;
        }
        EXPECT_EQ(line.value("complete").toInt(), complete) << unit;
        EXPECT_EQ(line.value("expected").toInt(), expected) << unit;
        completeAll += complete;
        expectedAll += expected;
    }
    EXPECT_EQ(institutions, 40);
    // The territory's line adds up every institution.
    const QJsonObject top = lines.first().toObject();
    EXPECT_TRUE(top.value("group").toBool());
    EXPECT_EQ(top.value("complete").toInt(), completeAll);
    EXPECT_EQ(top.value("expected").toInt(), expectedAll);

    // A district alone, as text: its line first with its share.
    const auto district =
        test::runKdsctl(KDSCTL_PATH, common + QStringList{"completeness", "--group", "2"});
    ASSERT_EQ(district.exitCode, 0);
    const QStringList text = district.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(text.at(0).startsWith("Учреждение\tФ101\tФ102\tФ103\tПолных форм"));
    EXPECT_TRUE(text.at(1).contains(" из ")) << text.at(1).toStdString();
    EXPECT_EQ(test::runKdsctl(KDSCTL_PATH, common + QStringList{"completeness", "--group", "9999"})
                  .exitCode,
              2);
}

} // namespace
