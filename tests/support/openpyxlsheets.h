#pragma once

#include "support/pythonreader.h"

#include <QJsonObject>

namespace kds::test {

// Every sheet of a workbook as openpyxl reads it: {"sheets": [{"name", "orientation",
// "paper", "fitToPage", "fitToWidth", "fitToHeight", "titleRows", "printArea", "margins":
// [left, right, top, bottom], "header", "footer", "widths": {"B": 12.3}, "cells": {"B4":
// {"value", "type", "format", "font", "bold", "border"}}}]}.
QJsonObject readWithOpenpyxl(const PythonReader& openpyxl, const QString& path);

} // namespace kds::test
