// Order of battle, objectives and statistics. The views work fills them in; until then each
// answers an empty value.

#include "quarn_world.h"

namespace godot {

Dictionary QuarnWorld::get_objectives() const { return Dictionary(); }

Array QuarnWorld::get_oob() const { return Array(); }

Dictionary QuarnWorld::get_stats() const { return Dictionary(); }

}  // namespace godot
