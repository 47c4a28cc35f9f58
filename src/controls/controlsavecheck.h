#pragma once

#include "controls/controlexpansion.h"

#include <QString>
#include <QStringList>

namespace kds::controls {

struct StructureDirectory;

// The six relations in the order of the editor's radio group.
const QStringList& relations();
// The index of the relation a stored text starts with; 0 ("=") when it matches none.
int relationIndex(const QString& stored);

// What the editor's "Сохранить" checks before it stores a control.
struct SaveInput {
    int selectedCount = 1;
    int relation = -1; // index into relations(), -1 when none is chosen
    QString left, right, cycle;
    ControlKind kind = ControlKind::IntraTable;
    QString formName;
    QString tableCode;
};

enum class SaveField { None, Relation, Left, Right, Cycle };

// The messages of the first failing step, in the order they are shown, and where the focus
// goes; no messages when the control may be stored.
struct SaveCheck {
    QStringList messages;
    SaveField focus = SaveField::None;
    bool passed() const { return messages.isEmpty(); }
};

SaveCheck checkBeforeSave(const SaveInput& input, const StructureDirectory& structure);

} // namespace kds::controls
