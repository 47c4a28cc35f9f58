#pragma once

#include <QString>

namespace kds {

class IniFile;
class ProgramHome;

// How the office layer reaches the programs outside the system. Read from the settings file,
// section "Офис": "LibreOffice" (the soffice program; empty = found on the PATH),
// "ВремяПреобразования" (seconds a conversion may take) and "Просмотр" (a command that shows a
// document, the file's path given as its last argument or in place of "%1"; empty = the
// desktop's application for the file type).
struct OfficeSettings {
    static inline const QString kSection = QStringLiteral("Офис");

    QString sofficeProgram;
    int conversionTimeoutSeconds = 120;
    QString viewerCommand;
    // Where documents made for showing are written; empty = a folder under the system's temp.
    QString outputDir;

    static OfficeSettings fromIni(const IniFile& ini);
    // What both programs work with: section "Офис" of the home's settings file, documents
    // written to the home's temp/ folder.
    static OfficeSettings ofHome(const ProgramHome& home);
};

// The settings in force; the defaults until the program sets them at start-up.
const OfficeSettings& officeSettings();
void setOfficeSettings(const OfficeSettings& settings);

// A new file name in the output folder for a document about to be shown: the stem (characters
// a file name cannot hold replaced), the date and time, and a number when that is taken.
QString newOutputFile(const QString& stem, const QString& suffix);
// The longest part of an output file's name taken from its stem.
inline constexpr qsizetype kOutputNameLength = 60;

} // namespace kds
