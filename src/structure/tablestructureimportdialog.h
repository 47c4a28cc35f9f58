#pragma once

#include "structure/tablestructureimport.h"

#include <QDialog>

class QLineEdit;
class QTableWidget;

namespace kds {

struct ProgramState;

// "Анализ структуры таблицы": a table of a document (and optionally a second one joined on its
// right) shown as a grid and, once the user agrees, made the layout of a table of the form.
class TableStructureImportDialog : public QDialog {
    Q_OBJECT
public:
    TableStructureImportDialog(ProgramState& state, int formId, QWidget* parent = nullptr);

    QLineEdit* fileEdit() const { return m_file; }
    QLineEdit* identEdit() const { return m_ident; }
    QLineEdit* docTableEdit() const { return m_docTable; }
    QLineEdit* joinEdit() const { return m_join; }
    QLineEdit* fixColsEdit() const { return m_fixCols; }
    QLineEdit* fixRowsEdit() const { return m_fixRows; }
    // The grid read from the document, shown before it replaces the layout.
    QTableWidget* preview() const { return m_preview; }
    // The report of the last import ("Структура таблицы: ...").
    const QString& report() const { return m_report; }

    void BrowseClick();
    void ImportClick();

private:
    // The request as typed, or nullopt after the failed check was shown and focused.
    std::optional<structure::StructureImportRequest> checkedRequest();
    void showPreview(const structure::ImportedStructure& structure, int fixCols, int fixRows);
    void fail(QLineEdit* field, const QString& message);

    ProgramState& m_state;
    int m_formId;
    QLineEdit* m_file;
    QLineEdit* m_ident;
    QLineEdit* m_docTable;
    QLineEdit* m_join;
    QLineEdit* m_fixCols;
    QLineEdit* m_fixRows;
    QTableWidget* m_preview;
    QString m_report;
};

} // namespace kds
