/*
 * Shows a completeness matrix as a read-only table and exports it as a workbook. A click in the
 * structure window picks the node, has the matrix built for the working year and opens the dialog
 * on it. The dialog keeps its own copy of the matrix, so the table and the export both draw on the
 * same figures without counting again.
 */
#include "organisation/completenesswindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "office/documentviewer.h"
#include "office/officesettings.h"
#include "organisation/administrativestructurewindow.h"
#include "shell/programstate.h"

#include <QHeaderView>
#include <QMenuBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kds {

CompletenessWindow::CompletenessWindow(const completeness::Matrix& matrix, const QString& caption,
                                       QWidget* parent)
    : QDialog(parent), m_matrix(matrix), m_caption(caption), m_table(new QTableWidget(this))
{
    setWindowTitle(QStringLiteral("Полнота сведений - ") + caption);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    layout->setMenuBar(bar);
    connect(bar->addAction(QStringLiteral("В Excel")), &QAction::triggered, this, [this] {
        // Qt does not support exceptions leaving a slot, so a failed export has to end here, as a
        // message.
        try {
            exportWorkbook();
        } catch (const KdsError& e) {
            programState().ask().message(e.message());
        }
    });
    connect(bar->addAction(QStringLiteral("Выход")), &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(m_table);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    fill();
    resize(900, 640);
}

void CompletenessWindow::fill()
{
    const QList<completeness::Form>& forms = m_matrix.forms;
    // Two columns more than forms: the name in column 0 and the share in the last, so form f
    // stands in column f + 1. With 3 forms the share is in column 4.
    m_table->setColumnCount(int(forms.size()) + 2);
    QStringList heading{QStringLiteral("Учреждение")};
    for (const completeness::Form& f : forms)
        heading << f.name;
    heading << QStringLiteral("Полных форм");
    m_table->setHorizontalHeaderLabels(heading);
    m_table->setRowCount(int(m_matrix.lines.size()));
    for (int r = 0; r < m_matrix.lines.size(); ++r) {
        const completeness::Line& line = m_matrix.lines.at(r);
        auto* name = new QTableWidgetItem(QString(line.depth * 3, u' ') + line.name);
        QFont font = name->font();
        font.setBold(line.group);
        name->setFont(font);
        m_table->setItem(r, 0, name);
        for (int f = 0; f < line.percent.size(); ++f) {
            auto* cell = new QTableWidgetItem;
            // A form that is not the institution's has no value and stays blank and uncoloured,
            // which keeps it apart from a form filled to 0%.
            if (const std::optional<int>& p = line.percent.at(f)) {
                cell->setText(QString::number(*p) + u'%');
                cell->setBackground(QColor::fromRgb(completeness::fillColour(*p)));
                cell->setTextAlignment(Qt::AlignCenter);
            }
            m_table->setItem(r, f + 1, cell);
        }
        // For 3 complete forms of 8 the share is 37.5, rounded to "3 из 8 (38%)"; with no expected
        // forms it is 0%.
        auto* share = new QTableWidgetItem(QStringLiteral("%1 из %2 (%3%)")
                                               .arg(line.completeForms)
                                               .arg(line.expectedForms)
                                               .arg(line.sharePercent()));
        share->setBackground(QColor::fromRgb(completeness::fillColour(line.sharePercent())));
        share->setFont(font);
        m_table->setItem(r, int(forms.size()) + 1, share);
    }
    m_table->resizeColumnsToContents();
}

// "Справка" → "Полнота сведений" of the structure window: the group at the cursor, or the
// whole territory when the cursor is on an institution or nowhere.
void AdministrativeStructureWindow::CompletenessClick()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // Only an item with children counts as a group. Anything else gives node 0, which build()
    // takes as the whole territory.
    const bool group = item && item->childCount() > 0;
    const int node = group ? idOf(item) : 0;
    const completeness::Matrix matrix = completeness::build(
        m_state.catalogues, m_state.mainDb(), m_state.dataDb(), m_state.workingYear, node);
    CompletenessWindow window(matrix, group ? item->text(0) : QStringLiteral("вся территория"),
                              this);
    // exec() returns when the dialog is closed, so the window can live on the stack.
    window.exec();
}

QString CompletenessWindow::exportWorkbook()
{
    // The window title serves as both the proposed file name and the caption inside the workbook.
    const QString path = newOutputFile(windowTitle(), QStringLiteral("xlsx"));
    completeness::writeWorkbook(m_matrix, windowTitle(), path);
    documentViewer().show(path);
    return path;
}

} // namespace kds
