// The unit snapshot. The snapshot work fills it in; until then it answers an empty array.

#include "quarn_world.h"

namespace godot {

PackedFloat32Array QuarnWorld::get_units_snapshot() const { return PackedFloat32Array(); }

}  // namespace godot
