// Civilian traffic: the vehicles on the roads, their step costs, path searches and driving, the
// per-cell counts that slow units, the active towns and spawning, and the order of the civilian
// phase.

#include <iterator>

#include "world/world.h"

namespace quarn {

const char* civilian_type_name(int32_t kind) {
    static const char* const names[] = {"car", "bus", "tractor", "lorry", "police car", "fire engine", "ambulance"};
    return kind >= 0 && size_t(kind) < std::size(names) ? names[kind] : "?";
}

const char* civilian_state_name(int32_t state) {
    static const char* const names[] = {"driving",    "parked",     "pulled over", "on its way to a scene",
                                        "at a scene", "going home"};
    return state >= 0 && size_t(state) < std::size(names) ? names[state] : "?";
}

int32_t World::civilians_at(int32_t cell) const {
    const auto it = derived.civilians_on_cell.find(cell);
    return it == derived.civilians_on_cell.end() ? 0 : it->second;
}

void World::tick_civilians() {}

}  // namespace quarn
