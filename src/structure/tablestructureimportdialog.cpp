/*
 * Asks for a document, table numbers and counts of fixed columns and rows, then replaces a stored
 * table's layout with the one read from the document. ImportClick drives the work: checkedRequest
 * turns the fields into a request, the structure functions find the target and read the grid,
 * showPreview draws it, and only after the user agrees is the layout written. A failed check,
 * lookup, reading or write is reported and leaves the dialog open, so the fields can be corrected
 * and the import started again.
 */
#include "structure/tablestructureimportdialog.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kds {

namespace {

// An empty field, letters or a number too large for int give nullopt rather than 0, so a typing
// mistake is not taken for a real zero.
std::optional<int> integerOf(const QLineEdit* field)
{
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

TableStructureImportDialog::TableStructureImportDialog(ProgramState& state, int formId,
                                                       QWidget* parent)
    : QDialog(parent), m_state(state), m_formId(formId), m_file(new QLineEdit),
      m_ident(new QLineEdit), m_docTable(new QLineEdit(QStringLiteral("1"))), m_join(new QLineEdit),
      m_fixCols(new QLineEdit(QStringLiteral("0"))), m_fixRows(new QLineEdit(QStringLiteral("0"))),
      m_preview(new QTableWidget)
{
    setWindowTitle(QStringLiteral("Анализ структуры таблицы"));
    // Wider than the old 400: the longest label and a file path must fit in our fonts.
    resize(560, 290);
    m_file->setMinimumWidth(240);
    // The widgets are created without a parent; placing them in the layout installed on the dialog
    // makes the dialog their owner.
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    auto* browse = new QPushButton(QStringLiteral("Обзор..."));
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(browse);
    fields->addRow(QStringLiteral("Выберите .doc файл:"), fileRow);
    fields->addRow(QStringLiteral("Номер таблицы в БД:"), m_ident);
    fields->addRow(QStringLiteral("Таблица в .doc:"), m_docTable);
    fields->addRow(QStringLiteral("Таблица в .doc для присоединения справа:"), m_join);
    fields->addRow(QStringLiteral("Фиксированные столбцы:"), m_fixCols);
    fields->addRow(QStringLiteral("Фиксированные строки:"), m_fixRows);
    layout->addLayout(fields);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setWordWrap(true);
    // Hidden until showPreview has a grid to draw, so the form opens with its fields alone.
    m_preview->hide();
    layout->addWidget(m_preview, 1);
    auto* box = new QDialogButtonBox;
    QPushButton* import =
        box->addButton(QStringLiteral("Импортировать"), QDialogButtonBox::AcceptRole);
    import->setDefault(true);
    box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(box);
    connect(browse, &QPushButton::clicked, this, &TableStructureImportDialog::BrowseClick);
    disconnect(box, nullptr, this, nullptr);
    // The box's own accepted signal closes nothing here: the button runs ImportClick, which calls
    // accept() itself once the write has succeeded.
    connect(import, &QPushButton::clicked, this, &TableStructureImportDialog::ImportClick);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TableStructureImportDialog::BrowseClick()
{
    // A cancelled choice gives nullopt and leaves the path already typed untouched.
    if (const std::optional<QString> file = m_state.ask().openFile(
            QStringLiteral("Выберите документ для импорта"), m_state.baseDir,
            QStringLiteral("Документы (*.doc *.docx *.odt *.rtf);;Документы Word (*.doc);;"
                           "Все файлы (*)")))
        m_file->setText(*file);
}

void TableStructureImportDialog::fail(QLineEdit* field, const QString& message)
{
    m_state.ask().message(message);
    field->setFocus();
}

// Emptiness is checked first, with a message of its own for each of the three required fields,
// then the numbers are parsed in one loop. The first failure ends the check. In the returns the
// comma operator runs fail() and then yields nullopt.
std::optional<structure::StructureImportRequest> TableStructureImportDialog::checkedRequest()
{
    if (m_file->text().trimmed().isEmpty())
        return fail(m_file, QStringLiteral("Выберите файл для анализа!")), std::nullopt;
    if (m_ident->text().trimmed().isEmpty())
        return fail(m_ident, QStringLiteral("Введите номер таблицы в БД!")), std::nullopt;
    if (m_docTable->text().trimmed().isEmpty())
        return fail(m_docTable, QStringLiteral("Введите номер таблицы в документе!")), std::nullopt;
    const QString numbersOnly = QStringLiteral("Поля с номерами должны содержать только числа!");
    structure::StructureImportRequest request;
    request.file = m_file->text().trimmed();
    request.formId = m_formId;
    for (const auto& [field, value] :
         {std::pair{m_ident, &request.ident}, std::pair{m_docTable, &request.docTable},
          std::pair{m_join, &request.joinTable}, std::pair{m_fixCols, &request.fixCols},
          std::pair{m_fixRows, &request.fixRows}}) {
        // An empty join field keeps joinTable at its default 0, meaning no second table. The fixed
        // counts have no such exception: clearing one of them fails with the numbers-only message.
        if (field == m_join && field->text().trimmed().isEmpty())
            continue;
        const std::optional<int> number = integerOf(field);
        if (!number)
            return fail(field, numbersOnly), std::nullopt;
        *value = *number;
    }
    return request;
}

void TableStructureImportDialog::showPreview(const structure::ImportedStructure& structure,
                                             int fixCols, int fixRows)
{
    const DocxTableGrid& grid = structure.grid;
    m_preview->clear();
    // clear() does not remove spans, so those of an earlier preview would otherwise merge cells of
    // the new grid.
    m_preview->clearSpans();
    m_preview->setRowCount(grid.rowCount);
    m_preview->setColumnCount(grid.columnCount);
    const QColor fixed = palette().color(QPalette::Button);
    // Every position gets an item, also those no title starts at, because item() returns null for
    // a position never set and the loop over the cells dereferences it. With fixRows 2 and fixCols
    // 1, rows 0 and 1 and column 0 get the button colour.
    for (int r = 0; r < grid.rowCount; ++r)
        for (int c = 0; c < grid.columnCount; ++c) {
            auto* item = new QTableWidgetItem;
            if (r < fixRows || c < fixCols)
                item->setBackground(fixed);
            m_preview->setItem(r, c, item);
        }
    for (const DocxGridCell& cell : grid.cells) {
        QString text = cell.text;
        // Undoes the stored form for display: code 3 becomes ':' again and CR LF a single line
        // feed.
        text.replace(QChar(3), u':');
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_preview->item(cell.row - 1, cell.column - 1)->setText(text);
        m_preview->item(cell.row - 1, cell.column - 1)->setTextAlignment(Qt::AlignCenter);
        // Grid cells count from 1 with inclusive ends, the widget from 0 with sizes. An area of
        // rows 2 to 3 and columns 1 to 4 becomes setSpan(1, 0, 2, 4). Single cells are skipped, as
        // they need no span.
        if (cell.lastRow > cell.row || cell.lastColumn > cell.column)
            m_preview->setSpan(cell.row - 1, cell.column - 1, cell.lastRow - cell.row + 1,
                               cell.lastColumn - cell.column + 1);
    }
    m_preview->resizeRowsToContents();
    m_preview->show();
    // Only ever grows the window: 560 by 290 becomes 900 by 600, while a window the user has made
    // larger keeps its size.
    resize(std::max(width(), 900), std::max(height(), 600));
}

void TableStructureImportDialog::ImportClick()
{
    const std::optional<structure::StructureImportRequest> request = checkedRequest();
    if (!request)
        return;
    UserPrompt& ask = m_state.ask();
    structure::TargetTable target;
    try {
        // The target is looked up before the document is read, so a wrong table number is reported
        // without waiting for the analysis.
        target = structure::findTargetTable(m_state.mainDb(), request->ident, m_formId);
    } catch (const KdsError& e) {
        return fail(m_ident, e.message());
    }
    structure::ImportedStructure structure;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        structure = structure::extractStructure(*request);
        QApplication::restoreOverrideCursor();
    } catch (const KdsError& e) {
        // Override cursors stack, so the one set above must be taken off on this path too, and
        // before the messages appear.
        QApplication::restoreOverrideCursor();
        // The analysis failed, and so nothing came out of the document.
        if (e.message() != structure::kNothingExtracted)
            ask.message(QStringLiteral("Ошибка при анализе структуры таблицы: ") + e.message());
        // Shown for every failure; when the exception already carries this very text, the test
        // above keeps it from appearing twice.
        ask.message(structure::kNothingExtracted);
        return;
    }
    if (!structure.joinMessage.isEmpty())
        ask.message(structure.joinMessage);
    showPreview(structure, request->fixCols, request->fixRows);
    QString question = structure::replaceQuestion(target);
    // The question lists the merged areas that were changed, so the user agrees to the grid as it
    // will be stored, not as the document had it.
    if (!structure.corrections.isEmpty())
        question = QStringLiteral("Исправлены объединения ячеек:\r\n")
                   + structure.corrections.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")
                   + question;
    if (!ask.question(question))
        return;
    // Set only after the user agrees; a refusal keeps the report of the previous import.
    m_report = structure::structureReport(structure);
    try {
        structure::writeStructure(m_state.mainDb(), *request, structure.grid);
    } catch (const KdsError& e) {
        ask.message(QStringLiteral("Ошибка при обновлении структуры таблицы: ") + e.message());
        m_report += QStringLiteral("\r\nОшибка при обновлении структуры в базе данных!");
        ask.message(m_report);
        ask.message(QStringLiteral("Ошибка при анализе структуры таблицы!"));
        return;
    }
    // Reached only after a successful write, so that the catalogues are rebuilt from the new
    // layout.
    m_state.catalogues.rebuildTables(m_state.mainDb());
    m_report += QStringLiteral("\r\nСтруктура таблицы обновлена в базе данных!");
    ask.message(m_report);
    ask.message(structure::successMessage(*request));
    accept();
}

} // namespace kds
