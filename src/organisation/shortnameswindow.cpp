/*
 * Lets the user edit institution short names in a two-column grid and saves them to the text file.
 * The grid is the only working copy: entries() reads it back both for refreshing and for saving,
 * and showEntries() rewrites it. Nothing reaches the file before OK.
 */
#include "organisation/shortnameswindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kds {

ShortNamesWindow::ShortNamesWindow(const ProgramHome& home, const QSqlDatabase& main,
                                   QWidget* parent)
    : QDialog(parent), m_home(home), m_main(main)
{
    setWindowTitle(QStringLiteral("Пожалуйста, введите сокращенные наименования для ЛПУ"));
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(0, 2);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    layout->addWidget(m_grid);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QPushButton* refresh =
        box->addButton(QStringLiteral("Обновить список ЛПУ"), QDialogButtonBox::ActionRole);
    connect(refresh, &QPushButton::clicked, this, &ShortNamesWindow::RefreshClick);
    connect(box, &QDialogButtonBox::accepted, this, &ShortNamesWindow::OkClick);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);

    // An existing file wins over the database, so institutions added since it was saved appear
    // only after a refresh. The database supplies the first list when there is no file.
    showEntries(shortnames::exists(home) ? shortnames::read(home)
                                         : shortnames::institutionsWithType(main));
}

void ShortNamesWindow::showEntries(const QList<shortnames::Entry>& entries)
{
    m_grid->setRowCount(static_cast<int>(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        auto* full = new QTableWidgetItem(entries[row].fullName);
        // The full name is the key that refreshing matches on, so it is read-only; an edited name
        // would lose its short name.
        full->setFlags(full->flags() & ~Qt::ItemIsEditable);
        // The grid takes ownership of the items and deletes those they replace, so a refresh needs
        // no clearing first.
        m_grid->setItem(row, 0, full);
        m_grid->setItem(row, 1, new QTableWidgetItem(entries[row].shortName));
    }
    m_grid->resizeColumnToContents(0);
}

QList<shortnames::Entry> ShortNamesWindow::entries() const
{
    QList<shortnames::Entry> entries;
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        const QTableWidgetItem* full = m_grid->item(row, 0);
        const QTableWidgetItem* brief = m_grid->item(row, 1);
        // QTableWidget returns null for a cell without an item, which is read as empty text.
        entries.append({full ? full->text() : QString(), brief ? brief->text() : QString()});
    }
    return entries;
}

void ShortNamesWindow::RefreshClick()
{
    try {
        // The grid is read before it is rewritten, so short names typed but not yet saved survive
        // the refresh.
        showEntries(shortnames::refreshed(m_main, entries()));
    } catch (const KdsError& e) {
        programState().ask().message(e.message());
    }
}

void ShortNamesWindow::OkClick()
{
    try {
        shortnames::write(m_home, entries());
        // Reached only if the write did not throw; after a KdsError the window stays open with the
        // typed names intact.
        accept();
    } catch (const KdsError& e) {
        programState().ask().message(e.message());
    }
}

} // namespace kds
