/*
 * Fills Qt's process-wide substitution table from a fixed list of family names, so that a QFont
 * asking for a listed family the system lacks is matched through its substitute.
 */
#include "table/windowsfonts.h"

#include <QFont>
#include <QString>

namespace kds {

void installWindowsFontSubstitutes()
{
    static bool installed = false;
    // The table outlives this call, so one pass is enough and later calls return here without
    // touching it.
    if (installed)
        return;
    installed = true;
    struct Pair {
        const char* windowsName;
        const char* substitute;
    };
    static const Pair pairs[] = {
        {"Arial Cyr", "Liberation Sans"},
        {"Arial", "Liberation Sans"},
        {"Arial CYR", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Arial Narrow", "Liberation Sans Narrow"},
        {"Times New Roman Cyr", "Liberation Serif"},
        {"Times New Roman", "Liberation Serif"},
        {"Times New Roman CYR", "Liberation Serif"},
        {"Courier New Cyr", "Liberation Mono"},
        {"Courier New", "Liberation Mono"},
        {"Courier New CYR", "Liberation Mono"},
    };
    for (const Pair& p : pairs)
        QFont::insertSubstitution(QString::fromLatin1(p.windowsName),
                                  QString::fromLatin1(p.substitute));
}

} // namespace kds
