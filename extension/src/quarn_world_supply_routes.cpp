// Supply-route methods: setting up and cancelling standing routes. Until the supply-route rules
// are in, each answers its refusal value.

#include "quarn_world.h"

namespace godot {

Dictionary QuarnWorld::set_supply_route(int32_t /*source*/, int32_t /*dest*/) {
    Dictionary d;
    d["id"] = -1;
    d["error"] = String("no such holding");
    return d;
}

bool QuarnWorld::cancel_supply_route(int32_t /*rid*/) { return false; }

}  // namespace godot
