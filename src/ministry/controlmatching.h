#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Our controls (`int_control`) side by side with the imported ministry ones
// (`epokaz_controls`) for one kind and scope, each marked as duplicated, of another relation,
// or differing.
namespace kds::ministry {

enum class MatchScope { All, Form, Table };

struct MatchRequest {
    int kind = 0; // 0 intra-table, 1 inter-table, 2 inter-form
    MatchScope scope = MatchScope::Table;
    int formId = 0;   // 0: none chosen
    QString formName; // as stored
    QString table;    // the table's number as stored, "(1000)"; empty: none chosen
};

inline const QString kDuplicated = QStringLiteral("[ДУБЛИРУЕТСЯ] ");
inline const QString kOtherRelation = QStringLiteral("[РАЗНЫЙ ЗНАК] ");
inline const QString kDiffering = QStringLiteral("[ОТЛИЧАЕТСЯ] ");

struct MatchedControl {
    QString left, relation, right, cycle;
    QString leftForm, rightForm; // the comparison forms
    QString mark;
    // "lft reltion rght [cycl]"
    QString text() const;
    // The mark, the text and, unless duplicated, the comparison forms in parentheses.
    QString line() const;
};

// "<" <-> ">", "<=" <-> ">=", anything else as it is.
QString mirroredRelation(const QString& relation);
// The expression as compared: bracketed numbers, completed references, the cycle put in,
// upper-cased without blanks.
QString comparisonForm(const QString& expression, const QString& cycle, int kind,
                       const QString& formName, const QString& table);

struct MatchResult {
    QList<MatchedControl> ours, ministry;
    int matches = 0;
    QString summary() const;
    // The lines of one side sorted by mark, then by their first word; with differingOnly only
    // the "[ОТЛИЧАЕТСЯ]" and "[РАЗНЫЙ ЗНАК]" ones.
    static QStringList lines(const QList<MatchedControl>& side, bool differingOnly);
};

// Marks two lists against each other (the first qualifying control of the other side decides).
void markControls(QList<MatchedControl>& ours, QList<MatchedControl>& ministry, int* matches);

MatchResult matchControls(const QSqlDatabase& main, const MatchRequest& request);

// "Выгрузить контроли": the imported controls of the form as a control file; returns
// "Контроли выгружены в файл ..."; throws KdsError "Не найдено контролей для формы ..." when
// there are none.
QString exportMinistryControls(const QSqlDatabase& main, int formId, const QString& formName,
                               const QString& path);

} // namespace kds::ministry
