// Holding, supply-route and sandbox methods. The holding and route methods hand their arguments
// unchanged to the world's rules, which refuse what they must; the sandbox work fills in the rest,
// which until then answers its refusal value.

#include "quarn_world.h"

namespace godot {

namespace {

String from_world_text(const std::string& text) { return String::utf8(text.data(), int64_t(text.size())); }

}  // namespace

int32_t QuarnWorld::holding_at(const Vector2i& hex) const { return world.holding_at(quarn::HexCoord{hex.x, hex.y}); }

bool QuarnWorld::set_training(int32_t hid, bool on) { return world.set_training(hid, on); }

String QuarnWorld::levy(int32_t hid, int32_t kind) { return from_world_text(world.levy(hid, kind)); }

Dictionary QuarnWorld::set_supply_route(int32_t source, int32_t dest) {
    std::string error;
    const int32_t id = world.set_supply_route(source, dest, &error);
    Dictionary d;
    d["id"] = id;
    d["error"] = from_world_text(id >= 0 ? std::string() : error);
    return d;
}

bool QuarnWorld::cancel_supply_route(int32_t rid) { return world.cancel_supply_route(rid); }

int32_t QuarnWorld::sandbox_place(int32_t /*side*/, int32_t /*kind*/, const Vector2i& /*hex*/) { return -1; }

bool QuarnWorld::sandbox_remove(int32_t /*id*/) { return false; }

bool QuarnWorld::set_start_time(int32_t /*day*/, int32_t /*hour*/) { return false; }

int32_t QuarnWorld::sandbox_place_civilian(int32_t /*kind*/, const Vector2i& /*hex*/) { return -1; }

bool QuarnWorld::sandbox_remove_civilian(int32_t /*id*/) { return false; }

}  // namespace godot
