#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace kds::controls {

struct StructureDirectory;

// The syntax check of control expressions shared by the control editor and the control file
// loader: bracket groups resolved innermost first, each flat expression reduced operator by
// operator ("*", "/", "+", "-"), every operand tested by the caller's operand test.
//
// An operand test returns true when the operand passes; on failure it may set the message.
using OperandTest = std::function<bool(const QString& operand, QString& message)>;

// Checks an upper-cased expression whose table codes are already bracketed ("Т[1000]"). A ")"
// without a "(" before it sets "Неправильная последовательность скобок"; otherwise a failure
// leaves the message as it was unless the operand test set another. True when it passes.
bool checkGroups(QString expression, const OperandTest& operand, QString& message);

// A flat expression (no parentheses left).
bool checkFlat(QString expression, const OperandTest& operand);

// The number-list rule: items split at ",", each a whole number or two joined by "..", every
// number from low to high. An out-of-range number sets the message "<label> № <n> вне рабочей
// области таблицы"; an item that is not a whole number fails without one. An empty list passes.
bool checkNumberList(const QString& list, int low, int high, const QString& label,
                     QString& message);

// The control editor's check of one expression before it stores a control: kind 0 intra-table,
// 1 inter-table, 2 inter-form, with the chosen form and table. On failure the message is the
// check's own (empty when it has none); the editor then adds "Ошибка в выражении".
struct CheckResult {
    bool passed = true;
    QString message;
};
CheckResult checkExpression(const QString& expression, int kind, const QString& formName,
                            const QString& tableNumber, const StructureDirectory& structure);

// The control file loader's check of one expression with the context of its line: form F1,
// table F2 (with its parentheses), cycle F6. Returns the rejection message, or nullopt when the
// expression fits the receiving structure.
std::optional<QString> loadCheck(const QString& expression, const QString& form,
                                 const QString& table, const QString& cycle,
                                 const StructureDirectory& structure);

} // namespace kds::controls
