#pragma once

#include "structure/formseditor.h"

#include <QDialog>
#include <QMap>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kds {

struct ProgramState;

// "Таблицы: <form> - <title>": the tables of one form, their numbers, names, the non-integer
// flag and, for network forms, whether the cell rules are built by rows or by graphs.
class TablesEditorWindow : public QDialog {
    Q_OBJECT
public:
    TablesEditorWindow(ProgramState& state, const structure::FormEntry& form,
                       QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    QAction* action(const QString& caption) const { return m_actions.value(caption); }
    QWidget* panel() const { return m_panel; }
    QLineEdit* numberEdit() const { return m_number; }
    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* floatBox() const { return m_float; }
    QGroupBox* scanBox() const { return m_scan; }
    QRadioButton* byRows() const { return m_byRows; }
    QRadioButton* byColumns() const { return m_byColumns; }
    QPushButton* okButton() const { return m_ok; }
    bool selectTable(int ident);

    // "Корректировать": the panel filled from the selected line.
    void EditClick();
    void OkClick();
    void CancelClick();
    void DeleteClick();
    // The focus left the panel: with changes made, "Сохранить изменения?"; hidden either way.
    void leavePanel();
    // Esc: in the panel it closes the panel, elsewhere the window.
    void reject() override;

private:
    void buildPanel();
    void load();
    void setLine(QTreeWidgetItem* item, const structure::TableEntry& table);
    structure::TableEntry entryOf(const QTreeWidgetItem* item) const;
    void markChanged();
    void hidePanel();
    void tablesChanged();
    void runGuarded(const std::function<void()>& command);

    ProgramState& m_state;
    structure::FormEntry m_form;
    QTreeWidget* m_list;
    QMap<QString, QAction*> m_actions;
    QWidget* m_panel = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_float = nullptr;
    QGroupBox* m_scan = nullptr;
    QRadioButton* m_byRows = nullptr;
    QRadioButton* m_byColumns = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_editing = 0; // the ident of the table in the panel
    int m_storedScan = 0;
    bool m_filling = false;
    bool m_asking = false;
};

} // namespace kds
