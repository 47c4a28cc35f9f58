#pragma once

#include <QString>

namespace kds {

// The version of the build, as the project declares it: what --version prints, the About box
// shows and the update client sends as its user agent.
QString programVersion();

} // namespace kds
