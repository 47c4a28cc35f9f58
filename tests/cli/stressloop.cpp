/*
 * Runs looping commands side by side and judges them. runAtOnce gives every Loop its own thread
 * and one shared deadline; Loop::run sorts a run into done, refused or failed, and the tallies are
 * printed and checked once the threads have ended. The exchange-file helpers share ownedLines:
 * withEveryFigure stamps a round number into a file's figures, and figuresOf reads the distinct
 * ones back, so a file written by one whole round yields a single value.
 */
#include "stressloop.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>
#include <vector>

namespace kds::test {

int stressSeconds(int byDefault)
{
    // An unset, non-numeric, zero or negative value falls back to the default.
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("KDS_STRESS_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : byDefault;
}

QList<QByteArray> ownedLines(const QByteArray& exchange, const QByteArray& skippedTable)
{
    // The table is matched as a whole quoted field with a field on either side, so (1000) does not
    // also skip a longer name that contains it.
    const QByteArray skipped = "\",\"" + skippedTable + "\",\"";
    QList<QByteArray> lines;
    for (const QByteArray& line : exchange.split('\n'))
        if (line.startsWith('"') && line.indexOf("\",\"") > 0
            && (skippedTable.isEmpty() || !line.contains(skipped)))
            lines << line;
    return lines;
}

QByteArray withEveryFigure(const QByteArray& exchange, qint64 value, const QByteArray& skippedTable)
{
    // With value 7 the line "5","(2000)","1" becomes "7","(2000)","1". Skipped lines are left out
    // of the result altogether.
    QByteArray out;
    for (const QByteArray& line : ownedLines(exchange, skippedTable))
        out += '"' + QByteArray::number(value) + line.mid(line.indexOf("\",\"")) + '\n';
    return out;
}

QSet<QByteArray> figuresOf(const QByteArray& exchange, const QByteArray& skippedTable)
{
    QSet<QByteArray> values;
    for (const QByteArray& line : ownedLines(exchange, skippedTable))
        values.insert(line.mid(1, line.indexOf("\",\"") - 1));
    return values;
}

Loop::Loop(QString name, Round round, Check check, bool finds)
    : m_round(std::move(round)), m_check(std::move(check)), m_finds(finds)
{
    m_tally.name = std::move(name);
}

void Loop::run(const Runner& runner, const QDeadlineTimer& deadline, const Refusal& refusal)
{
    // Rounds count from 1, so a lastDone of 0 means that none succeeded. The deadline is looked at
    // between rounds only; a command already started runs to its end.
    for (int round = 1; !deadline.hasExpired(); ++round) {
        QElapsedTimer took;
        took.start();
        const CtlResult r = runner(m_round(round));
        ++m_tally.rounds;
        const bool succeeded = r.exitCode == 0 || (m_finds && r.exitCode == 1);
        // The words and the exit status must agree: a success that prints the refusal, or an exit
        // 2 without it, ends in the last branch as a failure.
        const bool refusedWords = r.err.contains(refusal.words);
        QString fault;
        if (succeeded && !refusedWords) {
            ++m_tally.done;
            m_tally.lastDone = round;
            m_tally.doneRounds << round;
            if (m_check)
                fault = m_check(round, r);
        } else if (r.exitCode == 2 && refusedWords) {
            ++m_tally.refused;
            // Refused sooner than a command tries before it gives up: it never tried.
            if (took.elapsed() < refusal.minimumWaitMs)
                fault = QStringLiteral("refused after %1 ms: %2")
                            .arg(took.elapsed())
                            .arg(r.err.trimmed().section(u'\n', -1));
        } else {
            fault = QStringLiteral("exit %1: %2")
                        .arg(r.exitCode)
                        .arg(r.err.trimmed().replace(u'\n', QStringLiteral(" | ")));
        }
        if (!fault.isEmpty())
            m_tally.failures << QStringLiteral("round %1: %2").arg(round).arg(fault);
    }
}

void runAtOnce(QList<Loop>& loops, const Runner& runner, int seconds, const Refusal& refusal)
{
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    {
        // The jthreads join when this block ends. Until then each thread writes its own loop's
        // tally without a lock, so the tallies may be read only after it, and the list must not
        // change size meanwhile.
        std::vector<std::jthread> threads;
        for (Loop& loop : loops)
            threads.emplace_back(
                [&loop, &runner, &deadline, &refusal] { loop.run(runner, deadline, refusal); });
    }
    std::cout << "stress: " << seconds << " s, " << loops.size() << " processes at once\n";
    qsizetype failures = 0;
    for (const Loop& loop : loops) {
        const Tally& t = loop.tally();
        std::cout << "  " << t.name.toStdString() << ": rounds " << t.rounds << ", done " << t.done
                  << ", refused " << t.refused << ", failures " << t.failures.size() << "\n";
        // Five failures are printed for a loop, but all of them count below.
        for (const QString& f : t.failures.mid(0, 5))
            std::cout << "    " << f.toStdString() << "\n";
        failures += t.failures.size();
        EXPECT_GT(t.done, 0) << t.name.toStdString() << " never succeeded";
    }
    EXPECT_EQ(failures, 0);
}

} // namespace kds::test
