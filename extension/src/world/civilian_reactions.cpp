// Civilian reactions to the fighting and the emergency services.

#include "world/world.h"

namespace quarn {

int32_t World::danger_distance(HexCoord hex) const {
    (void)hex;
    return 999;
}

void World::civilians_react() {}

bool World::is_observed(HexCoord hex, int32_t station) const {
    (void)hex;
    (void)station;
    return false;
}

void World::dispatch_emergency() {}

void World::update_civilian_visibility() {}

void World::update_emergency_vehicles() {}

int32_t World::place_civilian(int32_t kind, HexCoord hex) {
    (void)kind;
    (void)hex;
    return -1;
}

}  // namespace quarn
