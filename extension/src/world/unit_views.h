#pragma once
// What the views say about a unit: its activity in words, its command link and its centre.
// Shared by the unit snapshot, the unit panel and the order of battle.

#include <cstddef>
#include <cstdint>

#include "map/hex.h"
#include "world/world.h"

namespace quarn {

// A fixed English text of what the unit is doing, by its current order.
const char* unit_activity_text(const Unit& unit);

// The unit's link towards a superior: 0 no superior, 1 inside its command zone, 2 outside the zone
// but within radio range, 3 out of radio range; -1 for an HQ that is not a member of a team.
int32_t command_link(const World& world, int32_t unit, int32_t superior);

// Floats a unit in the packed unit snapshot.
inline constexpr size_t kSnapshotStride = 39;

// Writes the snapshot record of every unit the player may see, in id order, and answers how many
// were written; `out` holds room for kSnapshotStride floats for every unit of the table. Units of
// other sides are listed while side 0 sees them (or everything, with the sandbox and the
// reveal-hostiles flag both set), and as ghosts at their last known hex for 60 minutes after.
size_t write_units_snapshot(const World& world, bool reveal_hostiles, float* out);

// Centre of the unit's hex in map metres.
inline Point2 unit_centre(const Unit& unit) { return hex_center(unit.hex); }

}  // namespace quarn
