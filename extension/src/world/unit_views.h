#pragma once
// What the views say about a unit: its activity in words, its command link and its centre.
// Shared by the unit snapshot, the unit panel and the order of battle.

#include <cstdint>

#include "map/hex.h"
#include "world/world.h"

namespace quarn {

// A fixed English text of what the unit is doing, by its current order.
const char* unit_activity_text(const Unit& unit);

// The unit's link towards a superior: 0 no superior, 1 inside its command zone, 2 outside the zone
// but within radio range, 3 out of radio range; -1 for an HQ that is not a member of a team.
int32_t command_link(const World& world, int32_t unit, int32_t superior);

// Centre of the unit's hex in map metres.
inline Point2 unit_centre(const Unit& unit) { return hex_center(unit.hex); }

}  // namespace quarn
