// Civilian snapshot, teams, visible hexes and saves. The save, team and civilian work fills these
// in; until then each answers its refusal value.

#include "quarn_world.h"

namespace godot {

PackedByteArray QuarnWorld::save_state() const { return PackedByteArray(); }

String QuarnWorld::load_state(const PackedByteArray& /*bytes*/) {
    if (!map_loaded) return String("no map loaded");
    return String("save is truncated or corrupt");
}

Array QuarnWorld::get_groups() const { return Array(); }

PackedVector2Array QuarnWorld::get_visible_hexes(int32_t /*id*/) const { return PackedVector2Array(); }

PackedFloat32Array QuarnWorld::get_civilians_snapshot() const {
    PackedFloat32Array out;
    const int64_t stride = int64_t(quarn::kCivilianSnapshotStride);
    out.resize(int64_t(world.civilians.size()) * stride);
    const size_t count = world.write_civilians_snapshot(reveal_hostiles, out.ptrw());
    out.resize(int64_t(count) * stride);
    return out;
}

}  // namespace godot
