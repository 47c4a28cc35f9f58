#pragma once

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace kds {

class Catalogues;
struct ProgramState;
class UserPrompt;

namespace exchange {

// What the exchange readers and writers work on: the open year of a configuration.
struct ExchangeContext {
    const Catalogues& catalogues;
    QSqlDatabase main;
    QSqlDatabase data;
    int year = 0;
    QString baseDir;   // ends with '/'
    QString levelName; // the report level's name, part of the proposed file names
    // Progress of long operations: the label and the step done out of the total.
    std::function<void(const QString& label, int done, int total)> progress;

    static ExchangeContext fromState(const ProgramState& state);
    void report(const QString& label, int done, int total) const
    {
        if (progress)
            progress(label, done, total);
    }
};

} // namespace exchange
} // namespace kds
