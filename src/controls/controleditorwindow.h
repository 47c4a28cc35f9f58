#pragma once

#include "controls/controlstore.h"

#include <QDialog>
#include <QList>
#include <QPersistentModelIndex>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QTimer;

namespace kds {

struct ProgramState;
class ReferenceDecipherPanel;

// "Формирование контролей": the regional administrator's editor of the control conditions
// in int_control, opened from the main window's "Контроли", and in locked mode from a table
// cell with the controls that touch it.
class ControlEditorWindow : public QDialog {
    Q_OBJECT
public:
    explicit ControlEditorWindow(ProgramState& state, QWidget* parent = nullptr);
    ~ControlEditorWindow() override;

    static inline const QString kNewControl = QStringLiteral("Новый контроль");
    static inline const QColor kDiffersSelected{255, 224, 224};
    static inline const QColor kDiffers{255, 240, 240};

    // Locked mode: the pickers hidden, kind and scope disabled, the list filled by the caller.
    void setLocked(bool locked);
    bool locked() const { return m_locked; }
    // Selects the form entry with this id and the table entry whose text before " - " is the
    // number; false when the form is not listed.
    bool choose(int formId, const QString& tableNumber);
    // Used in locked mode: the list as the caller built it.
    void fillList(const QList<controls::ListedControl>& items);
    // Runs the list loading of the current choices (not in locked mode).
    void loadList();

    // The window's parts, for the table editor's builder and for tests.
    QListWidget* list() const { return m_list; }
    QPlainTextEdit* leftField() const { return m_left; }
    QPlainTextEdit* rightField() const { return m_right; }
    QPlainTextEdit* cycleField() const { return m_cycle; }
    QLineEdit* commentField() const { return m_comment; }
    QTextEdit* decipherPane() const { return m_pane; }
    QPushButton* button(const QString& text) const;
    int relation() const;
    void setRelation(int index);
    void setKind(controls::ControlKind kind);
    void setScope(controls::ListScope scope);
    void setReplaceScope(controls::ReplaceScope scope);
    void setSearchTexts(const QString& search, const QString& replacement);
    void setFixed(bool fixed);
    void setCheckLastYear(bool on);
    controls::ListChoice choice() const;
    bool differs(int row) const;
    QString formPickerText() const;
    QString tablePickerText() const;

    // Button operations.
    void addControl();
    void saveControl();
    bool hasUnsavedEdits() const { return m_modified; }
    void deleteControls();
    void copyControl();
    void pasteControl();
    void replaceTexts();
    void clearList();
    void deleteFormControls();
    void printList();
    void printListPdf(); // "В PDF"
    void buildExpression();
    void findDiscrepancies();
    void unloadAll();
    void unloadListed();
    void unloadForm();
    void loadFile();

    // How "Сформировать" opens the table editor as expression builder: given the form's id,
    // name and table code, it returns the reference text of the builder's message line, or
    // nothing when it could not open. Tests replace it.
    std::function<std::optional<QString>(int formId, const QString& formName,
                                         const QString& tableCode)>
        runBuilder;
    // How the nested windows are shown; tests replace it.
    std::function<int(QDialog&)> execNested;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    QWidget* buildChoices();
    QWidget* buildFields();
    QWidget* buildButtons();
    void fillForms();
    void formChosen();
    void tableChosen();
    void kindChosen();
    void itemChosen();
    void showChosen();
    // Another control is picked while the shown one has unsaved edits: "Сохранить изменения?".
    // False when the save was refused; the edited control stays chosen then.
    bool offerToSaveEdits();
    void clearFields();
    void showRecord(const controls::ControlRecord& record);
    void setSaveAdd(bool save, bool add);
    void liveDecipher(QPlainTextEdit* field);
    void hidePane();
    void fieldFocused(QPlainTextEdit* field);
    QList<QListWidgetItem*> selectedItems() const;
    QList<int> listedCodes() const;
    // The listed controls as a new document in the output folder; returns its path.
    QString writeListDocument() const;
    int execNestedDialog(QDialog& dialog);
    void sendToServer(const controls::ControlRecord& record, int code);
    bool saveFields();

    ProgramState& m_state;
    bool m_locked = false;
    bool m_filling = false;
    // The list row whose control the fields show, and whether they were edited since.
    QPersistentModelIndex m_shown;
    bool m_modified = false;
    int m_formId = -1;
    QString m_formName;
    QString m_tableCode;

    QComboBox* m_forms = nullptr;
    QComboBox* m_tables = nullptr;
    QGroupBox* m_kindBox = nullptr;
    QGroupBox* m_scopeBox = nullptr;
    QButtonGroup* m_kind = nullptr;
    QButtonGroup* m_scope = nullptr;
    QCheckBox* m_fixed = nullptr;
    QCheckBox* m_checkYear = nullptr;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_left = nullptr;
    QPlainTextEdit* m_right = nullptr;
    QPlainTextEdit* m_cycle = nullptr;
    QButtonGroup* m_relation = nullptr;
    QLineEdit* m_comment = nullptr;
    QTextEdit* m_pane = nullptr;
    QButtonGroup* m_replaceScope = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_replacement = nullptr;
    QPlainTextEdit* m_lastField = nullptr;
    QTimer* m_leftTimer = nullptr;
    QTimer* m_rightTimer = nullptr;
    std::unique_ptr<ReferenceDecipherPanel> m_leftPanel;
    std::unique_ptr<ReferenceDecipherPanel> m_rightPanel;
    QList<QPushButton*> m_buttons;
};

} // namespace kds
