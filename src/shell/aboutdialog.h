#pragma once

#include <QDialog>

namespace kds {

// "О программе": product name, the system's title and its version.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

} // namespace kds
