// Tick phases whose rules are not in yet: each runs as an empty step so the tick keeps its order.
// Whoever builds a phase removes its paragraph here and defines it in the topic's own file.

#include "world/world.h"

namespace quarn {

void World::update_groups() {}

void World::update_mounting() {}

void World::update_convoys() {}

void World::tick_civilians() {}

void World::update_spotting(bool fifth_minute) { (void)fifth_minute; }

void World::resolve_fire() {}

void World::update_suppression() {}

void World::update_morale() {}

void World::keep_standoff() {}

void World::hourly_upkeep() {}

// Calls the orders make into the team and mounting rules; the orders are accepted, delayed and
// applied already, and these carry out their effect once those rules are in.
void World::detach_from_group(int32_t unit) { (void)unit; }

bool World::set_group_shape(int32_t group, int32_t shape, int32_t spacing) {
    (void)group;
    (void)shape;
    (void)spacing;
    return false;
}

void World::execute_dismount(int32_t carrier) { (void)carrier; }

void World::execute_mount(int32_t unit) { (void)unit; }

}  // namespace quarn
