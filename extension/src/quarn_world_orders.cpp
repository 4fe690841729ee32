// Order, route, group and marking methods. Unit and team orders hand each call to the world's
// order and team rules; the marking methods make the binding's own checks and answer their
// refusal value until the marking rules are in.

#include "quarn_world.h"

#include <algorithm>
#include <vector>

namespace godot {

namespace {

// A route as scripts pass it: one dictionary a waypoint. Values are clamped into their ranges;
// the count and the hexes are the world's to check.
std::vector<quarn::Waypoint> parse_route(const Array& route) {
    std::vector<quarn::Waypoint> out;
    out.reserve(size_t(route.size()));
    for (int64_t i = 0; i < route.size(); ++i) {
        const Dictionary d = route[i];  // anything but a dictionary reads as an empty one
        const Vector2i hex = d.get("hex", Vector2i(-1, -1));
        const int64_t mode = d.get("mode", 0);
        const int64_t halt = d.get("halt", 0);
        const int64_t shape = d.get("shape", -1);
        quarn::Waypoint w;
        w.hex = quarn::HexCoord{hex.x, hex.y};
        w.mode = quarn::MoveMode(std::clamp<int64_t>(mode, 0, 3));
        w.halt = int16_t(std::clamp<int64_t>(halt, 0, 60));
        w.shape = int8_t(std::clamp<int64_t>(shape, -1, 3));
        out.push_back(w);
    }
    return out;
}

quarn::MoveMode clamp_mode(int32_t mode) { return quarn::MoveMode(std::clamp(mode, 0, 3)); }

}  // namespace

Array QuarnWorld::get_markings() const { return Array(); }

int32_t QuarnWorld::add_marking(int32_t /*kind*/, const String& /*name*/, const PackedVector2Array& /*points*/) {
    return -1;
}

bool QuarnWorld::rename_marking(int32_t /*index*/, const String& /*name*/) { return false; }

bool QuarnWorld::remove_marking(int32_t /*index*/) { return false; }

void QuarnWorld::clear_markings() {}

int32_t QuarnWorld::order_move(int32_t id, const Vector2i& hex, int32_t mode) {
    if (!own_unit(id)) return -1;
    return world.order_move(id, quarn::HexCoord{hex.x, hex.y}, clamp_mode(mode));
}

int32_t QuarnWorld::order_route(int32_t id, const Array& route) {
    if (!own_unit(id)) return -1;
    const std::vector<quarn::Waypoint> waypoints = parse_route(route);
    bool adjust = false;
    // Only an accepted route takes the unit out of its team's formation keeping.
    if (world.route_delay(id, waypoints, adjust) < 0) return -1;
    world.detach_from_group(id);
    return world.order_route(id, waypoints, adjust);
}

Dictionary QuarnWorld::route_delay(int32_t id, const Array& route) const {
    int32_t delay = -1;
    bool adjust = false;
    if (own_unit(id)) delay = world.route_delay(id, parse_route(route), adjust);
    Dictionary d;
    d["delay"] = delay;
    d["adjust"] = adjust;
    return d;
}

int32_t QuarnWorld::order_group_route(int32_t gid, const Array& route) {
    if (!own_group(gid)) return -1;
    bool adjust = false;
    return world.order_group_route(gid, parse_route(route), adjust);
}

int32_t QuarnWorld::order_fall_back(int32_t id) { return own_unit(id) ? world.order_fall_back(id) : -1; }

int32_t QuarnWorld::order_regroup(int32_t id, bool rest) { return own_unit(id) ? world.order_regroup(id, rest) : -1; }

int32_t QuarnWorld::order_dismount(int32_t id) { return own_unit(id) ? world.order_dismount(id) : -1; }

int32_t QuarnWorld::order_mount(int32_t id) { return own_unit(id) ? world.order_mount(id) : -1; }

int32_t QuarnWorld::set_stance(int32_t id, int32_t roe, int32_t break_contact) {
    return own_unit(id) ? world.set_stance(id, roe, break_contact) : -1;
}

int32_t QuarnWorld::order_hold(int32_t id) { return own_unit(id) ? world.order_hold(id) : -1; }

int32_t QuarnWorld::estimate_command_delay(int32_t id) const { return unit_valid(id) ? world.command_delay(id) : -1; }

int32_t QuarnWorld::create_group(const PackedInt32Array& ids, int32_t leader) {
    std::vector<int32_t> units;
    units.reserve(size_t(ids.size()));
    for (int64_t i = 0; i < ids.size(); ++i) {
        if (!own_unit(ids[i])) return -1;
        units.push_back(ids[i]);
    }
    return world.create_group(units, leader);
}

// Every team method refuses a team that is not the player's, so a crafted save cannot hand the
// player another side's units.
bool QuarnWorld::disband_group(int32_t gid) { return own_group(gid) && world.disband_group(gid); }

bool QuarnWorld::set_group_shape(int32_t gid, int32_t shape, int32_t spacing) {
    return own_group(gid) && world.set_group_shape(gid, shape, spacing);
}

int32_t QuarnWorld::order_group_move(int32_t gid, const Vector2i& hex, int32_t mode) {
    if (!own_group(gid)) return -1;
    return world.order_group_move(gid, quarn::HexCoord{hex.x, hex.y}, clamp_mode(mode));
}

int32_t QuarnWorld::order_group_hold(int32_t gid) { return own_group(gid) ? world.order_group_hold(gid) : -1; }

int32_t QuarnWorld::set_standoff(int32_t id, int32_t standoff) {
    return own_unit(id) ? world.set_standoff(id, standoff) : -1;
}

int32_t QuarnWorld::order_rejoin(int32_t id) { return own_unit(id) ? world.order_rejoin(id) : -1; }

bool QuarnWorld::is_orderable(int32_t id) const {
    return unit_valid(id) && world.units[size_t(id)].alive && world.can_take_orders(id);
}

}  // namespace godot
