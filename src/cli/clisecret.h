#pragma once

#include <QString>

namespace kds::cli {

// The first line of standard input without its line end: secrets come that way so that they
// never show in the process list or the shell history.
QString firstLineOfInput();

} // namespace kds::cli
