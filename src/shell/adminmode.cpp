/*
 * Switches the administrative mode and makes the menus of registered windows follow it. A toggle
 * passes the rights check and, where needed, the password; then setOn stores the flag, mirrors it
 * in the program state, walks each window's menu bars and emits the signals. Entries are found by
 * their tag property, so they must be marked before the mode is applied to their window. The
 * password reaches toggle through a callback, which keeps the switch independent of the dialog
 * below.
 */
#include "shell/adminmode.h"

#include "common/userprompt.h"
#include "shell/adminpassword.h"
#include "shell/programstate.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

namespace kds {

AdminMode& AdminMode::instance()
{
    static AdminMode mode;
    return mode;
}

void AdminMode::setOn(bool on)
{
    // Both copies of the flag change before any window is touched, so slots on applied and changed
    // read the new state from either.
    m_on = on;
    programState().adminMode = on;
    applyAll();
    emit changed(on);
}

bool AdminMode::toggle(UserPrompt& prompt, const PasswordAsker& askPassword)
{
    if (m_on) {
        setOn(false);
    } else {
        // On a server the mode is the login's membership of the administrators' group.
        const LoginRights& rights = programState().rights;
        // This branch starts with the mode off, so each early return in it reports false and skips
        // the closing message.
        if (!rights.may(LoginRights::Right::AdminMode)) {
            prompt.message(rights.refusal(LoginRights::Right::AdminMode));
            return m_on;
        }
        if (!rights.adminModeWithoutPassword()) {
            const std::optional<QString> password = askPassword();
            if (!password)
                return m_on;
            if (!isAdminPassword(*password)) {
                prompt.message(kWrongPassword);
                return m_on;
            }
        }
        setOn(true);
    }
    prompt.message(m_on ? kOnMessage : kOffMessage);
    return m_on;
}

void AdminMode::registerWindow(QWidget* window)
{
    if (!window)
        return;
    m_windows.removeAll(QPointer<QWidget>());
    if (!m_windows.contains(window)) {
        m_windows.append(window);
        // The guarded pointer may already read null when destroyed arrives, so the entry is
        // dropped on either test.
        connect(window, &QObject::destroyed, this, [this](QObject* gone) {
            m_windows.removeIf(
                [gone](const QPointer<QWidget>& w) { return w.isNull() || w.data() == gone; });
        });
    }
    applyAll();
}

QList<QWidget*> AdminMode::windows() const
{
    QList<QWidget*> list;
    for (const QPointer<QWidget>& w : m_windows)
        if (w)
            list.append(w.data());
    return list;
}

void AdminMode::markAdminOnly(QObject* actionOrMenu)
{
    // A submenu is shown or hidden through its action in the parent menu, and applyToMenu reads
    // the tag there.
    if (auto* menu = qobject_cast<QMenu*>(actionOrMenu))
        actionOrMenu = menu->menuAction();
    if (actionOrMenu)
        actionOrMenu->setProperty("tag", kAdminTag);
}

bool AdminMode::isAdminOnly(const QObject* object)
{
    return object && object->property("tag").toInt() == kAdminTag;
}

void AdminMode::applyAll()
{
    for (QWidget* w : windows())
        apply(w);
}

void AdminMode::apply(QWidget* window)
{
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        // A bar that is wholly administrative is hidden as one; its entries are not walked and
        // keep their captions.
        if (bar->objectName() == kAdminMenuName || isAdminOnly(bar))
            bar->setVisible(m_on);
        else
            applyToMenu(bar->actions());
    }
    emit applied(window);
}

void AdminMode::applyToMenu(const QList<QAction*>& actions)
{
    for (QAction* action : actions) {
        if (isAdminOnly(action)) {
            if (m_on)
                showAdminItem(action);
            else
                action->setVisible(false);
        }
        if (QMenu* sub = action->menu())
            applyToMenu(sub->actions());
    }
}

// The old program flipped the mark each time it made an item visible: a caption with "*"
// loses every "*", one without gets "*" appended. Kept as users know it.
void AdminMode::showAdminItem(QAction* action)
{
    // Hiding leaves the caption alone, so the flip carries over: "Users" is shown as "Users*", and
    // the next showing, even without a switch-off between, brings "Users" back.
    action->setVisible(true);
    QString text = action->text();
    if (text.contains(QLatin1Char('*')))
        text.remove(QLatin1Char('*'));
    else
        text.append(QLatin1Char('*'));
    action->setText(text);
}

AdminPasswordDialog::AdminPasswordDialog(QWidget* parent)
    : QDialog(parent), m_edit(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Вход в административный режим"));
    auto* label =
        new QLabel(QStringLiteral("Введите пароль для входа в административный режим:"), this);
    // The label takes the width its text needs in the font at hand, the dialog widens with it;
    // everything else keeps its place.
    const QSize text = label->sizeHint();
    label->setGeometry(20, 20, qMax(310, text.width()), qMax(16, text.height()));
    // right() is the last pixel inside the label, so 21 leaves a 20 pixel margin: 20 + 310 - 1 +
    // 21 = 350, and a 400 pixel label gives 440.
    setFixedSize(qMax(350, label->geometry().right() + 21), 200);
    m_edit->setGeometry(20, 50, 310, 24);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(150, 100, 75, 25);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setGeometry(240, 100, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString AdminPasswordDialog::password() const { return m_edit->text(); }

std::optional<QString> AdminPasswordDialog::ask(QWidget* parent)
{
    AdminPasswordDialog dialog(parent);
    // OK on an empty field returns an empty string, which toggle checks like any other password;
    // nullopt means the dialog was dismissed.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.password();
}

bool isAdminPassword(const QString& password)
{
    return AdminPassword(programState().home).check(password);
}

} // namespace kds
