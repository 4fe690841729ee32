// Sandbox methods: placing and removing units by hand and choosing the start time. Until the
// sandbox rules are in, each answers its refusal value.

#include "quarn_world.h"

namespace godot {

int32_t QuarnWorld::sandbox_place(int32_t /*side*/, int32_t /*kind*/, const Vector2i& /*hex*/) { return -1; }

bool QuarnWorld::sandbox_remove(int32_t /*id*/) { return false; }

bool QuarnWorld::set_start_time(int32_t /*day*/, int32_t /*hour*/) { return false; }

}  // namespace godot
