// Line of sight and spotting: which units each side sees this minute, and the per-side sighting
// fields (visible_until, last_seen, last_known) that every "known enemy" rule reads back through
// the memory windows of world/spotting.h. The contact zones that decide who is worth testing are
// counted in world/zones.cpp.

#include "world/world.h"

namespace quarn {

void World::update_spotting(bool fifth_minute) { (void)fifth_minute; }

// Empty until the spotting rules land: no unit sees anything.
float World::spot_range(const Unit& unit) const {
    (void)unit;
    return 0.0f;
}

}  // namespace quarn
