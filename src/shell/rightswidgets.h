#pragma once

#include "storage/loginrights.h"

class QAction;
class QWidget;

namespace kds {

// A button or menu entry that the login may not use is disabled and says why in its tooltip;
// one it may use gets `enabled` as the window decides. Windows call it wherever they enable
// such an entry, so that their own rules never switch it back on.
void enableForLogin(QWidget* widget, bool enabled, const LoginRights& rights,
                    LoginRights::Right right);
void enableForLogin(QAction* action, bool enabled, const LoginRights& rights,
                    LoginRights::Right right);

} // namespace kds
