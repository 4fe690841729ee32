#pragma once
// What a side knows of an enemy unit: its true hex while the side sees it, otherwise the hex where
// the side last saw it, for as long as the rule asking allows. Spotting (world/spotting.cpp),
// blocked moves and direct fire write the sightings; these windows are the one home of how long
// each rule remembers, as the sight test's heights are of how high a unit looks and is seen.

#include <cstdint>

#include "world/unit.h"

namespace quarn {

struct World;

// Eye and target heights of every unit's sight test (spotting, visible hexes, observers, direct
// fire), metres above ground.
inline constexpr float kEyeHeight = 3.0f;
inline constexpr float kTargetHeight = 2.5f;

// Whether the cell hides a unit that keeps still and quiet (woods and towns); false off the map.
// The hex view shows the same answer.
bool concealing_cell(const World& w, HexCoord hex);

// Minutes a last known hex counts for path planning and the nearest-known query.
inline constexpr int64_t kPlanningMemoryMin = 30;
// Minutes a last known hex counts for the stand-off query.
inline constexpr int64_t kStandoffMemoryMin = 10;
// Minutes a last known hex is shown as a ghost in the unit snapshot.
inline constexpr int64_t kGhostMemoryMin = 60;
// Minutes a sighting counts for the point a unit falls back from.
inline constexpr int64_t kFallBackMemoryMin = 60;

// Where the side knows the target at minute `now`, remembering a last sighting for `memory`
// minutes; false when it does not know it.
inline bool known_position(const Unit& target, size_t side, int64_t now, int64_t memory, HexCoord& position) {
    if (now < target.visible_until[side]) {
        position = target.hex;
        return true;
    }
    if (now - target.last_seen[side] <= memory) {
        position = target.last_known[side];
        return true;
    }
    return false;
}

}  // namespace quarn
