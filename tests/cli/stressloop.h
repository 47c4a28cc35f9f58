#pragma once

// What the stress tests share: commands run again and again by many processes at once until a
// deadline, each run tallied, and exchange files whose every figure says which round wrote it.
#include "support/kdsctlrun.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace kds::test {

// $KDS_STRESS_SECONDS, else the default of the test.
int stressSeconds(int byDefault);

// The lines of an exchange file that a load writer owns: all but those of the table
// `skippedTable` (such as "(1000)"), whose rows another command changes under it; an empty
// text skips none.
QList<QByteArray> ownedLines(const QByteArray& exchange, const QByteArray& skippedTable = {});
// Every owned line's figure replaced by the value: a file that sets each cell it names to it.
QByteArray withEveryFigure(const QByteArray& exchange, qint64 value,
                           const QByteArray& skippedTable = {});
// The distinct figures of the owned lines of an exchange file.
QSet<QByteArray> figuresOf(const QByteArray& exchange, const QByteArray& skippedTable = {});

// How a command may be refused when another holds what it needs: the words of its message on
// standard error with exit status 2, and how long it must have tried before it gave up.
struct Refusal {
    QString words;
    qint64 minimumWaitMs = 0;
};

// What the runs of one looping command came to.
struct Tally {
    QString name;
    int rounds = 0;
    int done = 0;
    int lastDone = 0; // the last round that succeeded
    QList<int> doneRounds;
    int refused = 0;      // refused as the Refusal says, exit 2
    QStringList failures; // anything else: a wrong exit status, a damaged file, a lost figure
};

using Runner = std::function<CtlResult(const QStringList&)>;

// Runs one command again and again until the deadline, tallying each run. A check looks at a
// run that succeeded and names what is wrong with it.
class Loop {
public:
    using Round = std::function<QStringList(int round)>;
    using Check = std::function<QString(int round, const CtlResult&)>;

    // finds: exit status 1 (something found) is a success too.
    Loop(QString name, Round round, Check check = {}, bool finds = false);

    void run(const Runner& runner, const QDeadlineTimer& deadline, const Refusal& refusal);
    const Tally& tally() const { return m_tally; }

private:
    Round m_round;
    Check m_check;
    bool m_finds;
    Tally m_tally;
};

// Every loop in a thread of its own until the deadline of `seconds`; then prints each tally
// and expects every loop to have succeeded at least once and nothing to have failed.
void runAtOnce(QList<Loop>& loops, const Runner& runner, int seconds, const Refusal& refusal);

} // namespace kds::test
