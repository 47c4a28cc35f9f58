#pragma once

#include "storage/loginrights.h"

#include <QList>
#include <QString>
#include <optional>

namespace kds {

struct ProgramState;

// The functions the main window offers, one per entry.
enum class MainEntryId {
    AdmStructure,
    InstitutionTypes,
    FormDefinitions,
    Controls,
    ControlMatching,
    AttachDatabase,
    CreateLevel,
    DeleteLevel,
    SumLevels,
    DataInput,
    SummaryReports,
    NetReport,
    IndicatorsByTerrain,
    IndicatorsByTypes,
    IndicatorsBySingle,
    IndicatorMethods,
    MinistryExport,
    CheckUpdates,
    ManageUpdates,
    PackageGenerator,
    Exit,
};

// What a main window entry is and which working mode it sets before its window opens. An
// unset value leaves that part of the state as it is.
struct MainEntry {
    MainEntryId id = MainEntryId::Exit;
    QString heading; // empty for the entries without a heading
    QString text;
    std::optional<QString> mode;
    std::optional<QString> dataTable;
    std::optional<bool> networkFlag;
    bool adminOnly = false;    // visible only in administrative mode
    bool disabled = false;     // shown, never enabled
    bool opensWindow = true;   // false for the entries the main window handles itself
    bool rebuildUnits = false; // the unit catalogue is rebuilt after the window closes
    bool rebuildForms = false; // the forms and table catalogues are rebuilt afterwards
    bool networkOffAfter = false;
    // What the login must be allowed on a server configuration for the entry to be enabled.
    std::optional<LoginRights::Right> needs;
};

// Every entry in the order the main window shows them.
const QList<MainEntry>& mainEntries();
const MainEntry& mainEntry(MainEntryId id);

// Why the login may not use the entry (its tooltip); empty when it may.
QString entryRefusal(const MainEntry& entry, const LoginRights& rights);

// Sets the working mode of the entry; called immediately before its window opens.
void applyEntryMode(const MainEntry& entry, ProgramState& state);
// Puts the state right after the entry's window closed: the data table name is cleared, the
// network flag goes off after the Ф47 window.
void finishEntryMode(const MainEntry& entry, ProgramState& state);

} // namespace kds
