// Civilian methods: the snapshot of the visible traffic, one vehicle's info, and placing and
// removing vehicles in the sandbox. Until the civilian rules are in, each answers its refusal value.

#include "quarn_world.h"

namespace godot {

PackedFloat32Array QuarnWorld::get_civilians_snapshot() const { return PackedFloat32Array(); }

Dictionary QuarnWorld::get_civilian_info(int32_t /*id*/) const { return Dictionary(); }

int32_t QuarnWorld::sandbox_place_civilian(int32_t /*kind*/, const Vector2i& /*hex*/) { return -1; }

bool QuarnWorld::sandbox_remove_civilian(int32_t /*id*/) { return false; }

}  // namespace godot
