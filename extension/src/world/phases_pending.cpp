// Tick phases whose rules are not in yet: each runs as an empty step so the tick keeps its order.
// Whoever builds a phase removes its paragraph here and defines it in the topic's own file.

#include "world/world.h"

namespace quarn {

void World::update_convoys() {}

void World::tick_civilians() {}

void World::update_spotting(bool fifth_minute) { (void)fifth_minute; }

void World::resolve_fire() {}

void World::update_suppression() {}

void World::update_morale() {}

void World::keep_standoff() {}

void World::run_hostile_ai() {}

void World::hourly_upkeep() {}

void World::check_outcome() {}

}  // namespace quarn
