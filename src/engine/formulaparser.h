#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kds {

// The parts of one reference as the evaluators isolate them. A part that the text does not
// name is absent (has* false) and its text empty.
struct ReferenceParts {
    bool hasForm = false;
    bool hasTable = false;
    bool hasRows = false;
    bool hasColumns = false;
    QString form;      // with its leading "Ф", e.g. "Ф30"
    QString tableCode; // without brackets, e.g. "1000"
    QString rows;      // the list as written, brackets removed
    QString columns;

    bool namesFormOrTable() const { return hasForm || hasTable; }
    // "(" code ")", the form in which tables.tablen stores it.
    QString tableNumber() const { return QLatin1Char('(') + tableCode + QLatin1Char(')'); }
};

// Rows and columns a control or rule touches, for highlighting cells.
struct RowsAndColumns {
    QString rows;    // comma-separated row numbers
    QString columns; // comma-separated graph numbers
    bool operator==(const RowsAndColumns&) const = default;
};

// The references a completion takes its defaults from.
struct FormulaPartDefaults {
    QString formPart;  // e.g. "Ф30"
    QString tablePart; // e.g. "(1000)"
};

// The text operations of the reference and expression language, shared by the formula and
// control evaluators and by the editors.
class FormulaParser {
public:
    enum ControlKind { IntraTable = 0, InterTable = 1, InterForm = 2 };

    // A non-empty text of digits and dots.
    static bool isNumber(const QString& text);
    // isNumber, or the empty text: the evaluators take an empty operand as a number.
    static bool isNumberOrEmpty(const QString& text);
    // isNumberOrEmpty, optionally preceded by one "-" (results of earlier reductions).
    static bool isSignedNumberOrEmpty(const QString& text);
    // Converts a text that passed one of the number tests; throws KdsError naming the text
    // when it cannot be converted (the empty text, "1.2.3").
    static double toNumber(const QString& text);

    // The most numbers an expanded list may hold: more than any table has rows.
    static constexpr qint64 kMaxListNumbers = 10 * 10000;
    // "1,4..6,9" -> "1,4,5,6,9"; a range b < a gives nothing. Throws KdsError naming the item
    // when an item or a range end is not a whole number, or when the list would hold more than
    // kMaxListNumbers numbers.
    static QString expandList(const QString& list);
    // The expanded list as integers.
    static QList<int> expandToNumbers(const QString& list);
    // Adds k to every item of a comma-separated list of whole numbers.
    static QString offsetList(const QString& list, int k);

    // Splits an expression into its terms and operator items (see the .cpp for the rules).
    static QStringList splitTerms(const QString& expression);
    static bool isOperatorItem(const QString& item);

    // Puts the default form and table in front of the terms that omit them.
    static QString completeReferences(const QString& expression, int kind, const QString& formName,
                                      const QString& tableNumber);

    // Rows and columns named by the terms of an expression, the cycle's list replacing one of
    // them. With strict, anything but a single term addressing a single cell gives nothing.
    static RowsAndColumns extractRowsAndColumns(const QString& expression, const QString& cycle,
                                                bool strict);

    // The list a "СТР" or "ГР" marker introduces, read from just after the marker: "[" up to
    // its matching "]", or after blanks the run of digits, dots and commas. Both spell the
    // same cells; end is the position after the list (after its "]").
    struct ListSpan {
        QString list;
        qsizetype end = 0;
        bool bracketed = false;
    };
    static ListSpan listAt(const QString& text, qsizetype from);

    // Upper-cases the way the language does (Cyrillic folded too).
    static QString upper(const QString& text);
    // Every "Т(" becomes "Т[" and the first ")" after it "]".
    static QString bracketTables(QString text);
    // Isolates form, table, rows and columns of an upper-cased, bracketed operand.
    static ReferenceParts referenceParts(const QString& operand);
};

} // namespace kds
