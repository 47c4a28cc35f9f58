#pragma once

#include <QString>

namespace kds {
struct ProgramState;
}

namespace kds::cli {

// A form of the structure database: its id and its name as stored.
struct CliForm {
    int id = -1;
    QString name;
};

// The form named by --form in any letter case (the first one stored when there are several);
// throws KdsError "Форма "<name>" не найдена" when there is none.
CliForm findStoredForm(const ProgramState& state, const QString& name);

} // namespace kds::cli
