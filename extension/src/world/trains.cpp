// Company trains and hourly upkeep: the stores that travel with the acting commander, resupply of
// halted company units near them, collection from company holdings and the holdings' hourly rules.

#include "world/world.h"

namespace quarn {

void World::hourly_upkeep() {}

}  // namespace quarn
