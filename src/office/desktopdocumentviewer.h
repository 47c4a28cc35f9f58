#pragma once

#include "office/documentviewer.h"
#include "office/officesettings.h"

namespace kds {

// Shows documents in the application the desktop has for their type.
class DesktopDocumentViewer : public DocumentViewer {
public:
    void show(const QString& path) override;
};

// Installs the viewer the settings ask for: their command, else the desktop's application.
void installDocumentViewer(const OfficeSettings& settings);

} // namespace kds
