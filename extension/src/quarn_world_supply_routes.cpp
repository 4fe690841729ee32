// Supply-route methods: setting up and cancelling standing routes. Each hands its arguments
// unchanged to the world's supply-route rules, which refuse what they must.

#include "quarn_world.h"
#include "quarn_world_values.h"

namespace godot {

Dictionary QuarnWorld::set_supply_route(int32_t source, int32_t dest) {
    std::string error;
    const int32_t id = world.set_supply_route(source, dest, &error);
    if (id >= 0) error.clear();
    Dictionary d;
    d["id"] = id;
    d["error"] = utf8_text(error);
    return d;
}

bool QuarnWorld::cancel_supply_route(int32_t rid) { return world.cancel_supply_route(rid); }

}  // namespace godot
