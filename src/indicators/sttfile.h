#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kds {

// An indicator set file ("Структура статистических данных", .stt) in memory: one root set
// (number 0) and the sets below it, numbered by their line in "[Tree]" from 1.
struct SttFile {
    struct Set {
        int depth = 1;
        QString name;
        bool operator==(const Set&) const = default;
    };
    struct Title {
        int set = 0;
        int index = 0; // column or row
        QString title; // as stored: colons as code 3, line ends as CR LF
        int size = 0;  // width or height
        bool operator==(const Title&) const = default;
    };
    struct Formula {
        int set = 0;
        int column = 0;
        int row = 0;
        QString formula; // as stored
        bool operator==(const Formula&) const = default;
    };

    QList<Set> sets;
    QList<Title> columns;
    QList<Title> rows;
    QList<Formula> formulas;
    bool operator==(const SttFile&) const = default;
};

inline const QString kSttFilter = QStringLiteral("Структура статистических данных (*.stt)");

// The file of a set and all sets below it, in depth-first tree order. Root 0 writes every
// top-level set below an empty root.
SttFile sttFromDatabase(const QSqlDatabase& main, int root);
// The lines of the file: titles with CR as code 2, LF as code 1 and a tab as a blank.
QStringList sttLines(const SttFile& file);
// Checks every line (headers, a comma and tabs where required, numbers where numbers are,
// depths that grow by at most one, set numbers that exist, formulas that are whole
// expressions) and throws KdsError naming the
// file and the line of the first fault.
SttFile parseSttLines(const QStringList& lines, const QString& fileName);

// The sets of the file become descendants of `into` (the file's root merges into it), in one
// transaction; returns the new idents in file order.
QList<int> importStt(const QSqlDatabase& main, const SttFile& file, int into);
// The same below a new top-level set of that name; returns its ident.
int importSttAsNewSet(const QSqlDatabase& main, const SttFile& file, const QString& name);

// Reads and checks the whole file: a file not in Windows-1251, or a fault parseSttLines()
// finds, throws KdsError before anything is stored.
SttFile readSttFile(const QString& path);
// readSttFile(), then importStt().
QList<int> importSttFile(const QSqlDatabase& main, const QString& path, int into);
void exportSttFile(const QSqlDatabase& main, int root, const QString& path);

} // namespace kds
