#pragma once

#include <QString>

namespace kds {

struct ProgramState;

struct FormFileLoad {
    bool loaded = false; // false: the file has no line of the form; nothing was touched
    int inserted = 0;
    QString message;
};

// "Подгрузить форму": the figures of the form for the current unit in the current data table
// are replaced by the file's lines of the working year and the form. The whole file is checked
// first; a file without any such line changes nothing and says so.
FormFileLoad loadFormFromFile(const ProgramState& state, const QString& path, int formId,
                              const QString& formName);

} // namespace kds
