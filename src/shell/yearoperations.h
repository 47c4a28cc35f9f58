#pragma once

#include "shell/programstate.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace kds {

// Start-up, configuration, year and report level choice over the program state, as the main
// window drives them. Questions go through the state's prompt. Every operation either
// completes or leaves the previous configuration, year, level, connections and catalogues in
// force; failures throw KdsError with the user's message (the window shows it).
class YearOperations {
public:
    // The window's attach dialog: shows it and, on OK, calls attachDatabase().
    using AttachStep = std::function<void(YearOperations&)>;

    explicit YearOperations(ProgramState& state = programState());

    // Reads the settings file (running the attach step first when it is missing or names no
    // configuration), chooses the last configuration and opens the last year. Returns false
    // when start-up is abandoned or ends without a year (working year 0): the program ends.
    // A year that cannot be opened throws; the configuration list is filled by then, so the
    // user can choose another one.
    bool start(const AttachStep& attach);

    // Chooses the configuration at index of the list and opens the working year in it,
    // asking to create it or to choose another year when its folder is missing. Returns false
    // when the user cancels the year choice (during start-up the working year becomes 0).
    bool chooseConfiguration(int index, bool duringStartup = false);

    // Opens the year in the chosen configuration: both connections, the catalogues, the level
    // list (the annual level chosen), "Year" written to the settings file.
    void openYear(int year);

    // One year back or forward; a missing year is created from the working year after the
    // question. Returns false when the user says No.
    bool previousYear() { return stepYear(-1); }
    bool nextYear() { return stepYear(+1); }

    // The settings side of "Присоединение базы данных": registers name = location (without a
    // trailing separator) and adds the name to the configuration list.
    void attachDatabase(const QString& name, const QString& location);

    // Report level commands of the main window over the level list.
    ReportLevel createReportLevel(const QString& name);
    bool deleteCurrentReportLevel();
    void switchReportLevel(int index);

    const QStringList& configurations() const { return m_configurations; }
    // Index of the chosen configuration in the list, -1 before the first choice.
    int configurationIndex() const { return m_configurationIndex; }
    const QList<ReportLevel>& reportLevels() const { return m_levels; }
    int reportLevelIndex() const;
    bool yearOpen() const { return m_yearOpen; }

    QString windowCaption() const;
    QString applicationTitle() const;

    ProgramState& state() const { return m_state; }

private:
    bool stepYear(int delta);
    // Opens the year of the store into temporary connections first, and only then swaps.
    void openYearIn(const Store& store, int year);
    void writeSettings(bool withLast) const;
    QString settingsPath() const;

    ProgramState& m_state;
    QStringList m_configurations;
    int m_configurationIndex = -1;
    QList<ReportLevel> m_levels;
    bool m_yearOpen = false;
};

} // namespace kds
