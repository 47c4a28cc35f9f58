#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace kds {

struct ProgramState;

// A reference as the decipher reads it: the form and table it names (looked up in the current
// year's catalogues) and its rows and graphs as storage coordinates.
struct DecipheredReference {
    int formId = -1;
    int tableId = 0;
    bool tableFound = false;
    int fixcols = 0;
    int fixrows = 0;
    bool namesRows = false;
    bool namesColumns = false;
    QList<int> storageRows;
    QList<int> storageColumns;
};

// Where a reference stands in an edited text: [start, end) and its normalised text.
struct ReferenceSpan {
    int start = 0;
    int end = 0;
    QString text;
};

// The current and previous-year decipher of one reference, for the year-to-year comparisons.
struct DecipherComparison {
    QString current;
    QString previous;
    bool differ = false;
    // Set when the current decipher failed: "Ошибка: " and the message; no comparison then.
    QString error;
};

// One piece of a decipher as a panel shows it.
struct DecipherRun {
    enum class Style { Plain, Label, Arrow, PreviousYearHeading };
    QString text;
    Style style = Style::Plain;
    bool bold() const { return style != Style::Plain; }
};

// Turns references such as Ф30т(1000)СТР1..3ГР4 into readable text: the form, the table and,
// for every row and graph, its number and the header texts that label it. Used by every
// editor of formulas and controls, and by the year-to-year comparisons.
class ReferenceDecipher {
public:
    static inline const QString kPreviousYearHeading =
        QStringLiteral("--- Расшифровка из прошлого года ---");

    explicit ReferenceDecipher(const ProgramState& state);

    // Throws KdsError with the parse failure's text.
    DecipheredReference parseReference(const QString& reference) const;
    // The decipher text (lines joined by CR LF) against db (the structure database when not
    // valid). Throws KdsError with the text the panels show after "Ошибка: ".
    QString decipher(const QString& reference, const QSqlDatabase& db = QSqlDatabase()) const;

    // Whether the configuration has the previous year's structure.
    bool hasPreviousYear() const;
    // The previous year's structure read-only under that connection name; throws KdsError.
    QSqlDatabase openPreviousYear(const QString& connectionName) const;
    // The decipher against the previous year's structure database, or the message why not.
    QString previousYearDecipher(const QString& reference) const;
    DecipherComparison compareWithPreviousYear(const QString& reference) const;

    // The part that a year-to-year comparison looks at: rows and graphs, the last segment of a
    // row's title path left out.
    static QString normalisedForComparison(const QString& decipher);
    // Single blanks, no empty lines, no blanks at line breaks, trimmed.
    static QString tidied(const QString& decipher);
    // A tidied text cut into the pieces a panel colours.
    static QList<DecipherRun> runs(const QString& decipher);

    // Reference candidates of a text (every "Ф" starts one), in order.
    static QList<ReferenceSpan> referenceSpans(const QString& text);
    static QStringList referencesInText(const QString& text);
    static std::optional<ReferenceSpan> referenceAt(const QString& text, int caret);

    // The year whose structure is compared: the working year minus one (the settings' last
    // year minus one while no year is open).
    int previousYear() const;

private:
    const ProgramState& m_state;
};

} // namespace kds
