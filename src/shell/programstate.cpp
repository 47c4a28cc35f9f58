/*
 * Gives windows and engines one shared state, from which they reach the databases, and lets a
 * nested call borrow the working mode and hand it back.
 */
#include "shell/programstate.h"

#include "common/kdserror.h"
#include "storage/database.h"
#include "storage/programhome.h"
#include "storage/schema.h"

namespace kds {

Store ProgramState::store() const
{
    // A valid server store wins over baseDir, which a server configuration also fills.
    return serverStore.isValid() ? serverStore : Store::folder(baseDir);
}

QSqlDatabase ProgramState::mainDb() const { return QSqlDatabase::database(database::kMain); }

QSqlDatabase ProgramState::dataDb() const { return QSqlDatabase::database(database::kData); }

QString ProgramState::printTemplateDir() const { return layout::formsDir(baseDir, workingYear); }

QString ProgramState::figuresTable() const
{
    // Lowercased first, so "RepData" is checked as "repdata".
    return schema::checkedFiguresTable(dataTable.toLower());
}

UserPrompt& ProgramState::ask() const
{
    if (!prompt)
        throw KdsError(QStringLiteral("Нет способа задать вопрос пользователю"));
    return *prompt;
}

ProgramState& programState()
{
    // Built on the first call and shared by every later one.
    static ProgramState state;
    return state;
}

WorkingModeGuard::WorkingModeGuard(ProgramState& state)
    : m_state(state), m_mode(state.mode), m_dataTable(state.dataTable), m_unit(state.currentUnit),
      m_selection(state.selection), m_network(state.networkFlag)
{}

WorkingModeGuard::~WorkingModeGuard()
{
    // Only these five fields go back; a year or report level changed meanwhile stays changed.
    m_state.mode = m_mode;
    m_state.dataTable = m_dataTable;
    m_state.currentUnit = m_unit;
    m_state.selection = m_selection;
    m_state.networkFlag = m_network;
}

} // namespace kds
