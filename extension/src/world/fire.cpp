// Fire and suppression: target choice, aimed and indirect fire, hits, kills and losses, and the
// suppression that builds up under fire and fades without it.

#include "world/world.h"

namespace quarn {

void World::resolve_fire() {}

void World::update_suppression() {}

}  // namespace quarn
