// Hostile AI: the decisions of the enemy's forces and the armed bands, given through the same
// order operations as the player's, so they wait out the same command delays.

#include "world/world.h"

namespace quarn {

void World::run_hostile_ai() {}

}  // namespace quarn
