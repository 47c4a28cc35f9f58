#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace kds {

// Shows a written document or workbook to the user, in the application the desktop has for it
// or through a command of the settings. The desktop program installs its viewer at start-up;
// tests install one that records what was shown.
class DocumentViewer {
public:
    virtual ~DocumentViewer() = default;
    // Throws KdsError when the document cannot be shown.
    virtual void show(const QString& path) = 0;
};

// Runs a command of the settings without a shell: the path goes in place of "%1", or after
// the command's own arguments.
class CommandDocumentViewer : public DocumentViewer {
public:
    explicit CommandDocumentViewer(const QString& command);
    void show(const QString& path) override;
    // The program and the arguments that show the path.
    QStringList commandFor(const QString& path) const;

private:
    QString m_command;
};

// The viewer in force. Without one installed, showing a document fails with a message.
DocumentViewer& documentViewer();
// Installs a viewer; returns the one it replaces.
std::unique_ptr<DocumentViewer> setDocumentViewer(std::unique_ptr<DocumentViewer> viewer);

} // namespace kds
