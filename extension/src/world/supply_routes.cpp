// Supply routes and convoys: standing routes between holdings and to the trains, and the convoy
// phase that drives each column through its legs (to the source, loading, to the destination,
// unloading, back to the trains).

#include <iterator>

#include "world/world.h"

namespace quarn {

const char* convoy_state_name(uint8_t state) {
    static const char* const names[] = {"With the trains",    "To the source", "Loading",
                                        "To the destination", "Unloading",     "Returning to the trains"};
    return state < std::size(names) ? names[state] : names[0];
}

void World::update_convoys() {}

}  // namespace quarn
