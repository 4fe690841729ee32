// Spotting methods: the hexes a unit sees. Until the line-of-sight rules are in, it answers its
// refusal value.

#include "quarn_world.h"

namespace godot {

PackedVector2Array QuarnWorld::get_visible_hexes(int32_t /*id*/) const { return PackedVector2Array(); }

}  // namespace godot
