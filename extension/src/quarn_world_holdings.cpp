// Holding, supply-route and sandbox methods. The holdings, supply-route and sandbox work fills
// these in; until then each answers its refusal value.

#include "quarn_world.h"

namespace godot {

int32_t QuarnWorld::holding_at(const Vector2i& /*hex*/) const { return -1; }

bool QuarnWorld::set_training(int32_t /*hid*/, bool /*on*/) { return false; }

String QuarnWorld::levy(int32_t /*hid*/, int32_t /*kind*/) { return String("no such holding"); }

Dictionary QuarnWorld::set_supply_route(int32_t /*source*/, int32_t /*dest*/) {
    Dictionary d;
    d["id"] = -1;
    d["error"] = String("no such holding");
    return d;
}

bool QuarnWorld::cancel_supply_route(int32_t /*rid*/) { return false; }

int32_t QuarnWorld::sandbox_place(int32_t /*side*/, int32_t /*kind*/, const Vector2i& /*hex*/) { return -1; }

bool QuarnWorld::sandbox_remove(int32_t /*id*/) { return false; }

bool QuarnWorld::set_start_time(int32_t /*day*/, int32_t /*hour*/) { return false; }

int32_t QuarnWorld::sandbox_place_civilian(int32_t kind, const Vector2i& hex) {
    return world.place_civilian(kind, quarn::HexCoord{hex.x, hex.y});
}

bool QuarnWorld::sandbox_remove_civilian(int32_t id) { return world.remove_civilian(id); }

}  // namespace godot
