#pragma once

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QMenuBar;

namespace kds {

class UserPrompt;

// The administrative mode: one program-wide flag (off at every start, never stored) and the
// registry of open windows whose administrator-only menu entries follow it. An entry is
// administrator-only when its "tag" property is 777; a whole main menu is when it is named
// "MainMenuAdmin" or carries the tag itself.
class AdminMode : public QObject {
    Q_OBJECT
public:
    static constexpr int kAdminTag = 777;
    static inline const QString kAdminMenuName = QStringLiteral("MainMenuAdmin");
    static inline const QString kOnMessage =
        QStringLiteral("Административный режим активирован (Ctrl+Shift+G)");
    static inline const QString kOffMessage =
        QStringLiteral("Административный режим деактивирован (Ctrl+Shift+G)");
    static inline const QString kWrongPassword = QStringLiteral("Неверный пароль");

    // Asks the password; nullopt when the user cancels.
    using PasswordAsker = std::function<std::optional<QString>()>;

    static AdminMode& instance();

    bool isOn() const { return m_on; }
    // Sets the flag and applies it to every registered window.
    void setOn(bool on);
    // Off goes off; off asks the password and goes on when it is right ("Неверный пароль"
    // otherwise); then the message of the resulting state. Returns the new state. On a server
    // configuration no password is asked: an administrator's login goes on, any other is told
    // why it cannot.
    bool toggle(UserPrompt& prompt, const PasswordAsker& askPassword);

    // The window joins the registry (and leaves it when destroyed); the mode is applied to
    // every registered window, the new one included.
    void registerWindow(QWidget* window);
    QList<QWidget*> windows() const;

    static void markAdminOnly(QObject* actionOrMenu);
    static bool isAdminOnly(const QObject* object);

signals:
    void changed(bool on);
    // The mode has just been applied to this registered window: a window whose own rules
    // decide some administrator-only entries puts them back.
    void applied(QWidget* window);

private:
    AdminMode() = default;
    void applyAll();
    void apply(QWidget* window);
    void applyToMenu(const QList<QAction*>& actions);
    void showAdminItem(QAction* action);

    bool m_on = false;
    QList<QPointer<QWidget>> m_windows;
};

// "Вход в административный режим": the password dialog, laid out in fixed pixels.
class AdminPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdminPasswordDialog(QWidget* parent = nullptr);
    QString password() const;
    QLineEdit* passwordEdit() const { return m_edit; }

    // Runs the dialog; nullopt when cancelled.
    static std::optional<QString> ask(QWidget* parent = nullptr);

private:
    QLineEdit* m_edit;
};

// Checks a password against the installation's stored one (the program home of the program
// state).
bool isAdminPassword(const QString& password);

} // namespace kds
