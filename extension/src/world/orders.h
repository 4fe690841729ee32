#pragma once
// Constants of the order rules shared beyond the orders themselves.

#include <cstdint>

namespace quarn {

// (column, row) added to the commander's hex by a unit's slot mod 12, whatever the row's parity.
inline constexpr int32_t regroup_offsets[12][2] = {
    {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2},
};

// Texts of the order enums as the views show them; a value outside its table reads "Unknown".
const char* order_kind_name(uint8_t kind);
const char* move_mode_name(uint8_t mode);
const char* roe_name(uint8_t roe);
const char* break_contact_name(uint8_t setting);

// A stand-off setting as stored: 254 (weapon range) and 1..20 hexes kept, above 20 cut to 20,
// anything else 0 (none).
uint8_t clamp_standoff(int32_t setting);

// A new route counts as an adjustment when it stays within this many metres of the old one.
inline constexpr double kAdjustmentReachM = 2000.0;

}  // namespace quarn
