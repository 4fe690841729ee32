#include "world/world.h"

namespace quarn {

void World::rebuild_civilian_counts() {
    civilians_on_cell.clear();
    for (const Civilian& c : civilians) {
        const bool moving = c.state == CivilianState::Driving || c.state == CivilianState::ToScene ||
                            c.state == CivilianState::GoingHome;
        if (!c.alive || !moving || c.path_pos < 0 || size_t(c.path_pos) >= c.path.size()) continue;
        if (!map.in_bounds(c.hex)) continue;
        ++civilians_on_cell[map.cell_index(c.hex)];
    }
}

}  // namespace quarn
