#include "storage/figuresum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kds {

void FigureSum::add(double figure)
{
    const double t = m_sum + figure;
    m_any = true;
    // Beyond what a double holds the total is that infinity, which the readers' bound refuses.
    if (!std::isfinite(t)) {
        m_sum = t;
        return;
    }
    // Neumaier: whichever of the two is smaller lost its low digits in t.
    if (std::fabs(m_sum) >= std::fabs(figure))
        m_compensation += (m_sum - t) + figure;
    else
        m_compensation += (figure - t) + m_sum;
    m_sum = t;
    m_largest = std::max(m_largest, std::fabs(figure));
}

std::optional<double> FigureSum::total() const
{
    if (!m_any)
        return std::nullopt;
    if (!std::isfinite(m_sum))
        return m_sum;
    const double total = m_sum + m_compensation;
    // Whole totals are exact up to 2^53 and keep every digit.
    if (std::floor(total) == total)
        return total;
    // Decimals below the 15th digit of the largest figure are the drift of adding doubles: a
    // server adding decimals has none (0.1 + 0.2 + 0.3 - 0.6 is 0 there, not 5.55e-17).
    const int decimals =
        std::min(300, 15 - static_cast<int>(std::floor(std::log10(m_largest))) - 1);
    if (decimals <= 0)
        return total;
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, total);
    return std::strtod(text, nullptr);
}

} // namespace kds
