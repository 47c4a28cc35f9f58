/*
 * Drives the update windows end to end: a package built from a test form is published to a local
 * HTTP server, and the tests click through finding, installing, rolling back, cancelling and
 * generating updates. The settings file carries the server address, so a test switches servers by
 * rewriting or removing that file before a check. Questions and messages land in the fixture's
 * prompt, where answers are queued ahead of the click that asks. A check returns only when it has
 * ended, so anything that must happen during one is scheduled with a QTimer beforehand.
 */
#include "engine/enginefixture.h"

#include "common/codec.h"
#include "office/zippackage.h"
#include "shell/mainwindow.h"
#include "storage/database.h"
#include "storage/sql.h"
#include "support/httptestserver.h"
#include "updates/updateentries.h"
#include "updates/updatelog.h"
#include "updates/updatepackage.h"
#include "updates/updatepackagewindow.h"
#include "updates/updateswindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace kds::test {
namespace {

// Form Ф30 with a control; its package is published into a folder a small server serves, and
// <home>/kds.ini points UpdateServerURL at it.
class UpdateWindows : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        state.home = tmp.home();
        state.baseDir = tmp.base();
        state.home.ensure();
        f30 = addForm("Ф30");
        addTable(f30, "(1000)", 5, 10, 1, 2);
        addControl(f30, "(1000)", "СТР1ГР3", ">=", "СТР2ГР3", {}, "контроль");
        rebuild();
        // The server starts before publish() puts anything into "www", so a test that never
        // publishes still has a server to ask. It must exist before pointAt(), which needs its
        // URL.
        server = std::make_unique<TestHttpServer>(TestHttpServer::folder(tmp.path("www")));
        pointAt(server->url("/"));
    }
    void TearDown() override
    {
        // Stopped before the base class tears down the environment it was started in.
        server.reset();
        EngineFixture::TearDown();
    }
    // Replaces the whole file, so keys written earlier, such as LowSpeedTimeSec, are gone
    // afterwards. The section name is Cyrillic, hence the conversion to CP1251 rather than UTF-8.
    void pointAt(const QString& url)
    {
        writeBytes(state.home.updateSettingsFile(),
                   codec::toCp1251("[Настройки]\r\nUpdateServerURL=" + url + "\r\n"));
    }
    // Leaves the version unset, and the list then shows 1.0.0. The ASSERT inside returns only from
    // this helper, so after a failed build the calling test still runs on, with nothing published.
    void publish()
    {
        updates::PackageInput in;
        in.forms = {"Ф30"};
        in.description = "Контроли Ф30";
        in.year = kYear;
        const auto r = updates::buildPackage(state.mainDb(), state.printTemplateDir(),
                                             tmp.path("pkg"), in, LogFile());
        ASSERT_TRUE(r.built);
        updates::publishUpdate(r.archive, tmp.path("www"));
    }
    int f30 = 0;
    std::unique_ptr<TestHttpServer> server;
};

// Walks one list line through available, installed and available again, checking that the two
// buttons follow both the selection and the status: install is offered only before installing,
// rollback only after.
TEST_F(UpdateWindows, InstalledLineStaysAndCanBeRolledBack)
{
    publish();
    UpdatesWindow w(state);
    w.refresh();
    ASSERT_EQ(w.list()->topLevelItemCount(), 1);
    QTreeWidgetItem* line = w.list()->topLevelItem(0);
    EXPECT_EQ(line->text(0), "1.0.0");
    EXPECT_EQ(line->text(4), UpdatesWindow::kAvailable);
    EXPECT_FALSE(w.installButton()->isEnabled());
    line->setSelected(true);
    EXPECT_TRUE(w.installButton()->isEnabled());
    EXPECT_FALSE(w.rollbackButton()->isEnabled());
    EXPECT_TRUE(w.details()->toPlainText().endsWith("Формы: Ф30"));
    prompt.clear();
    // The answer has to be queued before the click, because the question is asked and the install
    // finished inside click().
    prompt.push(true);
    w.installButton()->click();
    EXPECT_EQ(prompt.questions(), QStringList{"Установить обновление 1.0.0?"});
    EXPECT_EQ(prompt.messages(), QStringList{"Обновление успешно установлено"});
    ASSERT_EQ(w.list()->topLevelItemCount(), 1);
    // The item is fetched and selected again because an install may refill the list, which would
    // leave the old pointer dangling and the selection empty.
    line = w.list()->topLevelItem(0);
    EXPECT_EQ(line->text(4), UpdatesWindow::kInstalled);
    line->setSelected(true);
    EXPECT_TRUE(w.rollbackButton()->isEnabled());
    EXPECT_FALSE(w.installButton()->isEnabled());
    prompt.clear();
    prompt.push(true);
    w.rollbackButton()->click();
    EXPECT_EQ(prompt.messages(), QStringList{"Обновление откачено"});
    EXPECT_EQ(w.list()->topLevelItem(0)->text(4), UpdatesWindow::kAvailable);
}

TEST_F(UpdateWindows, UnreachableServerAndMissingDatabase)
{
    // Nothing normally listens on this loopback port, so the connection is refused at once and the
    // test needs no outside network.
    pointAt("http://127.0.0.1:1/");
    {
        UpdatesWindow w(state);
        prompt.clear();
        w.refresh();
        ASSERT_EQ(prompt.messages().size(), 1);
        EXPECT_EQ(prompt.messages().first(), "Сервер обновлений недоступен. Проверьте "
                                             "подключение к интернету.\nНе удалось подключиться "
                                             "к серверу. Код ошибки: 7");
        EXPECT_EQ(w.list()->topLevelItemCount(), 0);
    }
    prompt.clear();
    UpdatesWindow::checkFromMainWindow(state, nullptr);
    EXPECT_EQ(prompt.messages().size(), 1);
    // The settings still name the unreachable server, yet the single message expected below is
    // about the database: refresh() has to notice the closed database and stop before it tries the
    // network.
    database::close(database::kMain);
    UpdatesWindow w(state);
    prompt.clear();
    w.refresh();
    EXPECT_EQ(prompt.messages(), QStringList{"База данных не подключена"});
}

// Both ways of starting a check must give the same single message, with the settings path in the
// platform's own separators so the user can copy it.
TEST_F(UpdateWindows, WithoutKdsIniBothWindowsSayThatNoServerIsSet)
{
    QFile::remove(state.home.updateSettingsFile());
    const QString expected = "Сервер обновлений не задан. Укажите его адрес в параметре "
                             "UpdateServerURL раздела [Настройки] файла "
                             + QDir::toNativeSeparators(state.home.updateSettingsFile());
    prompt.clear();
    UpdatesWindow::checkFromMainWindow(state, nullptr);
    EXPECT_EQ(prompt.messages(), QStringList{expected});
    UpdatesWindow w(state);
    prompt.clear();
    w.refresh();
    EXPECT_EQ(prompt.messages(), QStringList{expected});
}

// A server that accepts and says nothing: the check gives up after the low-speed time and
// names the server; while it waits the window paints, and "Отмена" or closing the window
// stops it at once.
TEST_F(UpdateWindows, AStalledServerIsGivenUpOnOrCancelledWhileTheWindowStaysAlive)
{
    // The handler ignores the request, so whatever path is asked for stalls.
    TestHttpServer stalled([](const auto&) { return TestHttpServer::Reply{{}, true}; });
    const auto settings = [&](int lowSpeedSeconds) {
        writeBytes(state.home.updateSettingsFile(),
                   codec::toCp1251("[Настройки]\r\nUpdateServerURL=" + stalled.url("/")
                                   + "\r\nLowSpeedTimeSec=" + QString::number(lowSpeedSeconds)
                                   + "\r\n"));
    };
    settings(1);
    {
        UpdatesWindow w(state);
        prompt.clear();
        w.refresh();
        // The message names the full address that was requested: the configured base, then the
        // year folder, then the list file.
        EXPECT_EQ(prompt.messages(),
                  QStringList{"Сервер обновлений не ответил за отведенное время: "
                              + stalled.url("/") + "2024/updates_list.json"});
        // isHidden() is used because this window was never shown: isVisible() would be false here
        // whatever the state of the button itself.
        EXPECT_TRUE(w.cancelButton()->isHidden());
    }
    // With 120 seconds allowed, the timeout cannot come before the 300 ms timer, so only the
    // cancellation can end the check.
    settings(120);
    for (const bool byClosing : {false, true}) {
        UpdatesWindow w(state);
        prompt.clear();
        bool cancelOffered = false, othersLocked = false;
        // Must be set before show(), which does not return until the check ends; the timer fires
        // from the event loop running inside it. The captured locals outlive the callback for the
        // same reason, and passing the window as context drops the timer if the window goes first.
        QTimer::singleShot(300, &w, [&] {
            cancelOffered = !w.cancelButton()->isHidden() && w.cancelButton()->isEnabled();
            othersLocked = !w.checkButton()->isEnabled() && !w.installButton()->isEnabled();
            if (byClosing)
                w.reject();
            else
                w.cancelButton()->click();
        });
        w.show(); // the first showing checks
        EXPECT_TRUE(cancelOffered) << byClosing;
        EXPECT_TRUE(othersLocked) << byClosing;
        EXPECT_EQ(prompt.messages(), QStringList{"Проверка обновлений отменена"}) << byClosing;
        EXPECT_TRUE(w.isVisible()) << "closing during the check cancels it, not the window";
        EXPECT_TRUE(w.cancelButton()->isHidden());
        EXPECT_TRUE(w.checkButton()->isEnabled());
    }
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Sees only events sent to this widget itself, not to its children. Qt removes the filter when
    // the counter is destroyed.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Passes the base result on, so the paint still reaches the widget and counting does not
        // change what is drawn.
        return QObject::eventFilter(watched, event);
    }
};

// The main window's "Проверить обновления" against a server that accepts and says nothing:
// a short low-speed time gives up and names the server; otherwise the progress dialog's
// "Отмена", or closing it, stops the check while the main window keeps painting.
TEST_F(UpdateWindows, MainWindowCheckOfAStalledServerShowsProgressAndCanBeCancelled)
{
    enum class Act { Wait, Cancel, Close };
    const struct {
        const char* why;
        int lowSpeedSeconds;
        Act act;
        bool timedOut; // else cancelled
    } cases[] = {
        {"the transfer gives up after the low-speed time", 1, Act::Wait, true},
        {"\"Отмена\" stops the transfer", 120, Act::Cancel, false},
        {"closing the progress dialog stops the transfer too", 120, Act::Close, false},
    };
    TestHttpServer stalled([](const auto&) { return TestHttpServer::Reply{{}, true}; });
    // Registration is not tied to one window, so it is undone at the end of the test; the checks
    // in between are EXPECTs, which let the run reach that line after a failure.
    registerUpdateOpeners();
    MainWindow main(state);
    main.show();
    PaintCounter paints(&main);
    // One main window serves all three cases while the settings change between them, so a check
    // must read the file afresh and leave nothing behind for the next one.
    for (const auto& c : cases) {
        writeBytes(state.home.updateSettingsFile(),
                   codec::toCp1251("[Настройки]\r\nUpdateServerURL=" + stalled.url("/")
                                   + "\r\nLowSpeedTimeSec=" + QString::number(c.lowSpeedSeconds)
                                   + "\r\n"));
        prompt.clear();
        QString label;
        bool shown = false, paintedMeanwhile = false;
        QTimer::singleShot(300, &main, [&] {
            // The dialog is a child of the main window and is looked up while the check is still
            // running, which the blocking activateEntry() call below makes possible.
            auto* progress = main.findChild<QProgressDialog*>();
            if (!progress)
                return;
            shown = progress->isVisible() && progress->isModal();
            label = progress->labelText();
            if (c.act == Act::Wait)
                return;
            // The count is taken before update() merely schedules a repaint. If the event loop is
            // alive, the paint arrives within the next 200 ms and the count grows; if the check
            // blocked the loop, it would stay the same.
            const int before = paints.count;
            main.update();
            // progress and before are copied because they are locals of the outer callback, which
            // has returned by the time this one runs; the references reach variables of the test
            // itself. With the dialog as context, the call is dropped if the dialog is already
            // gone.
            QTimer::singleShot(200, progress, [&, progress, before] {
                paintedMeanwhile = paints.count > before;
                if (c.act == Act::Close) {
                    // QProgressDialog treats being closed as a cancel and emits canceled().
                    progress->close();
                    return;
                }
                // QProgressDialog has no getter for its cancel button, so it is found by its
                // caption.
                for (QPushButton* b : progress->findChildren<QPushButton*>())
                    if (b->text() == "Отмена")
                        b->click();
            });
        });
        main.activateEntry(MainEntryId::CheckUpdates);
        const QString expected = c.timedOut ? "Сервер обновлений не ответил за отведенное время: "
                                                  + stalled.url("/") + "2024/updates_list.json"
                                            : QStringLiteral("Проверка обновлений отменена");
        EXPECT_EQ(prompt.messages(), QStringList{expected}) << c.why;
        EXPECT_TRUE(prompt.questions().isEmpty()) << c.why;
        // A dialog left over here would also be picked up by findChild() in the next case.
        EXPECT_TRUE(main.findChildren<QProgressDialog*>().isEmpty()) << c.why;
        // The waiting case returns before the repaint probe, so paintedMeanwhile stays false there
        // and is not checked.
        if (c.act != Act::Wait) {
            EXPECT_TRUE(shown) << c.why;
            EXPECT_EQ(label, "Проверка обновлений…") << c.why;
            EXPECT_TRUE(paintedMeanwhile) << c.why;
        }
    }
    MainWindow::clearOpeners();
}

TEST_F(UpdateWindows, MainWindowCheckAsksToOpenTheWindow)
{
    publish();
    prompt.clear();
    // Declining keeps the updates window from being opened, so the test covers just the count and
    // the question.
    prompt.push(false);
    UpdatesWindow::checkFromMainWindow(state, nullptr);
    EXPECT_EQ(prompt.questions(),
              QStringList{"Найдено обновлений: 1\nОткрыть окно управления обновлениями?"});
}

// Generating needs a ticked form, a description and a version together; the steps supply or remove
// them one at a time and watch the button. No server is involved, as the archives are read
// straight from the output folder.
TEST_F(UpdateWindows, GeneratorEnablesAndBuilds)
{
    UpdatePackageWindow w(state);
    EXPECT_FALSE(w.generateButton()->isEnabled());
    EXPECT_FALSE(w.structureBox()->isEnabled());
    w.tickForm("Ф30", true);
    EXPECT_TRUE(w.structureBox()->isEnabled());
    EXPECT_TRUE(w.formVersion()->isEnabled());
    EXPECT_FALSE(w.generateButton()->isEnabled());
    w.setDescription("Пакет");
    EXPECT_TRUE(w.generateButton()->isEnabled());
    w.controlsBox()->setChecked(false);
    EXPECT_FALSE(w.controlsVersion()->isEnabled());
    w.controlsBox()->setChecked(true);
    prompt.clear();
    w.generateButton()->click();
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages().first().startsWith("Пакет обновления успешно создан!\n"));
    EXPECT_TRUE(prompt.messages().first().endsWith("update_package_2024_v1.0.0.zip"));
    EXPECT_TRUE(w.logText().contains("Экспорт формы: Ф30"));
    EXPECT_TRUE(w.logText().contains("Пакет обновления успешно создан:"));
    // The strategy reads in Russian and is written as the manifest's word.
    ASSERT_EQ(w.strategyBox()->count(), 2);
    EXPECT_EQ(w.strategyBox()->itemText(0), "Заменить");
    EXPECT_EQ(w.strategyBox()->itemText(1), "Добавить");
    w.globalBox()->setChecked(true);
    w.strategyBox()->setCurrentIndex(1);
    // The version is part of the archive name, so 1.0.1 gives a second file and the manifest read
    // below cannot come from the first package.
    w.setVersion("1.0.1");
    w.generateButton()->click();
    const QByteArray manifest =
        ZipPackage::read(QDir(w.outputDir()).filePath("update_package_2024_v1.0.1.zip"))
            .entry("update_manifest.json");
    // Matches raw text, so the space after the colon matters: a compactly written manifest would
    // fail here.
    EXPECT_TRUE(manifest.contains("\"updateStrategy\": \"add\"")) << manifest.toStdString();
    w.setVersion("");
    EXPECT_FALSE(w.generateButton()->isEnabled());
    // Called directly because click() does nothing on a disabled button; this shows that
    // generate() checks the version itself.
    w.generate();
    EXPECT_EQ(prompt.messages().last(), "Введите версию обновления");
}

} // namespace
} // namespace kds::test
