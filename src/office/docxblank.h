#pragma once

#include "office/zippackage.h"

namespace kds {

// The parts of an empty word-processor document: one section, A4 portrait, Times New Roman
// 12 points, the styles and settings the word processors expect to find.
ZipPackage blankDocxPackage();

} // namespace kds
