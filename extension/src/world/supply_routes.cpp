// Supply routes and their convoys.

#include "world/world.h"

namespace quarn {

// Stops the route a supply column works, with the reason shown on the route; empty until the
// supply-route rules are in.
void World::suspend_route(int32_t column, const std::string& reason) {
    (void)column;
    (void)reason;
}

}  // namespace quarn
