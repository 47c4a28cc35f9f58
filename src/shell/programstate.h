#pragma once

#include "shell/catalogues.h"
#include "storage/loginrights.h"
#include "storage/programhome.h"
#include "storage/store.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kds {

class UserPrompt;

// One line of the control error list: its text and the attached number (the control's key,
// or 0 for header lines).
struct ErrorLine {
    QString text;
    int code = 0;
    bool operator==(const ErrorLine&) const = default;
};

// The report level: "Годовой" (id 0, data0.mdb) or a sub-report (data<id>.mdb).
struct ReportLevel {
    static inline const QString kAnnual = QStringLiteral("Годовой");
    QString name = kAnnual;
    int id = 0;
};

// The values of the running program that windows set and engines read. One object, owned by
// the shell; windows that change the working mode for a nested call restore it with
// WorkingModeGuard.
struct ProgramState {
    ProgramHome home{QString()};
    int workingYear = 0; // 0 = no year could be opened
    QString configName;
    QString baseDir;   // ends with '/'; on a server configuration the local folder of its files
    Store serverStore; // set on a server configuration only
    ReportLevel reportLevel;
    QString mode;             // "Input", "Svod", "Net", "Terrain", "Single", "Types" or empty
    QString dataTable;        // "data", "repdata" (any case) or empty
    int currentUnit = 0;      // administration.id or reports.id
    QString selection;        // comma-separated ids; empty = no restriction
    bool networkFlag = false; // true only while the Ф47 window is open
    bool adminMode = false;
    LoginRights rights; // of the working configuration's login; everything on a folder
    Catalogues catalogues;
    QList<ErrorLine> errorList;
    UserPrompt* prompt = nullptr;

    // Where the working configuration keeps its databases: the server, or the folder baseDir.
    Store store() const;
    QSqlDatabase mainDb() const;
    QSqlDatabase dataDb() const;
    // Reads the rights of the login anew; called once the year's connections are open.
    void refreshRights();
    // Files of the working year come from the base directory and the year: a connection's
    // name is the engine's "file:...?mode=" URI, not a path.
    QString printTemplateDir() const; // <base><year>/forms/
    // The current data table as SQL may use it: "data" or "repdata"; throws KdsError for
    // anything else.
    QString figuresTable() const;
    UserPrompt& ask() const;
};

// The program's one state object.
ProgramState& programState();

// Saves the working mode (mode, data table, unit, selection, network flag) and puts it back
// on every exit path.
class WorkingModeGuard {
public:
    explicit WorkingModeGuard(ProgramState& state = programState());
    ~WorkingModeGuard();
    WorkingModeGuard(const WorkingModeGuard&) = delete;
    WorkingModeGuard& operator=(const WorkingModeGuard&) = delete;

private:
    ProgramState& m_state;
    QString m_mode;
    QString m_dataTable;
    int m_unit;
    QString m_selection;
    bool m_network;
};

} // namespace kds
