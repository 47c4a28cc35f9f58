#pragma once

#include <QString>
#include <QStringList>

namespace kds {

// Converts documents and workbooks between formats with LibreOffice run headless: legacy
// .doc/.xls into .docx/.xlsx, anything it reads into .pdf. It runs the program directly (no
// shell) with a profile folder of its own, so it neither disturbs nor waits for a LibreOffice
// the user has open, and gives up after the time-out of the settings.
class OfficeConverter {
public:
    OfficeConverter(); // program and time-out from officeSettings()
    OfficeConverter(const QString& program, int timeoutSeconds);

    // The soffice program found, or empty when LibreOffice is not installed.
    QString program() const { return m_program; }
    bool isAvailable() const { return !m_program.isEmpty(); }

    // Converts every file into outDir as <base name>.<format> ("docx", "xlsx", "pdf", ...) in
    // one run of the program; returns the paths written, in the order of the files. Throws
    // KdsError when LibreOffice is missing, fails, runs out of time or leaves a file
    // unconverted.
    QStringList convert(const QStringList& files, const QString& format,
                        const QString& outDir) const;
    QString convert(const QString& file, const QString& format, const QString& outDir) const;

private:
    QString m_program;
    int m_timeoutSeconds = 120;
};

} // namespace kds
