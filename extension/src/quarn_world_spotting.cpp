// Spotting methods: the hexes a unit sees.

#include "quarn_world.h"

#include <vector>

namespace godot {

PackedVector2Array QuarnWorld::get_visible_hexes(int32_t id) const {
    PackedVector2Array out;
    if (!own_unit(id)) return out;
    // The sight tests count in the running tick's tally, which a view may add to.
    std::vector<quarn::HexCoord> hexes;
    world.visible_hexes(id, hexes);
    out.resize(int64_t(hexes.size()));
    for (size_t i = 0; i < hexes.size(); ++i) {
        const quarn::Point2 c = quarn::hex_center(hexes[i]);
        out.set(int64_t(i), Vector2(float(c.x), float(c.y)));
    }
    return out;
}

}  // namespace godot
