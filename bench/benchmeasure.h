#pragma once

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <functional>

namespace kds::bench {

// The counters every comparison reports: both times per iteration and their ratio.
inline void reportRatio(benchmark::State& st, qint64 oursNs, qint64 baseNs)
{
    const double n = static_cast<double>(st.iterations());
    st.counters["ours_ms"] = double(oursNs) / n / 1e6;
    st.counters["baseline_ms"] = double(baseNs) / n / 1e6;
    st.counters["ratio"] = baseNs ? double(oursNs) / double(baseNs) : 0.0;
}

// Runs ours and the baseline once per iteration and reports both times and their ratio as the
// counters ours_ms, baseline_ms and ratio; `untimed` prepares each iteration outside the clock.
template <typename Ours, typename Baseline>
void measure(benchmark::State& st, Ours ours, Baseline baseline,
             const std::function<void()>& untimed = {})
{
    qint64 oursNs = 0, baseNs = 0;
    for (auto _ : st) {
        if (untimed)
            untimed();
        QElapsedTimer t;
        t.start();
        ours();
        oursNs += t.nsecsElapsed();
        t.restart();
        baseline();
        baseNs += t.nsecsElapsed();
    }
    reportRatio(st, oursNs, baseNs);
}

} // namespace kds::bench
