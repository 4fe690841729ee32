// Groups: the player's teams under a leader, their shapes and places, formation keeping each
// minute, and what leaving a team means for a member.

#include "world/world.h"

namespace quarn {

// A member that follows the leader of an active group, or nullptr.
const Group* World::followed_group(const Unit& unit) const {
    const Group* g = find_group(unit.group);
    return g != nullptr && g->active && g->leader != unit.id ? g : nullptr;
}

void World::update_groups() {}

// Called by the orders once an order takes a member out of its team's formation keeping.
void World::detach_from_group(Unit& unit) { (void)unit; }

// Dissolving a team belongs with the team rules; until they are in, nothing is dissolved.
bool World::disband_group(int32_t group) {
    (void)group;
    return false;
}

bool World::set_group_shape(int32_t group, int32_t shape, int32_t spacing) {
    (void)group;
    (void)shape;
    (void)spacing;
    return false;
}

}  // namespace quarn
