#pragma once

#include <optional>

namespace kds {

// The total of figures as the decimals they were typed as. Adding doubles one by one drifts in
// the last digit (62.48 + 62.48 gives 124.96000000000001), and a server adds them as decimals:
// compensated addition and a fractional total cut at the 15th digit of the largest figure give
// a file, the program and a server the same figure, whatever order the figures come in.
// Zero-filled memory is an empty sum (SQLite hands an aggregate its state that way).
class FigureSum {
public:
    void add(double figure);
    // Nothing added: nullopt, as SQL's sum() of no rows is NULL.
    std::optional<double> total() const;

private:
    double m_sum = 0;
    double m_compensation = 0;
    double m_largest = 0; // the largest figure's size: its 15th digit is the total's last one
    bool m_any = false;
};

} // namespace kds
