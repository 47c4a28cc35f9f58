#pragma once

#include <QDialog>

namespace kds {

// "О программе": product name, the system's title and its version.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
};

} // namespace kds
