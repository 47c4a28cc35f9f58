#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// Control files (.kds of controls): one control a line, seven quoted fields joined by commas,
//   "FORM","(1000)","lft","reltion","rght","cycl","commnt"
namespace kds::controls {

struct ControlLine {
    QString form;  // F1: form name, empty for an inter-form control
    QString table; // F2: table code with its parentheses, empty when none
    QString left;
    QString relation;
    QString right;
    QString cycle;
    QString comment;
    bool operator==(const ControlLine&) const = default;
};

QString formatControlLine(const ControlLine& line);
// Splits at each quote-comma-quote; nullopt with the reason when the line, which starts with a
// quote, does not hold seven fields ending with a quote.
std::optional<ControlLine> splitControlLine(const QString& text, QString* why = nullptr);

inline const QString kRejectsFileName = QStringLiteral("Несогласованные контроли.kds");

// --- writers (the control editor's three unload buttons) --------------------------------------
// Each returns "Контроли выгружены в файл " and the full file name.

// "Выгрузить": every control, in the database's order.
QString writeAllControls(const QSqlDatabase& main, const QString& path);
// "Выгрузить список": the controls with these keys, in this order.
QString writeListedControls(const QSqlDatabase& main, const QList<int>& codes, const QString& path);
// The default file names of the save dialogs: "controls" (".kds" added by the dialog) and, for a
// form, "controls_" + form name + ".kds", the name made safe for a file name.
inline const QString kDefaultControlsName = QStringLiteral("controls");
QString formControlsFileName(const QString& formName);

// "Выгрузить ВСЕ контроли по форме": the form's controls and the inter-form controls naming it.
QString writeFormControls(const QSqlDatabase& main, int formId, const QString& path);
// The lines the writers would write, for the same three selections.
QStringList allControlLines(const QSqlDatabase& main);
QStringList formControlLines(const QSqlDatabase& main, int formId);

// --- loader (TCld) ----------------------------------------------------------------------------

enum class LoadMode {
    Append, // "Подгрузка (существующие контроли сохраняются)"
    Replace, // "Замещение (существующие контроли удаляются)"
};

struct ControlLoadResult {
    int inserted = 0;
    QStringList rejects;  // the rejects list: message, then the line as read
    QString rejectsFile;  // written beside the loaded file when there are rejects
    QStringList messages; // what the window shows, in order
};

// Reads and checks the whole file first (a line that does not split stops the load before
// anything changes), validates every control against the structure, and stores the ones that
// fit in one transaction. Controls that do not fit go to "Несогласованные контроли.kds"; so
// does a control the database refuses (its three lines: the error, the line, an empty line),
// which is also shown, and the load goes on.
ControlLoadResult loadControls(const QSqlDatabase& main, const QString& path, LoadMode mode);

} // namespace kds::controls
