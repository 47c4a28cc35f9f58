// Not listed in the CMakeLists.txt, but a window by its name.
#include "ledger/ledgerwindow.h"

void LedgerWindow::reload()
{
    const QVariant n = sql::scalar(m_state.mainDb(), m_statement); // flagged
    m_list->addItems(ledgerNames(m_state.mainDb()));
}
