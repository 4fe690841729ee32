// Outcome: every fifth minute outside the sandbox, whether the company has won or lost, and the
// breaking of the enemy's main forces.

#include "world/world.h"

namespace quarn {

void World::check_outcome() {}

}  // namespace quarn
