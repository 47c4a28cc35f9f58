/*
 * Combines a window's own wish to enable a control with the login's rights: an empty refusal text
 * means allowed, any other text disables the control and becomes its tooltip.
 */
#include "shell/rightswidgets.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace kds {

void enableForLogin(QWidget* widget, bool enabled, const LoginRights& rights,
                    LoginRights::Right right)
{
    if (!widget)
        return;
    const QString refusal = rights.refusal(right);
    widget->setEnabled(enabled && refusal.isEmpty());
    // An allowed widget gets an empty tooltip, which clears an earlier refusal.
    widget->setToolTip(refusal);
}

void enableForLogin(QAction* action, bool enabled, const LoginRights& rights,
                    LoginRights::Right right)
{
    if (!action)
        return;
    const QString refusal = rights.refusal(right);
    action->setEnabled(enabled && refusal.isEmpty());
    // An action's tooltip defaults to its text; a menu shows tooltips only when asked to.
    action->setToolTip(refusal.isEmpty() ? action->text() : refusal);
    action->setStatusTip(refusal);
    // Only menus already holding the action are reached, so add it to its menu first.
    if (!refusal.isEmpty())
        for (QObject* owner : action->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(owner))
                menu->setToolTipsVisible(true);
}

} // namespace kds
