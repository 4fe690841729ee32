// The unit snapshot: every unit the player may see, 39 floats each, for the map view to draw in
// one call a frame. Written in place into one array sized for the whole table and cut to the
// listed count at the end, so a frame allocates nothing per unit.

#include "quarn_world.h"

#include "world/unit_views.h"

namespace godot {

PackedFloat32Array QuarnWorld::get_units_snapshot() const {
    PackedFloat32Array out;
    const int64_t stride = int64_t(quarn::kSnapshotStride);
    if (world.units.empty()) return out;  // an empty array has no element to write at
    out.resize(int64_t(world.units.size()) * stride);
    const size_t count = quarn::write_units_snapshot(world, reveal_hostiles, out.ptrw());
    out.resize(int64_t(count) * stride);
    return out;
}

}  // namespace godot
