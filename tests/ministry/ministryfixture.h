#pragma once

#include "common/scriptedprompt.h"
#include "support/testsupport.h"

#include <QSqlDatabase>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace kds::test {

// The demo region of four institutions for 2024, open in program state, with its Links.mdb
// and ministry control list.
class MinistryFixture : public ::testing::Test {
protected:
    static constexpr int kYear = 2024;
    void SetUp() override;
    void TearDown() override;
    QSqlDatabase main() const;
    QSqlDatabase data() const;
    QString linksPath() const;
    QString controlsFile() const;
    // Runs statements on the year's Links.mdb (opened read-write for the fixture only).
    void changeLinks(const QStringList& statements) const;

    TempHome home;
    QString base;
    ScriptedPrompt prompt;
};

} // namespace kds::test
