#pragma once

#include "shell/mainentries.h"
#include "shell/yearoperations.h"

#include <QMainWindow>
#include <QMap>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QToolButton;

namespace kds {

struct ProgramState;
class LinkLabel;

// The main window: the hub from which every function opens modally, after the working mode
// of its entry has been set. It also holds the configuration, year and report level choices.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Opens the window of an entry modally; plugged in by the subsystem that builds it.
    using EntryOpener = std::function<void(QWidget* parent, MainEntryId id)>;
    static void setOpener(MainEntryId id, EntryOpener opener);
    static void clearOpeners();

    static inline const QString kNotAvailable =
        QStringLiteral("Этот раздел будет доступен в следующей версии программы");

    explicit MainWindow(ProgramState& state, QWidget* parent = nullptr);

    // Runs the start-up: settings file, attach dialog on a first start, configuration and
    // year. False when there is no year to work on (the program then ends).
    bool start();

    // What a click on the entry does.
    void activateEntry(MainEntryId id);
    LinkLabel* entryLabel(MainEntryId id) const { return m_labels.value(id); }

    QComboBox* configurationList() const { return m_configs; }
    QComboBox* levelList() const { return m_levels; }
    QLabel* yearLabel() const { return m_year; }
    QToolButton* previousYearButton() const { return m_prev; }
    QToolButton* nextYearButton() const { return m_next; }
    YearOperations& operations() { return m_ops; }

    void toggleAdminMode();
    void showAbout();
    // Shows or hides the two administrator-only entries as the mode says.
    void syncAdminEntries();
    // Enables the entries the login of the configuration may use; the others say why in their
    // tooltips.
    void applyRights();

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildTitleBand();
    QWidget* buildChoices();
    QWidget* buildEntries();
    void buildMenu();
    void buildShortcuts();

    void openEntryWindow(const MainEntry& entry);
    void runGuarded(const std::function<void()>& action);

    // Start-up and choices.
    void fillConfigurations();
    void configurationChosen(int index);
    void levelChosen(int index);
    void previousYear();
    void nextYear();
    void attachDatabase();
    void createLevel();
    void deleteLevel();
    void refreshFromState();
    // The name of the attached configuration; nullopt when cancelled.
    std::optional<QString> runAttachDialog(YearOperations& ops);

    ProgramState& m_state;
    YearOperations m_ops;
    QMap<MainEntryId, LinkLabel*> m_labels;
    QComboBox* m_configs = nullptr;
    QComboBox* m_levels = nullptr;
    QLabel* m_year = nullptr;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
    bool m_filling = false;
};

} // namespace kds
