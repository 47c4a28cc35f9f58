#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kds {

// "Заменить" of the grid editor over the cell formulas of a scope (identifiers excluded).
struct IndicatorReplace {
    enum class Scope { Set, Column, Row, All }; // "т", "г", "с", "все"

    static inline const QString kNoSearch = QStringLiteral("Введите строку для поиска!");
    static inline const QString kNoColumn = QStringLiteral("Выберите графу для замены!");
    static inline const QString kNoRow = QStringLiteral("Выберите строку для замены!");
    static inline const QString kEmptyRange = QStringLiteral("Некорректный диапазон для замены!");
    static inline const QString kSelfContaining =
        QStringLiteral("Текст замены содержит искомый текст: поиск после каждой замены находил "
                       "бы его снова без конца. Замена не выполнена.");
    // A formula's replacing stops once its text is longer than this.
    static constexpr qsizetype kMaxFormulaLength = 64 * 1024;

    Scope scope = Scope::Set;
    int term = 0;
    int column = -1; // the grid's current column and row, -1 when none
    int row = -1;
    QString search;
    QString replacement;
};

struct IndicatorReplaceResult {
    struct Stopped {
        int term = 0;
        int row = 0;
        int column = 0;
    };
    int changed = 0;
    QList<Stopped> stopped; // formulas left as they were because their text grew past the bound

    // "Замен произведено: N", and the formulas stopped, one a line.
    QString message() const;
};

// Replaces, in every formula of the scope, the first occurrence of the search text again and
// again, searching each new text from its start, and updates the changed formulas in one
// transaction. Texts are compared as stored (a colon is code 3). Throws KdsError with the
// window's message for an empty search, a missing row or column, an empty range, and a
// replacement that contains the search text, before anything is changed.
IndicatorReplaceResult replaceInFormulas(const QSqlDatabase& main, const IndicatorReplace& request);

// The repeated replacement of one text; nullopt when the text grew past the bound.
std::optional<QString> replaceRepeatedly(QString text, const QString& search,
                                         const QString& replacement,
                                         qsizetype bound = IndicatorReplace::kMaxFormulaLength);

} // namespace kds
