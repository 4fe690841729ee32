// Morale, falling back and stand-off: how losses and fire wear a unit down, when it breaks
// contact on its own, and how a unit keeps its distance from a known enemy.

#include "world/world.h"

namespace quarn {

void World::update_morale() {}

void World::keep_standoff() {}

}  // namespace quarn
