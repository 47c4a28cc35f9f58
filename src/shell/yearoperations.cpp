/*
 * Moves the program from one open year to another and keeps the program state, the level list and
 * the settings file in step. start() settles which configuration to use and hands over to
 * chooseConfiguration(); that method, openYear() and stepYear() all end in openYearIn(). There the
 * year is tried on candidate connections before the main ones are replaced, and the state is
 * changed only after both have opened. The report level methods pass the work to the free
 * functions of the same names and keep the level list matched to the structure database.
 */
#include "shell/yearoperations.h"

#include "common/kdserror.h"
#include "common/userprompt.h"
#include "shell/reportlevels.h"
#include "shell/settingsfile.h"
#include "shell/shelltexts.h"
#include "shell/yearcreation.h"
#include "storage/database.h"
#include "storage/serverconnection.h"

#include <QDate>
#include <QFileInfo>

namespace kds {

namespace {

// These names differ from database::kMain and database::kData, so trying out a year leaves the
// open connections alone.
const QString kCandidateMain = QStringLiteral("dbmain-candidate");
const QString kCandidateData = QStringLiteral("dbdat-candidate");

int currentYear() { return QDate::currentDate().year(); }

// A settings file without configurations cannot start anything: it counts as missing.
bool hasConfigurations(const QString& path)
{
    return SettingsFile::exists(path) && !SettingsFile::load(path).configurationNames().isEmpty();
}

bool yearExists(const Store& store, int year)
{
    if (store.isServer())
        return store.hasYear(year);
    // For a folder configuration the folder alone decides; whether its databases can be read shows
    // only in openYearIn().
    return QFileInfo(layout::yearDir(store.baseDir(), year)).isDir();
}

// The years a configuration offers: a folder's year folders, a server's year schemas.
QStringList yearsOffered(const Store& store)
{
    if (!store.isServer())
        return yearDirectories(store.baseDir());
    QStringList years;
    for (const int year : store.years())
        years << QString::number(year);
    return years;
}

// The folders that can become the working year: a whole number. One with dots ("2024.1") only
// serves as the source of a new year.
QStringList workingYearDirectories(const QStringList& folders)
{
    QStringList years;
    for (const QString& name : folders) {
        bool ok = false;
        // "2024" is kept. "2024.1" and a number too large for int fail to convert, and "0" fails
        // the comparison.
        if (name.toInt(&ok) > 0 && ok)
            years << name;
    }
    return years;
}

} // namespace

YearOperations::YearOperations(ProgramState& state) : m_state(state) {}

QString YearOperations::settingsPath() const { return m_state.home.settingsFile(); }

bool YearOperations::start(const AttachStep& attach)
{
    const QString path = settingsPath();
    // Cleared first, so that after a failed start yearOpen() is false and openYearIn() has no
    // earlier year to put back.
    m_yearOpen = false;
    if (!hasConfigurations(path)) {
        m_state.workingYear = 0;
        // The step may call attachDatabase() on this object, which writes the settings file; that
        // is why the file is checked once more below.
        if (attach)
            attach(*this);
        if (!hasConfigurations(path))
            return false;
        SettingsFile s = SettingsFile::load(path);
        s.setYear(currentYear());
        s.setLast(0);
        s.save();
    }
    const SettingsFile s = SettingsFile::load(path);
    m_configurations = s.configurationNames();
    m_state.workingYear = s.year(currentYear());
    // The stored index may no longer fit the list: with two configurations, 3 falls back to 0. The
    // list itself has at least one name here.
    int last = s.last();
    if (last < 0 || last >= m_configurations.size())
        last = 0;
    return chooseConfiguration(last, true);
}

bool YearOperations::chooseConfiguration(int index, bool duringStartup)
{
    if (index < 0 || index >= m_configurations.size())
        throw KdsError(QStringLiteral("Конфигурация не выбрана"));
    const QString name = m_configurations.at(index);
    const Store store =
        Store::fromSetting(SettingsFile::load(settingsPath()).configurationDir(name), m_state.home);
    if (store.isServer()) {
        const QString warning = server::unprotectedConnectionWarning(store.address());
        if (!warning.isEmpty())
            m_state.ask().message(warning);
    }
    // A local copy, since the user may pick another year and m_state must not change before that
    // year is open.
    int year = m_state.workingYear;
    // The new configuration is only taken over once its year is open: a cancel or a failure
    // leaves the previous configuration in force.
    if (!yearExists(store, year)) {
        UserPrompt& prompt = m_state.ask();
        // With 2025 missing, Yes and "2024.1" create 2025 from that folder, while No and "2023"
        // open 2023 instead.
        const bool create = prompt.question(shelltext::yearMissingQuestion(year));
        // What is offered can be taken: any year folder as a source, a whole year to work in.
        const QStringList years =
            create ? yearsOffered(store) : workingYearDirectories(yearsOffered(store));
        const std::optional<int> picked = prompt.chooseItem(shelltext::kChooseYearCaption, years);
        // This also covers an empty list, for which no index is valid.
        if (!picked || *picked < 0 || *picked >= years.size()) {
            if (duringStartup)
                m_state.workingYear = 0;
            return false;
        }
        if (create)
            createYear(m_state.home, store, years.at(*picked), year, prompt);
        else
            year = years.at(*picked).toInt();
    }
    // Throws before the name and index below are taken over, so they go on describing the previous
    // configuration.
    openYearIn(store, year);
    m_state.configName = name;
    m_configurationIndex = index;
    // openYearIn() has already saved the year, but without the index, which was still the old one
    // at that time.
    writeSettings(true);
    return true;
}

void YearOperations::openYear(int year)
{
    if (m_state.baseDir.isEmpty())
        throw KdsError(QStringLiteral("Конфигурация не выбрана"));
    openYearIn(m_state.store(), year);
}

void YearOperations::openYearIn(const Store& store, int year)
{
    // Filled apart from the state, so a structure that fails to load leaves the current catalogues
    // and levels untouched.
    Catalogues catalogues;
    QList<ReportLevel> levels;
    try {
        // The handle lives only inside this block: Qt wants no copies of a connection left when it
        // is removed by name below.
        const QSqlDatabase main = store.openStructure(kCandidateMain, year);
        store.openFigures(kCandidateData, year);
        catalogues.rebuild(main);
        levels = loadReportLevels(main);
    } catch (const KdsError&) {
        // Either name may not be open yet, depending on the step that failed; closing an unknown
        // connection does nothing.
        database::close(kCandidateMain);
        database::close(kCandidateData);
        throw;
    }
    database::close(kCandidateMain);
    database::close(kCandidateData);

    try {
        // From here on the connections in use are replaced, so a failure has to be undone rather
        // than just reported.
        store.openStructure(database::kMain, year);
        store.openFigures(database::kData, year);
    } catch (const KdsError&) {
        // The year opened a moment ago: put back what was open so the program goes on.
        if (m_yearOpen) {
            try {
                // m_state has not been changed yet and still names the previous store, year and
                // level.
                const Store previous = m_state.store();
                previous.openStructure(database::kMain, m_state.workingYear);
                previous.openFigures(database::kData, m_state.workingYear,
                                     m_state.reportLevel.id);
            } catch (const KdsError&) {
                // Putting back failed too, so no year counts as open, and stepYear() and the
                // report level commands stop at their checks.
                m_yearOpen = false;
            }
        }
        // The inner handler has ended by now, so this passes on the first error, not one from
        // putting back.
        throw;
    }
    m_state.serverStore = store.isServer() ? store : Store();
    m_state.baseDir = store.baseDir();
    m_state.workingYear = year;
    // The figures were opened above without a level id, so the level chosen earlier must not stay
    // in the state.
    m_state.reportLevel = ReportLevel{};
    m_state.catalogues = std::move(catalogues);
    m_levels = std::move(levels);
    m_yearOpen = true;
    writeSettings(false);
}

bool YearOperations::stepYear(int delta)
{
    if (!m_yearOpen)
        throw KdsError(QStringLiteral("Отчетный год не открыт"));
    const int year = m_state.workingYear + delta;
    if (!yearExists(m_state.store(), year)) {
        if (!m_state.ask().question(shelltext::createYearQuestion(year)))
            return false;
        // The source is the working year in both directions: a step back from 2025 creates 2024
        // out of 2025.
        createYear(m_state.home, m_state.store(), m_state.workingYear, year, m_state.ask());
    }
    openYearIn(m_state.store(), year);
    return true;
}

void YearOperations::attachDatabase(const QString& name, const QString& location)
{
    if (name.trimmed().isEmpty())
        throw KdsError(QStringLiteral("Не задано название базы данных"));
    m_state.home.ensure();
    // The file may not exist yet, as start() runs the attach step in that case as well.
    SettingsFile s = SettingsFile::load(settingsPath());
    s.setConfiguration(name, location);
    s.save();
    m_configurations = s.configurationNames();
}

void YearOperations::writeSettings(bool withLast) const
{
    // Read anew before each write, so that the configurations and other settings in the file are
    // carried over.
    SettingsFile s = SettingsFile::load(settingsPath());
    s.setYear(m_state.workingYear);
    if (withLast)
        s.setLast(m_configurationIndex);
    s.save();
}

ReportLevel YearOperations::createReportLevel(const QString& name)
{
    if (!m_yearOpen)
        throw KdsError(QStringLiteral("Отчетный год не открыт"));
    try {
        // The qualifier is needed: inside the class the plain name finds this method, not the free
        // function.
        const ReportLevel level = kds::createReportLevel(m_state, name);
        m_levels << level;
        return level;
    } catch (const KdsError&) {
        // A level whose file could not be made still has its row: show what the table holds.
        m_levels = loadReportLevels(m_state.mainDb());
        throw;
    }
}

bool YearOperations::deleteCurrentReportLevel()
{
    if (!m_yearOpen)
        return false;
    try {
        const bool deleted = kds::deleteCurrentReportLevel(m_state);
        m_levels = loadReportLevels(m_state.mainDb());
        return deleted;
    } catch (const KdsError&) {
        // A failed deletion may have got part of the way, so the list is read from the table
        // instead of being kept.
        m_levels = loadReportLevels(m_state.mainDb());
        throw;
    }
}

void YearOperations::switchReportLevel(int index)
{
    if (!m_yearOpen || index < 0 || index >= m_levels.size())
        throw KdsError(QStringLiteral("Уровень отчета не выбран"));
    kds::switchReportLevel(m_state, m_levels.at(index));
}

// Compares ids, because the state holds its own copy of the level: with ids 4, 7, 9 and 7 chosen
// the result is 1. A level missing from the list gives -1.
int YearOperations::reportLevelIndex() const
{
    for (int i = 0; i < m_levels.size(); ++i)
        if (m_levels.at(i).id == m_state.reportLevel.id)
            return i;
    return -1;
}

QString YearOperations::windowCaption() const
{
    return shelltext::windowCaption(m_state.configName, m_state.workingYear);
}

QString YearOperations::applicationTitle() const
{
    return shelltext::applicationTitle(m_state.workingYear, m_state.configName,
                                       m_state.reportLevel.name);
}

} // namespace kds
