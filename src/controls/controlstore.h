#pragma once

#include "controls/controlexpansion.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// What the control editor reads from and writes to int_control.
namespace kds::controls {

enum class ListScope { All = 0, Form = 1, Table = 2 };

// The editor's choices that select its list. formId < 0 or an empty name: no form chosen;
// an empty table code: no table chosen.
struct ListChoice {
    ControlKind kind = ControlKind::IntraTable;
    ListScope scope = ListScope::All;
    int formId = -1;
    QString formName;
    QString tableCode;
    bool hasForm() const { return formId >= 0 && !formName.isEmpty(); }
    bool hasTable() const { return !tableCode.isEmpty(); }
};

struct ListedControl {
    int code = 0;
    QString comment;
};

// The listed controls of the choice with the editor's filter and order; nullopt when a choice
// the kind and scope need is missing (the list then stays as it was). Every value is bound.
std::optional<QList<ListedControl>> controlList(const QSqlDatabase& main, const ListChoice& choice);

struct ControlRecord {
    int code = 0; // 0 for a control not yet stored
    int formId = 0;
    QString tble;
    QString lft;
    QString reltion;
    QString rght;
    QString cycl;
    QString commnt;
};

std::optional<ControlRecord> readControl(const QSqlDatabase& main, int code);

// Stores a control as the editor's "Сохранить" does: the row of record.code updated, or a new
// row inserted with the form id of the choice (0 for inter-form) and its table code
// (intra-table only). Returns the control's code.
int storeControl(const QSqlDatabase& main, const ControlRecord& record, const ListChoice& choice);

// Deletes the controls with these codes in one transaction; returns how many rows went.
int deleteControls(const QSqlDatabase& main, const QList<int>& codes);

// "Удалить ВСЕ контроли по форме": the form's controls and the inter-form controls whose
// sides name it, in one transaction; returns how many rows went.
int deleteFormControls(const QSqlDatabase& main, int formId, const QString& formName);

enum class ReplaceScope { Everywhere = 0, Left = 1, Right = 2, Cycle = 3, Comment = 4 };

struct ReplaceOutcome {
    bool changed = false;
    bool commentChanged = false;
    QString comment;
};

// "Заменить" on one stored control: every occurrence (letter case kept) replaced in the parts
// of the scope and the row updated when anything changed. No save checks are made.
ReplaceOutcome replaceInControl(const QSqlDatabase& main, int code, const QString& search,
                                const QString& replacement, ReplaceScope scope);

} // namespace kds::controls
