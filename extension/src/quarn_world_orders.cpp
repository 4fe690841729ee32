// Order, route, group and marking methods. The orders, groups and markings work fills these in;
// until then each makes the binding's own checks and answers its refusal value.

#include "quarn_world.h"

namespace godot {

Array QuarnWorld::get_markings() const { return Array(); }

int32_t QuarnWorld::add_marking(int32_t /*kind*/, const String& /*name*/, const PackedVector2Array& /*points*/) {
    return -1;
}

bool QuarnWorld::rename_marking(int32_t /*index*/, const String& /*name*/) { return false; }

bool QuarnWorld::remove_marking(int32_t /*index*/) { return false; }

void QuarnWorld::clear_markings() {}

int32_t QuarnWorld::order_move(int32_t id, const Vector2i& /*hex*/, int32_t /*mode*/) {
    if (!own_unit(id)) return -1;
    return -1;
}

int32_t QuarnWorld::order_route(int32_t id, const Array& /*route*/) {
    if (!own_unit(id)) return -1;
    return -1;
}

Dictionary QuarnWorld::route_delay(int32_t /*id*/, const Array& /*route*/) const {
    Dictionary d;
    d["delay"] = -1;
    d["adjust"] = false;
    return d;
}

int32_t QuarnWorld::order_group_route(int32_t gid, const Array& /*route*/) {
    if (!own_group(gid)) return -1;
    return -1;
}

int32_t QuarnWorld::order_fall_back(int32_t /*id*/) { return -1; }

int32_t QuarnWorld::order_regroup(int32_t /*id*/, bool /*rest*/) { return -1; }

int32_t QuarnWorld::order_dismount(int32_t /*id*/) { return -1; }

int32_t QuarnWorld::order_mount(int32_t /*id*/) { return -1; }

int32_t QuarnWorld::set_stance(int32_t /*id*/, int32_t /*roe*/, int32_t /*break_contact*/) { return -1; }

int32_t QuarnWorld::order_hold(int32_t /*id*/) { return -1; }

int32_t QuarnWorld::estimate_command_delay(int32_t /*id*/) const { return -1; }

int32_t QuarnWorld::create_group(const PackedInt32Array& /*ids*/, int32_t /*leader*/) { return -1; }

bool QuarnWorld::disband_group(int32_t /*gid*/) { return false; }

bool QuarnWorld::set_group_shape(int32_t /*gid*/, int32_t /*shape*/, int32_t /*spacing*/) { return false; }

int32_t QuarnWorld::order_group_move(int32_t /*gid*/, const Vector2i& /*hex*/, int32_t /*mode*/) { return -1; }

int32_t QuarnWorld::order_group_hold(int32_t /*gid*/) { return -1; }

int32_t QuarnWorld::set_standoff(int32_t /*id*/, int32_t /*standoff*/) { return -1; }

int32_t QuarnWorld::order_rejoin(int32_t /*id*/) { return -1; }

bool QuarnWorld::is_orderable(int32_t /*id*/) const { return false; }

}  // namespace godot
