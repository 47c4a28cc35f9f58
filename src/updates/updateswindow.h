#pragma once

#include "updates/updatemanifest.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace kds {

struct ProgramState;
namespace updates {
class UpdateManager;
}

// "Обновления форм и контролей": the updates of the working year on the update server, their
// installation and rollback.
class UpdatesWindow : public QDialog {
    Q_OBJECT
public:
    static inline const QString kAvailable = QStringLiteral("Доступно");
    static inline const QString kInstalled = QStringLiteral("Установлено");

    explicit UpdatesWindow(ProgramState& state, QWidget* parent = nullptr);
    ~UpdatesWindow() override;

    void refresh();
    void install();
    void rollback();

    QTreeWidget* list() const { return m_list; }
    QPlainTextEdit* details() const { return m_details; }
    QPushButton* installButton() const { return m_install; }
    QPushButton* rollbackButton() const { return m_rollback; }
    QPushButton* checkButton() const { return m_check; }
    // "Отмена": shown while the server is asked; it stops the transfer.
    QPushButton* cancelButton() const { return m_cancel; }

    // While the server is asked, closing the window cancels the transfer instead.
    void reject() override;

    // The main window's "Проверить обновления": a check without the window, under a small
    // dialog whose "Отмена" stops it while the main window keeps painting, then the question
    // whether to open the window.
    static void checkFromMainWindow(ProgramState& state, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void lineChosen();
    void setButtons();
    void busy(bool on);
    // Runs a transfer on a thread of its own while the window keeps painting and answers
    // "Отмена"; database work stays on this thread.
    template <typename Result> Result whileAskingTheServer(const std::function<Result()>& transfer);

    ProgramState& m_state;
    std::unique_ptr<updates::UpdateManager> m_manager;
    QList<updates::UpdateInfo> m_updates;
    bool m_refreshed = false;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_rollback = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_cancel = nullptr;
    std::atomic<bool> m_cancelRequested{false};
    bool m_asking = false;
    QProgressBar* m_progress = nullptr;
};

} // namespace kds
