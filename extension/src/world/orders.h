#pragma once
// Constants of the order rules shared beyond the orders themselves.

#include <cstdint>

namespace quarn {

// (column, row) added to the commander's hex by a unit's slot mod 12, whatever the row's parity.
inline constexpr int32_t regroup_offsets[12][2] = {
    {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2},
};

// A new route counts as an adjustment when it stays within this many metres of the old one.
inline constexpr double kAdjustmentReachM = 2000.0;

}  // namespace quarn
