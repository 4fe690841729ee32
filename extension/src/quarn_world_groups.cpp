// Group methods: the player's teams, their shapes and their orders. Until the team rules are in,
// each makes the binding's own checks and answers its refusal value.

#include "quarn_world.h"

namespace godot {

int32_t QuarnWorld::create_group(const PackedInt32Array& /*ids*/, int32_t /*leader*/) { return -1; }

bool QuarnWorld::disband_group(int32_t /*gid*/) { return false; }

bool QuarnWorld::set_group_shape(int32_t /*gid*/, int32_t /*shape*/, int32_t /*spacing*/) { return false; }

int32_t QuarnWorld::order_group_move(int32_t /*gid*/, const Vector2i& /*hex*/, int32_t /*mode*/) { return -1; }

int32_t QuarnWorld::order_group_hold(int32_t /*gid*/) { return -1; }

int32_t QuarnWorld::order_group_route(int32_t gid, const Array& /*route*/) {
    if (!own_group(gid)) return -1;
    return -1;
}

Array QuarnWorld::get_groups() const { return Array(); }

}  // namespace godot
