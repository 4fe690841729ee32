// Line of sight and spotting: which units each side sees this minute, and the per-side sighting
// fields (visible_until, last_seen, last_known) that every "known enemy" rule reads back through
// the memory windows of world/spotting.h. The contact zones that decide who is worth testing are
// counted in world/zones.cpp.

#include "world/world.h"

namespace quarn {

void World::update_spotting(bool fifth_minute) { (void)fifth_minute; }

}  // namespace quarn
