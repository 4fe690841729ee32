// Sandbox: placing and removing units and civilians by hand, the start time, and the force that
// sandbox hostiles join.

#include "world/world.h"

namespace quarn {

int32_t World::sandbox_hostiles_formation() const {
    for (size_t i = 0; i < formations.size(); ++i) {
        if (formations[i].side == Side::Hostile && formations[i].name == "Sandbox Hostiles") return int32_t(i);
    }
    return -1;
}

}  // namespace quarn
