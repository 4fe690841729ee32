// Holding and supply-route views. The views work fills them in; until then each answers an empty value.

#include "quarn_world.h"

namespace godot {

Array QuarnWorld::get_holdings() const { return Array(); }

Dictionary QuarnWorld::get_holding(int32_t /*hid*/) const { return Dictionary(); }

Array QuarnWorld::get_supply_routes() const { return Array(); }

}  // namespace godot
