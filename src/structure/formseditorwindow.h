#pragma once

#include "structure/formseditor.h"

#include <QDialog>
#include <QMap>
#include <QTreeWidget>
#include <functional>

class QAction;

namespace kds {

struct ProgramState;
class FormsEditorWindow;

// The list of FormsEditorWindow: a line dropped onto another takes its place.
class FormsEditorList : public QTreeWidget {
    Q_OBJECT
public:
    explicit FormsEditorList(FormsEditorWindow* window);

protected:
    void dropEvent(QDropEvent* event) override;

private:
    FormsEditorWindow* m_window;
};

// "Отчетные формы": the report forms of the year with their full titles and network flags;
// forms are added, edited, ordered and deleted here, their tables opened, their definition
// files written and read, and a table's layout taken from a document.
class FormsEditorWindow : public QDialog {
    Q_OBJECT
public:
    explicit FormsEditorWindow(ProgramState& state, QWidget* parent = nullptr);

    QTreeWidget* list() const { return m_list; }
    // A menu entry by its caption.
    QAction* action(const QString& caption) const { return m_actions.value(caption); }
    int currentFormId() const;
    structure::FormEntry currentForm() const;
    bool selectForm(int formId);

    void ExportClick();
    void ImportClick();
    void AddClick();
    void EditClick();
    void DeleteClick();
    void TablesClick();
    void SaveOrderClick();
    void ImportDocClick();
    // A dragged line moves from one position to another; "Сохранить сортировку" appears.
    bool moveForm(int from, int to);

    // How the nested dialogs are shown; tests replace it.
    std::function<int(QDialog&)> execDialog;

private:
    QAction* addEntry(const QString& caption, void (FormsEditorWindow::*command)());
    void load();
    QTreeWidgetItem* addLine(const structure::FormEntry& form);
    void setLine(QTreeWidgetItem* item, const structure::FormEntry& form);
    void formsChanged();
    void runGuarded(const std::function<void()>& command);

    ProgramState& m_state;
    FormsEditorList* m_list;
    QMap<QString, QAction*> m_actions;
};

} // namespace kds
