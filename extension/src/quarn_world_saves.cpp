// Civilian snapshot, teams, visible hexes and saves. The save, team and civilian work fills these
// in; until then each answers its refusal value.

#include "quarn_world.h"

#include <vector>

namespace godot {

PackedByteArray QuarnWorld::save_state() const { return PackedByteArray(); }

String QuarnWorld::load_state(const PackedByteArray& /*bytes*/) {
    if (!map_loaded) return String("no map loaded");
    return String("save is truncated or corrupt");
}

Array QuarnWorld::get_groups() const { return Array(); }

PackedVector2Array QuarnWorld::get_visible_hexes(int32_t id) const {
    PackedVector2Array out;
    if (!own_unit(id)) return out;
    // The sight tests count in the running tick's tally, which a view may add to.
    std::vector<quarn::HexCoord> hexes;
    const_cast<quarn::World&>(world).visible_hexes(id, hexes);
    out.resize(int64_t(hexes.size()));
    for (size_t i = 0; i < hexes.size(); ++i) {
        const quarn::Point2 c = quarn::hex_center(hexes[i]);
        out.set(int64_t(i), Vector2(float(c.x), float(c.y)));
    }
    return out;
}

PackedFloat32Array QuarnWorld::get_civilians_snapshot() const { return PackedFloat32Array(); }

}  // namespace godot
