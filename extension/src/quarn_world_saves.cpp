// Civilian snapshot, teams, visible hexes and saves. The save, team and civilian work fills these
// in; until then each answers its refusal value.

#include "quarn_world.h"

namespace godot {

PackedByteArray QuarnWorld::save_state() const { return PackedByteArray(); }

String QuarnWorld::load_state(const PackedByteArray& /*bytes*/) {
    if (!map_loaded) return String("no map loaded");
    return String("save is truncated or corrupt");
}

Array QuarnWorld::get_groups() const {
    Array out;
    for (size_t i = 0; i < world.groups.size(); ++i) {
        const quarn::Group& g = world.groups[i];
        if (!g.active || g.side != 0) continue;
        PackedInt32Array units;
        units.push_back(g.leader);
        for (int32_t id : g.members) units.push_back(id);
        Dictionary d;
        d["id"] = int64_t(i);
        d["name"] = String::utf8(g.name.data(), int64_t(g.name.size()));
        d["color"] = int64_t(g.color);
        d["leader"] = g.leader;
        d["units"] = units;
        d["shape"] = int64_t(g.shape);
        d["shape_name"] = String(quarn::group_shape_name(uint8_t(g.shape)));
        d["spacing"] = g.spacing;
        d["zone_hexes"] = world.command_zone(g.leader);
        out.push_back(d);
    }
    return out;
}

PackedVector2Array QuarnWorld::get_visible_hexes(int32_t /*id*/) const { return PackedVector2Array(); }

PackedFloat32Array QuarnWorld::get_civilians_snapshot() const { return PackedFloat32Array(); }

}  // namespace godot
