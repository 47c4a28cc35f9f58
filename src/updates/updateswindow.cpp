/*
 * Lets the user check the update server, install an update and roll one back, either in a window
 * or through a short check started from the main window. Both build an UpdateManager from the
 * program state. Server transfers run on a worker thread through servingEvents, while
 * installation, rollback and the reading of installed updates stay on the calling thread.
 * refresh() fills the list and m_updates together, and a line's stored index leads lineChosen,
 * install and rollback to its record. The status text of the chosen line decides which buttons are
 * enabled.
 */
#include "updates/updateswindow.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/programstate.h"
#include "updates/updatemanager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>
#include <thread>

namespace kds {

using namespace updates;

namespace {

// Zero-based place of "Статус" among the five header labels set in the constructor; it has to
// follow if the columns are reordered.
constexpr int kStatusColumn = 4;

// Gives null when the main database is invalid or not open; a KdsError thrown while the manager is
// made goes on to the caller, which shows it.
std::unique_ptr<UpdateManager> managerFor(ProgramState& state)
{
    const QSqlDatabase main = state.mainDb();
    if (!main.isValid() || !main.isOpen())
        return nullptr;
    return std::make_unique<UpdateManager>(
        UpdateSettings::fromHome(state.home, main, state.workingYear, state.printTemplateDir()));
}

// Runs the work on a thread of its own and gives its result, or throws what it threw; the
// calling thread serves its events meanwhile, so that windows paint and "Отмена" is answered.
// Database work stays out of `work`: the connections belong to the calling thread.
template <typename Result> Result servingEvents(const std::function<Result()>& work)
{
    // The worker writes result and failure, and this thread reads them only after join(), so they
    // need no lock.
    std::optional<Result> result;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            result = work();
        } catch (...) {
            // An exception that left the thread function would end the program through
            // std::terminate, so it is carried over and rethrown on the calling thread.
            failure = std::current_exception();
        }
        // Queued, so that quit() runs inside loop.exec() on the calling thread. If the work ends
        // before exec() starts, the event waits in the queue and still ends the loop; a direct
        // quit() at that moment would be lost and exec() would never return.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Must come before the rethrow and the return: the worker refers to these locals, and
    // destroying a thread that is still joinable calls std::terminate.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    // Without a failure a value was stored. When Result is itself an optional, an empty one from
    // the transfer still counts as a value here, so the dereference holds.
    return std::move(*result);
}

// The main window's check: a small modal dialog with "Отмена" stands over the main window
// while the list comes.
std::optional<QList<UpdateInfo>> checkWithProgress(UpdateManager& manager, QWidget* parent)
{
    std::atomic<bool> cancelled{false};
    QProgressDialog progress(parent);
    progress.setWindowTitle(QStringLiteral("Проверить обновления"));
    progress.setLabelText(QStringLiteral("Проверка обновлений…"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), &progress);
    progress.setCancelButton(cancel);
    // An equal minimum and maximum turn the bar into a busy indicator, since the length of the
    // check is not known.
    progress.setRange(0, 0);
    // QProgressDialog would otherwise hold itself back for a few seconds before showing.
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // Events are served during the check, so the other windows must refuse input; otherwise a
    // second check could be started from the main window.
    progress.setWindowModality(Qt::ApplicationModal);
    // Only raises the flag: the check is over when checkForUpdates returns, not at the click.
    const auto stop = [&cancelled, cancel] {
        cancelled = true;
        cancel->setEnabled(false);
    };
    // Closing the dialog as well as its button stops the transfer.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, stop);
    QObject::connect(&progress, &QDialog::rejected, &progress, stop);
    manager.setCancelFlag(&cancelled);
    progress.show();
    // The manager hands its list fetch to this lambda, which moves just that part to a worker
    // thread.
    const std::optional<QList<UpdateInfo>> found =
        manager.checkForUpdates([](const UpdateManager::ListFetch& fetch) {
            return servingEvents<std::optional<QList<UpdateInfo>>>(fetch);
        });
    // The flag is a local of this function while the manager belongs to the caller, so the pointer
    // must not stay behind.
    manager.setCancelFlag(nullptr);
    return found;
}

} // namespace

// Builds the window with "Установить" and "Откатить" disabled and makes the manager last. If the
// database is not open, or making the manager fails with a KdsError, m_manager stays null and the
// window still opens; refresh() and the actions test for that. The server is not asked here but
// when the window is first shown.
UpdatesWindow::UpdatesWindow(ProgramState& state, QWidget* parent) : QDialog(parent), m_state(state)
{
    setWindowTitle(QStringLiteral("Обновления форм и контролей"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setHeaderLabels({QStringLiteral("Версия"), QStringLiteral("Дата"),
                             QStringLiteral("Описание"), QStringLiteral("Размер"),
                             QStringLiteral("Статус")});
    const int widths[] = {80, 100, 300, 100, 100};
    for (int c = 0; c < 5; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_list, 2);
    m_details = new QPlainTextEdit(this);
    m_details->setReadOnly(true);
    layout->addWidget(m_details, 1);
    m_progress = new QProgressBar(this);
    m_progress->hide();
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    m_check = new QPushButton(QStringLiteral("Проверить обновления"), this);
    m_install = new QPushButton(QStringLiteral("Установить"), this);
    m_rollback = new QPushButton(QStringLiteral("Откатить"), this);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->hide();
    // Buttons in a QDialog are auto-default, so Enter could press one of them; this keeps Enter
    // from starting an installation or a rollback.
    for (QPushButton* b : {m_check, m_install, m_rollback, m_close, m_cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    m_install->setEnabled(false);
    m_rollback->setEnabled(false);
    connect(m_check, &QPushButton::clicked, this, &UpdatesWindow::refresh);
    connect(m_install, &QPushButton::clicked, this, &UpdatesWindow::install);
    connect(m_rollback, &QPushButton::clicked, this, &UpdatesWindow::rollback);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // whileAskingTheServer has given the manager a pointer to this flag. The button stays grey
    // until the next transfer enables it again.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancelRequested = true;
        m_cancel->setEnabled(false);
    });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &UpdatesWindow::lineChosen);
    resize(760, 480);
    try {
        m_manager = managerFor(state);
    } catch (const KdsError& e) {
        state.ask().message(QStringLiteral("Ошибка при создании таблиц для системы обновлений: ")
                            + e.message());
    }
}

// Defined here because the header only forward-declares UpdateManager, and the unique_ptr needs
// the complete type to delete it.
UpdatesWindow::~UpdatesWindow() = default;

void UpdatesWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_refreshed) {
        // Set before refresh(), which serves events while it waits: another show event arriving
        // then must not start a second fetch.
        m_refreshed = true;
        refresh();
    }
}

// Escape and the window's close button arrive here. During a transfer they only request
// cancellation, because the window and its members are still in use by the code that waits; once
// the transfer has returned, m_asking is false and the next attempt closes the window.
void UpdatesWindow::reject()
{
    if (m_asking) {
        m_cancelRequested = true;
        m_cancel->setEnabled(false);
        return;
    }
    QDialog::reject();
}

// Needs a non-null m_manager, which refresh() and install() test first. It lends the manager the
// cancel flag, leaves "Отмена" as the one enabled button and waits in servingEvents, so its
// callers continue only after the transfer has ended.
template <typename Result>
Result UpdatesWindow::whileAskingTheServer(const std::function<Result()>& transfer)
{
    // A cancellation left over from the previous transfer would otherwise stop this one too.
    m_cancelRequested = false;
    m_manager->setCancelFlag(&m_cancelRequested);
    m_asking = true;
    // Clicks are still delivered while servingEvents waits, so these buttons could start a second
    // operation inside the first or close the window under it.
    for (QPushButton* b : {m_check, m_install, m_rollback, m_close})
        b->setEnabled(false);
    m_cancel->setEnabled(true);
    m_cancel->show();
    // The window is set back whether the transfer returned or threw.
    struct Restore {
        UpdatesWindow* w;
        ~Restore()
        {
            w->m_cancel->hide();
            w->m_asking = false;
            w->m_close->setEnabled(true);
            w->m_manager->setCancelFlag(nullptr);
        }
    } restore{this};
    return servingEvents(transfer);
}

void UpdatesWindow::busy(bool on)
{
    m_progress->setVisible(on);
    if (on)
        QCoreApplication::processEvents(); // the disabled buttons and the bar show first
}

// Rebuilds the list from the server and marks each update by the installed ids read from the
// database. A fetch without a value is reported as an unreachable server, whereas an empty list
// simply leaves the window empty.
void UpdatesWindow::refresh()
{
    m_refreshed = true;
    // Lines are cleared before the records, so no line is left with an index into an emptied
    // m_updates. Clearing ahead of the checks below also means that an early return shows no stale
    // updates.
    m_list->clear();
    m_details->clear();
    m_updates.clear();
    if (!m_manager) {
        m_state.ask().message(QStringLiteral("База данных не подключена"));
        setButtons();
        return;
    }
    if (!m_manager->settings().serverSet) {
        m_state.ask().message(m_manager->settings().serverNotSetMessage());
        setButtons();
        return;
    }
    m_check->setEnabled(false);
    m_progress->setRange(0, 0);
    busy(true);
    const std::optional<QList<UpdateInfo>> all =
        whileAskingTheServer<std::optional<QList<UpdateInfo>>>(
            [this] { return m_manager->fetchList(); });
    // If the installed ids cannot be read, this stays empty and the updates are still listed, with
    // the status kAvailable.
    QStringList installed;
    try {
        installed = m_manager->installedUpdates();
    } catch (const KdsError&) {
    }
    if (all) {
        // Installed updates stay on the list, so that they can be rolled back.
        for (const UpdateInfo& u : *all) {
            auto* item =
                new QTreeWidgetItem(m_list, {u.version, u.releaseDate, u.description,
                                             QString::number(u.size) + QStringLiteral(" байт"),
                                             installed.contains(u.id) ? kInstalled : kAvailable});
            // Taken before the append, so the first line stores 0 and the second 1, matching
            // m_updates.at(). The lookups use this index and not the line's position in the list.
            item->setData(0, Qt::UserRole, int(m_updates.size()));
            m_updates << u;
        }
    }
    busy(false);
    // Leaves the busy indicator for a percentage scale, on which install() sets 25 and 100.
    m_progress->setRange(0, 100);
    m_check->setEnabled(true);
    if (!all)
        m_state.ask().message(unreachableMessage(*m_manager));
    setButtons();
}

void UpdatesWindow::lineChosen()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        m_details->clear();
        setButtons();
        return;
    }
    const UpdateInfo& u = m_updates.at(selected.first()->data(0, Qt::UserRole).toInt());
    m_details->setPlainText(QStringList{
        QStringLiteral("Версия: ") + u.version, QStringLiteral("Дата выпуска: ") + u.releaseDate,
        QStringLiteral("Описание: ") + u.description, QStringLiteral("Размер: %1 байт").arg(u.size),
        QStringLiteral("Формы: ") + u.forms.join(QStringLiteral(", "))}
                                .join(u'\n'));
    setButtons();
}

// Derives both buttons from the status text of the selected line. With no selection the text
// matches neither constant and both go off; otherwise at most one is on.
void UpdatesWindow::setButtons()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    const QString status = selected.isEmpty() ? QString() : selected.first()->text(kStatusColumn);
    m_install->setEnabled(status == kAvailable);
    m_rollback->setEnabled(status == kInstalled);
}

void UpdatesWindow::install()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty() || !m_manager)
        return;
    // A copy, so the id and checksum do not depend on m_updates while events are served during the
    // download.
    const UpdateInfo u = m_updates.at(selected.first()->data(0, Qt::UserRole).toInt());
    UserPrompt& prompt = m_state.ask();
    if (!prompt.question(QStringLiteral("Установить обновление %1?").arg(u.version)))
        return;
    m_install->setEnabled(false);
    m_progress->setValue(0);
    busy(true);
    m_progress->setValue(25);
    const std::optional<QString> archive = whileAskingTheServer<std::optional<QString>>(
        [&] { return m_manager->downloadArchive(u.id, u.archiveUrl, u.size); });
    // Without an archive, as after a failed download, installArchive is not called and the failure
    // message follows. The installation runs on this thread, after the worker has been joined.
    const bool done = archive && m_manager->installArchive(u.id, *archive, u.checksum);
    if (archive)
        QFile::remove(*archive); // the downloaded archive never outlives the operation
    if (done) {
        m_progress->setValue(100);
        prompt.message(QStringLiteral("Обновление успешно установлено"));
        selected.first()->setText(kStatusColumn, kInstalled);
    } else {
        prompt.message(failureMessage(
            QStringLiteral("Ошибка при установке обновления. Проверьте логи."), *m_manager));
    }
    busy(false);
    if (done)
        refresh();
    // After a refresh nothing is selected, so both buttons go off. After a failure a line still
    // chosen keeps its status, and "Установить" is enabled for another try.
    setButtons();
}

// Calls the manager directly on this thread, without whileAskingTheServer, so no "Отмена" is
// offered once the user has agreed.
void UpdatesWindow::rollback()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty() || !m_manager)
        return;
    const UpdateInfo u = m_updates.at(selected.first()->data(0, Qt::UserRole).toInt());
    UserPrompt& prompt = m_state.ask();
    if (!prompt.question(QStringLiteral(
            "Откатить обновление? Все изменения будут восстановлены из резервной копии.")))
        return;
    m_rollback->setEnabled(false);
    // Nothing in this method serves events during the rollback, so the bar has to be painted
    // before it begins.
    busy(true);
    const bool done = m_manager->rollbackUpdate(u.id);
    busy(false);
    if (done) {
        prompt.message(QStringLiteral("Обновление откачено"));
        refresh();
        return;
    }
    prompt.message(failureMessage(QStringLiteral("Ошибка при откате обновления. Проверьте логи."),
                                  *m_manager));
}

// Goes through the same preconditions as refresh(), each ending in a message and a return, so the
// window is opened only when updates were found and the user agreed.
void UpdatesWindow::checkFromMainWindow(ProgramState& state, QWidget* parent)
{
    std::unique_ptr<UpdateManager> manager;
    try {
        manager = managerFor(state);
    } catch (const KdsError& e) {
        state.ask().message(QStringLiteral("Ошибка при создании таблиц для системы обновлений: ")
                            + e.message());
        return;
    }
    if (!manager) {
        state.ask().message(QStringLiteral("База данных не подключена"));
        return;
    }
    if (!manager->settings().serverSet) {
        state.ask().message(manager->settings().serverNotSetMessage());
        return;
    }
    const std::optional<QList<UpdateInfo>> found = checkWithProgress(*manager, parent);
    // No value means that no list was obtained; an empty list is a valid answer and has its own
    // message below.
    if (!found) {
        state.ask().message(unreachableMessage(*manager));
        return;
    }
    if (found->isEmpty()) {
        state.ask().message(QStringLiteral("Обновления не найдены."));
        return;
    }
    if (!state.ask().question(QStringLiteral("Найдено обновлений: %1\nОткрыть окно управления "
                                             "обновлениями?")
                                  .arg(found->size())))
        return;
    // The window makes its own manager and fetches the list again when shown; nothing found by the
    // check above is passed to it.
    UpdatesWindow window(state, parent);
    window.exec();
}

} // namespace kds
