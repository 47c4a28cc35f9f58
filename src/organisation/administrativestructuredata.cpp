// Data entry side of the administrative structure window: forms of an institution, summaries
// over a group, exchange files and the information presence report.
#include "organisation/administrativestructurewindow.h"

#include "common/userprompt.h"
#include "organisation/admopeners.h"
#include "organisation/exchangeline.h"
#include "organisation/exchangereader.h"
#include "organisation/exchangewriter.h"
#include "organisation/formselectiondialog.h"
#include "organisation/institutionfinder.h"
#include "organisation/presencereport.h"
#include "organisation/shortnameswindow.h"
#include "shell/catalogues.h"
#include "shell/programstate.h"
#include "shell/shelltexts.h"
#include "storage/programhome.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>

namespace kds {

namespace {

const QString kPresenceCaption = QStringLiteral("Справка о наличии информации в ЛПУ");

// Converts the window's tree node into the form unloadGroup takes. Only the name and id are
// carried over, and the recursion keeps the order of the children.
UnitNode unitNodeOf(const AdmTreeNode& node)
{
    UnitNode unit;
    unit.text = node.row.unit;
    unit.id = node.row.id;
    for (const AdmTreeNode& child : node.children)
        unit.children.append(unitNodeOf(child));
    return unit;
}

} // namespace

// The progress callback captures the window, so the context must not outlive it; the commands here
// keep it as a local variable.
exchange::ExchangeContext AdministrativeStructureWindow::exchangeContext()
{
    exchange::ExchangeContext ctx = exchange::ExchangeContext::fromState(m_state);
    ctx.progress = [this](const QString& label, int done, int total) {
        m_progressLabel->setText(label);
        // A total of 0 hides the bar and leaves only the label, for steps whose length is not
        // known.
        m_progress->setVisible(total > 0);
        m_progress->setRange(0, total);
        m_progress->setValue(done);
        // Lets the label and bar repaint during a long operation. User input is held back, so a
        // click cannot start a second command while the first is still running.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    return ctx;
}

QString AdministrativeStructureWindow::institutionFileFilter() const
{
    return QStringLiteral("Данные по учреждению (*.kds *.kdd)");
}

// On a group, this goes down through the first children to a leaf and opens that one: for a region
// whose first district starts with clinic A, the forms of A are opened. The leaf also becomes the
// current item, so the tree shows whose forms are on screen.
void AdministrativeStructureWindow::FormsClick()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    while (item->childCount() > 0)
        item = item->child(0);
    m_tree->setCurrentItem(item);
    // The institution is current only while its forms list is open: a window opened later
    // (the types' sections) must not write to it.
    WorkingModeGuard guard(m_state);
    m_state.currentUnit = idOf(item);
    openFormsList(this,
                  {FormsListRequest::Kind::Institution, item->text(0), medicalTypeOf(idOf(item))});
}

// Opens the forms list for all leaves under the current group, either as a summary or, with
// network set, as the network variant. The request goes partly through m_state and partly through
// the arguments of openFormsList, so the state must be filled before the call.
void AdministrativeStructureWindow::openSummary(bool network)
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item->childCount() == 0)
        return;
    const QList<int> leaves = leafIdsBelow(nodeOf(item));
    // Without this the selection would be an empty id list.
    if (leaves.isEmpty())
        return;
    QStringList ids;
    for (int id : leaves)
        ids.append(QString::number(id));
    WorkingModeGuard guard(m_state);
    // Leaves 4, 7 and 9 become the string "4,7,9". currentUnit holds the group itself, not one of
    // the leaves.
    m_state.selection = ids.join(u',');
    m_state.dataTable = QStringLiteral("data");
    m_state.currentUnit = idOf(item);
    m_state.networkFlag = network;
    if (network)
        openFormsList(this, {FormsListRequest::Kind::Network, item->text(0)});
    else
        openFormsList(this,
                      {FormsListRequest::Kind::Summary, item->text(0) + QStringLiteral(" - свод")});
}

void AdministrativeStructureWindow::SvodClick() { openSummary(false); }

void AdministrativeStructureWindow::F47Click() { openSummary(true); }

// Works for a group as well as for a single institution, since nodeOf() copies whatever lies under
// the current item. The rows are counted per unit beforehand and the report is then put together
// from those counts and the subtree.
void AdministrativeStructureWindow::PresenceByBaseClick()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const auto counts = presence::countRowsPerUnit(m_state.dataDb(), m_state.workingYear);
    const QString mainCaption = shelltext::windowCaption(m_state.configName, m_state.workingYear);
    showList(this,
             {kPresenceCaption, presence::reportLabel(mainCaption, QDateTime::currentDateTime()),
              presence::kHeading,
              presence::reportFromDatabase(m_state.catalogues, nodeOf(item), counts)});
}

// The chosen files alone decide what is reported; the current tree item plays no part. A dialog
// without a result and an empty list of files both end the command quietly.
void AdministrativeStructureWindow::PresenceByFilesClick()
{
    exchange::ExchangeContext ctx = exchangeContext();
    const auto paths = m_state.ask().openFiles(kPresenceCaption, exchange::institutionFolder(ctx),
                                               institutionFileFilter());
    if (!paths || paths->isEmpty())
        return;
    const QString mainCaption = shelltext::windowCaption(m_state.configName, m_state.workingYear);
    showList(this,
             {kPresenceCaption, presence::reportLabel(mainCaption, QDateTime::currentDateTime()),
              presence::kHeading, presence::reportFromFiles(ctx, *paths)});
}

void AdministrativeStructureWindow::UnloadOneClick()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // The menu already disables this command for groups, but the check stays here because the rest
    // relies on having one leaf.
    if (!item || item->childCount() > 0)
        return;
    exchange::ExchangeContext ctx = exchangeContext();
    const QString proposed =
        QDir(exchange::institutionFolder(ctx))
            .filePath(exchange::institutionFileName(item->text(0), ctx.levelName, ctx.year));
    const auto path = m_state.ask().saveFile(QStringLiteral("Выгрузить"), proposed,
                                             QStringLiteral("Данные по учреждениям (*.kdd)"));
    if (!path)
        return;
    QString file = *path;
    // The extension is added only when the name has none: "clinic" becomes "clinic.kdd", while
    // "clinic.kds" stays as typed. A name such as "clinic.2" also counts as having an extension.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".kdd");
    const exchange::WriteResult result =
        exchange::writeInstitutionFile(ctx, file, idOf(item), item->text(0));
    m_state.ask().message(result.message);
}

void AdministrativeStructureWindow::UnloadGroupClick()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item->childCount() == 0)
        return;
    exchange::ExchangeContext ctx = exchangeContext();
    // The whole subtree is handed over at once. The notes are then shown one by one, before the
    // closing message.
    const exchange::GroupUnloadResult result = exchange::unloadGroup(ctx, unitNodeOf(nodeOf(item)));
    for (const QString& note : result.notes)
        m_state.ask().message(note);
    m_state.ask().message(result.message);
}

void AdministrativeStructureWindow::LoadOneClick()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || item->childCount() > 0)
        return;
    exchange::ExchangeContext ctx = exchangeContext();
    const QString proposed = QDir(exchange::institutionFolder(ctx)).filePath(item->text(0));
    const auto path =
        m_state.ask().openFile(QStringLiteral("Подгрузить"), proposed, institutionFileFilter());
    if (!path)
        return;
    if (const auto foreign = exchange::foreignInstitutionFile(m_state.mainDb(), *path, idOf(item));
        foreign && !m_state.ask().questionDefaultNo(foreign->question()))
        return;
    const exchange::LoadResult result =
        exchange::loadInstitution(ctx, *path, idOf(item), item->text(0), m_selection);
    m_state.ask().message(result.message);
}

// Unlike loading one institution, this passes no tree item, only the files. loadGroup also
// receives the prompt object, so it can turn to the user while it runs.
void AdministrativeStructureWindow::LoadGroupClick()
{
    exchange::ExchangeContext ctx = exchangeContext();
    const auto paths = m_state.ask().openFiles(
        QStringLiteral("Подгрузить"), exchange::institutionFolder(ctx), institutionFileFilter());
    if (!paths || paths->isEmpty())
        return;
    const exchange::GroupLoadResult result =
        exchange::loadGroup(ctx, *paths, m_selection, &m_state.ask());
    m_state.ask().message(result.message);
    // The list of skipped institutions follows the result message and appears only when there is
    // something in it.
    if (result.skipped.isEmpty())
        return;
    QStringList lines;
    for (const QString& name : result.skipped)
        lines.append(name + u'\t');
    showList(this, {QStringLiteral("Пропущенные ЛПУ"), QString(), QStringLiteral("Пропущенные ЛПУ"),
                    lines});
}

void AdministrativeStructureWindow::ChooseFormsClick()
{
    FormSelectionDialog dialog(m_state.catalogues, m_selection, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The current clearing flag is passed in so that choosing other forms does not lose it;
    // setFormSelection() then brings it in line with the combo box. Cancelling the dialog leaves
    // the old selection untouched.
    setFormSelection(dialog.selection(m_selection.clearSelectedOnly));
}

void AdministrativeStructureWindow::ShortNamesClick()
{
    ShortNamesWindow names(m_state.home, m_state.mainDb(), this);
    names.exec();
}

} // namespace kds
