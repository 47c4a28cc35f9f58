#pragma once

#include <QString>

namespace kds {

class ProgramHome;

// Creates an empty configuration: <base><year>/ with kdsmain.mdb (schema, no rows), data0.mdb
// copied from the template, forms/ and data/; registers it in the settings file and makes it
// the last one chosen. Refuses an existing year folder. Returns the registered name.
// The folders and files of createEmptyConfiguration() alone, registered nowhere.
void makeEmptyYear(const ProgramHome& home, const QString& base, int year);

QString createEmptyConfiguration(const ProgramHome& home, const QString& base, int year,
                                 const QString& name);

} // namespace kds
