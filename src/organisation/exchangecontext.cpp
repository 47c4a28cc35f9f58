/*
 * Gathers the open year of the program state for the exchange code; the catalogues go by
 * reference, so the state must outlive the context.
 */
#include "organisation/exchangecontext.h"

#include "shell/programstate.h"

namespace kds::exchange {

ExchangeContext ExchangeContext::fromState(const ProgramState& state)
{
    return ExchangeContext{state.catalogues,
                           state.mainDb(),
                           state.dataDb(),
                           state.workingYear,
                           state.baseDir,
                           state.reportLevel.name,
                           {}};
}

} // namespace kds::exchange
