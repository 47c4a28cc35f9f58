/*
 * Carries out the control editor's commands on the rows of m_list, where a row stands for one
 * control and holds its database key under kCodeRole. Saving runs from the edit fields through
 * checkBeforeSave to storeControl, and then offers a copy to the server. Replacing and printing
 * start from the keys and not from the fields, so edits that are not saved do not reach them.
 * Deleting selected or listed controls changes the database first and the list only after that
 * succeeded. A KdsError caught here is shown to the user as text.
 */
#include "controls/controleditorwindow.h"

#include "common/inifile.h"
#include "common/kdserror.h"
#include "common/progresswindow.h"
#include "common/userprompt.h"
#include "controls/controlcomparison.h"
#include "controls/controldiscrepancywindow.h"
#include "controls/controlsavecheck.h"
#include "controls/controlupload.h"
#include "controls/structuredirectory.h"
#include "office/documentviewer.h"
#include "office/docxdocument.h"
#include "office/officesettings.h"
#include "office/pdfexport.h"
#include "shell/programstate.h"
#include "shell/settingsfile.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace kds {

using namespace controls;

namespace {

// Holds 0 for a control that is not stored yet. Deleting and replacing act on the database only
// for codes above 0.
constexpr int kCodeRole = Qt::UserRole;
constexpr int kDiffersRole = Qt::UserRole + 1;

// The one-entry clipboard of "Копировать" / "Вставить"; it lives as long as the program.
struct ControlClipboard {
    QString left, right, cycle, comment;
    // An index as relation() gives it and setRelation() takes it; -1 stands for no relation.
    int relation = -1;
    // Tells "nothing copied yet" from a copy of empty fields, which may be pasted.
    bool filled = false;
};
ControlClipboard& clipboard()
{
    static ControlClipboard c;
    return c;
}

} // namespace

// Runs the dialog through the execNested hook when one is set, otherwise through its own modal
// loop; the result is the same kind of code either way.
int ControlEditorWindow::execNestedDialog(QDialog& dialog)
{
    return execNested ? execNested(dialog) : dialog.exec();
}

// Adds a placeholder row with code 0 and makes it the only selected one, so that the next
// saveFields() picks it. Nothing reaches the database until then.
void ControlEditorWindow::addControl()
{
    UserPrompt& prompt = m_state.ask();
    if (selectedItems().size() >= 2) {
        prompt.message(
            QStringLiteral("Нельзя добавить при множественном выборе! Снимите выделение."));
        return;
    }
    auto* item = new QListWidgetItem(kNewControl, m_list);
    item->setData(kCodeRole, 0);
    item->setData(kDiffersRole, false);
    m_list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    // Emptied after the row became current, so that anything the selection change put into the
    // fields is gone too.
    clearFields();
    setRelation(-1);
    setSaveAdd(true, true);
}

// A failed save leaves m_modified as it was, so the edits still count as unsaved.
void ControlEditorWindow::saveControl()
{
    if (saveFields())
        m_modified = false;
}

// Checks the fields, stores them as one control and returns true only when the database took it.
// On a failed check the messages are shown, the focus moves to the field named by the check, and
// neither the record nor the row is changed.
bool ControlEditorWindow::saveFields()
{
    UserPrompt& prompt = m_state.ask();
    // Selection and current row are remembered here, because they choose the row to save and are
    // put back at the end.
    const QList<QListWidgetItem*> before = selectedItems();
    QListWidgetItem* current = m_list->currentItem();
    SaveInput in;
    in.selectedCount = int(before.size());
    in.relation = relation();
    in.left = m_left->toPlainText();
    in.right = m_right->toPlainText();
    in.cycle = m_cycle->toPlainText();
    const ListChoice c = choice();
    in.kind = c.kind;
    in.formName = c.formName;
    in.tableCode = c.tableCode;
    SaveCheck check;
    try {
        check = checkBeforeSave(in, StructureDirectory::build(m_state.mainDb()));
    } catch (const KdsError& e) {
        prompt.message(e.message());
        return false;
    }
    if (!check.passed()) {
        for (const QString& m : check.messages)
            prompt.message(m);
        switch (check.focus) {
        case SaveField::Left:
            m_left->setFocus();
            break;
        case SaveField::Right:
            m_right->setFocus();
            break;
        case SaveField::Cycle:
            m_cycle->setFocus();
            break;
        case SaveField::Relation:
            // first() must not be called on an empty list.
            if (!m_relation->buttons().isEmpty())
                m_relation->buttons().first()->setFocus();
            break;
        case SaveField::None:
            break;
        }
        return false;
    }
    // With several rows selected only the first is saved; with none selected the current row is
    // used. Without either there is nothing to save to, and the method fails without a message.
    QListWidgetItem* item = before.isEmpty() ? current : before.first();
    if (!item)
        return false;
    ControlRecord record;
    record.code = item->data(kCodeRole).toInt();
    record.lft = in.left;
    record.rght = in.right;
    record.cycl = in.cycle;
    record.commnt = m_comment->text();
    // at() needs a valid index, so this line relies on the check above having run.
    record.reltion = relations().at(in.relation);
    try {
        const int code = storeControl(m_state.mainDb(), record, c);
        // The returned key replaces the 0 of a new row; later saves, deletions and replacements
        // then address the stored control.
        item->setData(kCodeRole, code);
        item->setText(record.commnt);
        sendToServer(record, code);
    } catch (const KdsError& e) {
        prompt.message(e.message());
        return false;
    }
    // Signals are blocked so that restoring the selection does not set off the list's handlers.
    // NoUpdate moves the current row without changing which rows are selected.
    m_list->blockSignals(true);
    for (QListWidgetItem* i : before)
        i->setSelected(true);
    if (current)
        m_list->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    m_list->blockSignals(false);
    return true;
}

void ControlEditorWindow::sendToServer(const ControlRecord& record, int code)
{
    // The control is stored whatever happens here: the server only collects copies.
    try {
        const ControlServerSettings settings =
            ControlServerSettings::fromIni(IniFile::load(m_state.home.settingsFile()));
        // An empty address means that no server is set up, and the save ends here quietly.
        if (settings.url().isEmpty())
            return;
        const ListChoice c = choice();
        const int year =
            SettingsFile::load(m_state.home.settingsFile()).year(QDate::currentDate().year());
        // The form id is sent as 0 for an inter-form control, and the table code only for an
        // intra-table one.
        const int formId = c.kind == ControlKind::InterForm ? 0 : c.formId;
        const QString table = c.kind == ControlKind::IntraTable ? c.tableCode : QString();
        sendInBackground(
            settings, controlDocument(formId, table, record, year, code),
            QDir(m_state.home.logDir()).filePath(QStringLiteral("control_server.log")));
    } catch (const std::exception&) {
    }
}

// Deletes the selected rows. Those with a code above 0 are deleted from the database first; if
// that fails the list stays as it is. Rows never stored just disappear from the list.
void ControlEditorWindow::deleteControls()
{
    UserPrompt& prompt = m_state.ask();
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        prompt.message(QStringLiteral("Не выбрано ни одной записи для удаления!"));
        return;
    }
    QList<int> codes;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        if (const int code = (*it)->data(kCodeRole).toInt(); code > 0)
            codes << code;
    int deleted = 0;
    try {
        deleted = controls::deleteControls(m_state.mainDb(), codes);
    } catch (const KdsError& e) {
        prompt.message(e.message());
        return;
    }
    // Deleting a QListWidgetItem also takes it out of its list. Signals stay blocked meanwhile, so
    // no handler runs while the remaining pointers in selected are being deleted; the fields are
    // refreshed once afterwards.
    m_list->blockSignals(true);
    qDeleteAll(selected);
    m_list->blockSignals(false);
    // Counts database records, so removing only unsaved rows shows no message.
    if (deleted > 0)
        prompt.message(QStringLiteral("Удалено записей: ") + QString::number(deleted));
    if (m_list->count() == 0)
        clearFields();
    else
        itemChosen();
}

// Copies what the fields show now, including unsaved edits, and not the stored record.
void ControlEditorWindow::copyControl()
{
    ControlClipboard& c = clipboard();
    c.left = m_left->toPlainText();
    c.right = m_right->toPlainText();
    c.cycle = m_cycle->toPlainText();
    c.comment = m_comment->text();
    c.relation = relation();
    c.filled = true;
}

// Fills the fields only; the control changes in the database when it is saved.
void ControlEditorWindow::pasteControl()
{
    const ControlClipboard& c = clipboard();
    if (!c.filled)
        return;
    m_left->setPlainText(c.left);
    m_right->setPlainText(c.right);
    m_cycle->setPlainText(c.cycle);
    m_comment->setText(c.comment);
    setRelation(c.relation);
}

// Replaces text in the stored records of the selected rows, one control at a time. An error stops
// the loop, and the rows after it are not processed.
void ControlEditorWindow::replaceTexts()
{
    UserPrompt& prompt = m_state.ask();
    if (m_search->text().isEmpty()) {
        prompt.message(QStringLiteral("Не задан текст для поиска!"));
        m_search->setFocus();
        return;
    }
    if (m_list->count() == 0) {
        prompt.message(QStringLiteral("Список контролей пуст!"));
        return;
    }
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) {
        prompt.message(QStringLiteral("Не выбрано ни одной записи для замены!"));
        return;
    }
    // checkedId() is -1 when no button is checked; qMax turns that into scope 0.
    const auto scope = ReplaceScope(qMax(0, m_replaceScope->checkedId()));
    try {
        for (QListWidgetItem* item : selected) {
            const int code = item->data(kCodeRole).toInt();
            // A row without a key has no record to change, and one still bearing the new-control
            // text is passed over as well.
            if (code <= 0 || item->text() == kNewControl)
                continue;
            const ReplaceOutcome r = replaceInControl(m_state.mainDb(), code, m_search->text(),
                                                      m_replacement->text(), scope);
            if (r.commentChanged)
                item->setText(r.comment);
        }
    } catch (const KdsError& e) {
        prompt.message(e.message());
    }
    // Runs after an error too, since rows before the failing one may already have changed and the
    // fields would show old text.
    itemChosen();
    m_list->viewport()->update();
}

// Deletes the controls now listed, after a confirmation that names the row count. The widget is
// emptied only once the database call returned without an error.
void ControlEditorWindow::clearList()
{
    UserPrompt& prompt = m_state.ask();
    if (!prompt.question(
            QStringLiteral("Вы уверены, что хотите удалить %1 контролей?").arg(m_list->count())))
        return;
    try {
        controls::deleteControls(m_state.mainDb(), listedCodes());
    } catch (const KdsError& e) {
        prompt.message(e.message());
        return;
    }
    m_list->clear();
    clearFields();
}

void ControlEditorWindow::deleteFormControls()
{
    UserPrompt& prompt = m_state.ask();
    const ListChoice c = choice();
    if (prompt.question(QStringLiteral("Вы действительно хотите удалить ВСЕ контроли по %1?\n"
                                       "(внутритабличные, межтабличные, межформенные)")
                            .arg(c.formName))
        && c.hasForm()) {
        try {
            controls::deleteFormControls(m_state.mainDb(), c.formId, c.formName);
        } catch (const KdsError& e) {
            prompt.message(e.message());
        }
    }
    // Reloaded whatever the answer or result was, so the list follows the database.
    loadList();
}

// Writes the listed controls to a new .docx file and returns its path. Each row is read from the
// database by its key, and a key without a record is left out. Errors pass to the two print
// commands, which show them.
QString ControlEditorWindow::writeListDocument() const
{
    QList<QStringList> rows{{QStringLiteral("Левая часть"), QStringLiteral("Условие"),
                             QStringLiteral("Правая часть"), QStringLiteral("Цикл"),
                             QStringLiteral("Комментарий")}};
    for (int code : listedCodes())
        if (const auto r = readControl(m_state.mainDb(), code))
            rows.append({r->lft, r->reltion, r->rght, r->cycl, r->commnt});
    DocxDocument doc = DocxDocument::createBlank();
    // Five columns of long expressions read best across the page.
    doc.setOrientation(1, PageOrientation::Landscape);
    doc.appendParagraph(m_forms->currentText());
    doc.appendParagraph(m_tables->currentText());
    // A group with no checked button gives an empty part instead of a null access.
    doc.appendParagraph(
        QStringList{m_kind->checkedButton() ? m_kind->checkedButton()->text() : QString(),
                    m_scope->checkedButton() ? m_scope->checkedButton()->text() : QString()}
            .join(QStringLiteral(" - ")));
    DocxTableLook look;
    look.fitColumns = true;
    doc.appendTable(rows, look);
    const QString path = newOutputFile(QStringLiteral("Контроли"), QStringLiteral("docx"));
    doc.saveAs(path);
    return path;
}

void ControlEditorWindow::printList()
{
    try {
        documentViewer().show(writeListDocument());
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

// The .docx file is written first and is the source of the PDF.
void ControlEditorWindow::printListPdf()
{
    try {
        documentViewer().show(writePdfBeside(writeListDocument()));
    } catch (const KdsError& e) {
        m_state.ask().message(e.message());
    }
}

void ControlEditorWindow::findDiscrepancies()
{
    ControlDiscrepancyWindow window(this);
    window.setText(QString());
    {
        // The inner block destroys the progress window before the report opens. An error becomes
        // the report's text, so the window opens in either case.
        ProgressWindow progress(this, QStringLiteral("Поиск расхождений в контролях..."));
        progress.show();
        try {
            window.setText(discrepancyReport(
                m_state, [&](const QString& text) { progress.step(text, 0, 0); }));
        } catch (const KdsError& e) {
            window.setText(e.message());
        }
    }
    execNestedDialog(window);
}

// Inserts the builder's result into m_lastField; without such a field, a builder or a result
// nothing happens.
void ControlEditorWindow::buildExpression()
{
    QPlainTextEdit* field = m_lastField;
    if (!field || !runBuilder)
        return;
    const ListChoice c = choice();
    const std::optional<QString> built =
        runBuilder(c.formId, c.formName.left(10), c.tableCode.left(10));
    if (!built)
        return;
    QString text = *built;
    // The kind decides how much of the reference is put in front. For table "(1000)" and a built
    // "ГР[1]", an inter-table control gets "т(1000)ГР[1]" and an inter-form control of Ф101 gets
    // "Ф101т(1000)ГР[1]"; an intra-table control keeps "ГР[1]".
    if (c.kind == ControlKind::InterTable)
        text = QStringLiteral("т") + c.tableCode + text;
    else if (c.kind == ControlKind::InterForm)
        text = c.formName + QStringLiteral("т") + c.tableCode + text;
    field->setFocus();
    // Goes in at the cursor and replaces any selected text.
    field->textCursor().insertText(text);
}

} // namespace kds
