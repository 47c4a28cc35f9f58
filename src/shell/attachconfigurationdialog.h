#pragma once

#include "shell/shelltexts.h"

#include <QDialog>

class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace kds {

// "Укажите путь к присоединяемой базе данных и ее название": a directory chooser that fills
// the location (which can be typed into as well) and a name field; OK is enabled only while the
// name is not empty.
class AttachConfigurationDialog : public QDialog {
    Q_OBJECT
public:
    static inline const QString kCaption = shelltext::kAttachCaption;

    explicit AttachConfigurationDialog(QWidget* parent = nullptr, const QString& startDir = {});

    QString location() const;
    QString name() const;
    void setLocation(const QString& dir);

    QLineEdit* nameEdit() const { return m_name; }
    QLineEdit* locationEdit() const { return m_location; }
    QPushButton* okButton() const { return m_ok; }

private:
    void syncOk();
    void showInTree(const QString& dir);

    QFileSystemModel* m_model;
    QTreeView* m_tree;
    QLineEdit* m_location;
    QLineEdit* m_name;
    QPushButton* m_ok;
    bool m_typing = false;
};

} // namespace kds
