#include "table/tablechecksums.h"

#include "common/kdserror.h"
#include "table/figurearray.h"

namespace kds {

// Provisional until the engine's figure checksum is merged.
std::uint32_t columnChecksum(const FigureArray&, int) {
    throw KdsError(QStringLiteral("Контрольная сумма недоступна"));
}

std::uint32_t rowChecksum(const FigureArray&, int) {
    throw KdsError(QStringLiteral("Контрольная сумма недоступна"));
}

std::uint32_t storedTableChecksum(const ProgramState&, int) {
    throw KdsError(QStringLiteral("Контрольная сумма недоступна"));
}

} // namespace kds
