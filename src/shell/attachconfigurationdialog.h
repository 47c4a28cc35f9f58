#pragma once

#include "shell/serversignin.h"
#include "shell/shelltexts.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeView;

namespace kds {

class UserPrompt;

// "Укажите путь к присоединяемой базе данных и ее название": a configuration is a folder
// ("Папка": a directory chooser that fills the location, which can be typed into as well) or a
// central database ("Сервер": its address as a URI, or the fields that make one). OK is enabled
// only while the name is not empty; for a server it first reaches the database (asking for the
// password when the server wants one) and stays open, having said why, when it cannot.
class AttachConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString kCaption = shelltext::kAttachCaption;

    explicit AttachConfigurationDialog(QWidget* parent = nullptr, const QString& startDir = {},
                                       UserPrompt* prompt = nullptr);

    bool isServer() const;
    void setServer(bool server);
    // The folder, or the server's URI without a password: what the settings file gets.
    QString location() const;
    QString name() const;
    void setLocation(const QString& dir);

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* locationEdit() const { return m_location; }
    QPushButton* okButton() const { return m_ok; }
    QRadioButton* folderChoice() const { return m_folderChoice; }
    QRadioButton* serverChoice() const { return m_serverChoice; }
    QLineEdit* uriEdit() const { return m_uri; }
    QLineEdit* hostEdit() const { return m_host; }
    QSpinBox* portEdit() const { return m_port; }
    QLineEdit* databaseEdit() const { return m_database; }
    QLineEdit* userEdit() const { return m_user; }
    QComboBox* sslModeChoice() const { return m_sslMode; }

    void accept() override;

private:
    QWidget* buildFolderPage();
    QWidget* buildServerPage();
    void syncOk();
    void showInTree(const QString& dir);
    // The fields make the URI, and a typed URI fills the fields.
    void uriFromFields();
    void fieldsFromUri();

    UserPrompt* m_prompt;
    QRadioButton* m_folderChoice = nullptr;
    QRadioButton* m_serverChoice = nullptr;
    QStackedWidget* m_pages = nullptr;
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QLineEdit* m_location = nullptr;
    QLineEdit* m_uri = nullptr;
    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QLineEdit* m_database = nullptr;
    QLineEdit* m_user = nullptr;
    QComboBox* m_sslMode = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_ok = nullptr;
    std::optional<ServerSignIn> m_signedIn;
    bool m_typing = false;
    bool m_syncingUri = false;
};

} // namespace kds
