#pragma once

#include "storage/programhome.h"

#include <QWidget>

namespace kds {

// The first window of the program until the main window takes its place: it shows the
// configurations of the settings file and the working year.
class StartWindow : public QWidget {
    Q_OBJECT
public:
    explicit StartWindow(const ProgramHome& home, QWidget* parent = nullptr);
};

} // namespace kds
