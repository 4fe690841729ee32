// Unit info. The unit-panel work fills it in; until then it answers an empty dictionary.

#include "quarn_world.h"

namespace godot {

Dictionary QuarnWorld::get_unit_info(int32_t /*id*/) const { return Dictionary(); }

}  // namespace godot
