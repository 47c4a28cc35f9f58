/*
 * Declares the dialog in which forms are ticked, the parts to pack and their versions are chosen,
 * and a package is generated. The accessors hand out the window's own widgets, so other code can
 * set them as a user would, call generate() and then read logText(). The window keeps its choices
 * in these widgets and has no separate record of them.
 */
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kds {

struct ProgramState;

// "Генератор пакетов обновления": packs the definitions, controls and print templates of the
// ticked forms into an update archive with its manifest and checksum.
class UpdatePackageWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpdatePackageWindow(ProgramState& state, QWidget* parent = nullptr);

    QListWidget* forms() const { return m_forms; }
    void tickForm(const QString& name, bool ticked);
    void setDescription(const QString& text);
    void setVersion(const QString& text);
    QPushButton* generateButton() const { return m_generate; }
    QString logText() const;
    QCheckBox* structureBox() const { return m_structure; }
    QCheckBox* controlsBox() const { return m_controls; }
    QCheckBox* printBox() const { return m_print; }
    QLineEdit* formVersion() const { return m_formVersion; }
    QLineEdit* controlsVersion() const { return m_controlsVersion; }
    QCheckBox* globalBox() const { return m_global; }
    // "Заменить" / "Добавить", carrying the manifest's "replace" / "add".
    QComboBox* strategyBox() const { return m_strategy; }

    void generate();
    // Where packages go: <home>/Updates/.
    QString outputDir() const;

private:
    void updateState();
    QStringList tickedForms() const;

    // Held by reference, so the ProgramState must outlive the window.
    ProgramState& m_state;
    // Starts null like the other widget pointers, so an accessor gives null until its widget has
    // been assigned.
    QListWidget* m_forms = nullptr;
    QCheckBox* m_structure = nullptr;
    QCheckBox* m_controls = nullptr;
    QCheckBox* m_print = nullptr;
    QLineEdit* m_formVersion = nullptr;
    QLineEdit* m_controlsVersion = nullptr;
    QCheckBox* m_global = nullptr;
    QLineEdit* m_globalVersion = nullptr;
    QComboBox* m_strategy = nullptr;
    QLineEdit* m_version = nullptr;
    QLineEdit* m_description = nullptr;
    QComboBox* m_year = nullptr;
    QPushButton* m_generate = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_log = nullptr;
};

} // namespace kds
