#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kds {

struct ProgramState;

// The references of indicator formulas whose decipher in the working year's structure differs
// from last year's. Last year's structure database is opened once, read-only, for the life of
// the object; references whose decipher fails in either year are not counted.
class IndicatorDiscrepancies {
public:
    static inline const QString kNoSetChosen = QStringLiteral("Не выбрана таблица для проверки");
    static inline const QString kNoFormulas = QStringLiteral("Не найдено формул для таблицы");
    static inline const QString kNoReferences = QStringLiteral("Не найдено формул в выражениях");
    static inline const QString kNone = QStringLiteral("Расхождений не найдено");
    static inline const QString kNoSets = QStringLiteral("Не найдено таблиц в базе данных");
    static inline const QString kNoSetsDiffer = QStringLiteral("Таблиц с расхождениями не найдено");

    explicit IndicatorDiscrepancies(const ProgramState& state);
    ~IndicatorDiscrepancies();
    IndicatorDiscrepancies(const IndicatorDiscrepancies&) = delete;
    IndicatorDiscrepancies& operator=(const IndicatorDiscrepancies&) = delete;

    // Every formula of the set (cells and identifiers), colons shown.
    QStringList setFormulas(int term) const;
    // The references of the texts, sorted, without duplicates.
    static QStringList references(const QStringList& texts);

    bool differs(const QString& reference);
    // Whether a formula holds a reference that differs (for the grid's colouring).
    bool formulaDiffers(const QString& formula);
    // The set's differing references; throws KdsError with kNoFormulas / kNoReferences.
    QStringList differingReferences(int term);

    struct SetLine {
        int ident = 0;
        QString text; // path " -> " joined, then " (ID: n)"
    };
    using Progress = std::function<void(const QString& name, int n, int total)>;
    // Every set with a discrepancy (each tested until its first); throws kNoSets.
    QList<SetLine> setsWithDiscrepancies(const Progress& progress = {});

private:
    std::optional<QString> previousDecipher(const QString& reference);

    const ProgramState& m_state;
    QString m_previousConnection;
    bool m_previousOpen = false;
    QHash<QString, bool> m_known;
};

} // namespace kds
