// Sandbox methods: placing and removing units by hand and choosing the start time. The world's
// operations check every argument.

#include "quarn_world.h"

namespace godot {

int32_t QuarnWorld::sandbox_place(int32_t side, int32_t kind, const Vector2i& hex) {
    return world.sandbox_place(side, kind, quarn::HexCoord{hex.x, hex.y});
}

bool QuarnWorld::sandbox_remove(int32_t id) { return world.sandbox_remove(id); }

bool QuarnWorld::set_start_time(int32_t day, int32_t hour) { return world.set_start_time(day, hour); }

}  // namespace godot
