#pragma once

#include "controls/controlfile.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QFileSystemModel;
class QListWidget;
class QPushButton;
class QTreeView;

namespace kds {

struct ProgramState;

// "Загрузка контролей системы "Кордис"": picks a control file and loads it into int_control,
// adding to the controls or replacing them.
class ControlLoaderWindow : public QDialog {
    Q_OBJECT
public:
    explicit ControlLoaderWindow(ProgramState& state, QWidget* parent = nullptr);

    // Shows the folder and selects its first control file.
    void openFolder(const QString& dir);
    QString folder() const { return m_folder; }
    QString selectedFile() const;
    void selectFile(const QString& name);
    void setMode(controls::LoadMode mode);
    QListWidget* fileList() const { return m_files; }
    QPushButton* loadButton() const { return m_load; }

    void loadControls();

private:
    void fillFiles();

    ProgramState& m_state;
    QString m_folder;
    QComboBox* m_roots = nullptr;
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QListWidget* m_files = nullptr;
    QButtonGroup* m_mode = nullptr;
    QPushButton* m_load = nullptr;
};

} // namespace kds
