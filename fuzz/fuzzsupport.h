#pragma once

#include "storage/sql.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace kds {
struct ProgramState;
}

// What every fuzz target shares: the demo region as the structure inputs are checked against,
// the input as a file, fingerprints of tables, and a sandbox that undoes each run's changes.
namespace kds::fuzz {

// The demo region, made once per process in a temporary folder and opened as the working
// year of program state (catalogues built, a scripted prompt that answers No).
ProgramState& demo();

// The bytes as a file of that name in the process's temporary folder; returns its path.
QString writeInput(const uint8_t* data, size_t size, const QString& name);
QString tempPath(const QString& name);
QByteArray readFile(const QString& path);

// The rows of a table, counted and summed over every column, so that any change shows.
QString fingerprint(const QSqlDatabase& db, const QString& table);

// Opens a transaction on both databases and rolls it back at the end: the transactions of the
// code under test nest inside it, so every run starts from the same demo.
class Sandbox {
public:
    explicit Sandbox(ProgramState& state);

private:
    Transaction m_main;
    Transaction m_data;
};

// Counts the inputs a reader refused and accepted; the totals are printed when the process
// ends ("kdsfuzz: refused N, accepted M"), for the figures of a fuzz run.
void refused();
void accepted();

// The two files a read-back compares, as a detail for fail().
QString difference(const QString& first, const QString& second);

// An invariant that does not hold: printed and aborted, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char* what, const QString& detail = {});

} // namespace kds::fuzz
