// Order and route methods: each converts its arguments, checks the unit id once and hands the
// call to the world's order rules.

#include "quarn_world.h"

#include <algorithm>
#include <vector>

namespace godot {

// Each array element becomes one Waypoint. A missing key takes a default: hex (-1, -1), mode 0,
// halt 0, shape -1. halt is clamped to 0..kMaxWaypointHalt and shape to -1..kGroupShapes-1, so a
// halt of -5 becomes 0. The hex is not checked here; the world's route rules receive it as given.
std::vector<quarn::Waypoint> QuarnWorld::parse_route(const Array& route) {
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
        w.mode = clamp_mode(mode);
        w.halt = int16_t(std::clamp<int64_t>(halt, 0, quarn::kMaxWaypointHalt));
        w.shape = int8_t(std::clamp<int64_t>(shape, -1, quarn::kGroupShapes - 1));
        out.push_back(w);
    }
    return out;
}

// An out-of-range mode becomes the nearest valid one: -3 gives mode 0, and anything at or above
// kMoveModes gives the last mode.
quarn::MoveMode QuarnWorld::clamp_mode(int64_t mode) {
    return quarn::MoveMode(std::clamp<int64_t>(mode, 0, quarn::kMoveModes - 1));
}

int32_t QuarnWorld::order_move(int32_t id, const Vector2i& hex, int32_t mode) {
    // -1 when own_unit refuses the id; the world is never called in that case.
    if (!own_unit(id)) return -1;
    return world.order_move(id, quarn::HexCoord{hex.x, hex.y}, clamp_mode(mode));
}

int32_t QuarnWorld::order_route(int32_t id, const Array& route) {
    if (!own_unit(id)) return -1;
    // The adjust flag the world reports is dropped here. route_delay below hands it back to the
    // script.
    bool adjust = false;
    return world.order_player_route(id, parse_route(route), adjust);
}

Dictionary QuarnWorld::route_delay(int32_t id, const Array& route) const {
    // When own_unit refuses the id, delay stays -1 and adjust stays false.
    int32_t delay = -1;
    bool adjust = false;
    if (own_unit(id)) delay = world.route_delay(id, parse_route(route), adjust);
    Dictionary d;
    d["delay"] = delay;
    d["adjust"] = adjust;
    return d;
}

int32_t QuarnWorld::order_fall_back(int32_t id) { return own_unit(id) ? world.order_fall_back(id) : -1; }

int32_t QuarnWorld::order_regroup(int32_t id, bool rest) { return own_unit(id) ? world.order_regroup(id, rest) : -1; }

int32_t QuarnWorld::order_dismount(int32_t id) { return own_unit(id) ? world.order_dismount(id) : -1; }

int32_t QuarnWorld::order_mount(int32_t id) { return own_unit(id) ? world.order_mount(id) : -1; }

int32_t QuarnWorld::set_stance(int32_t id, int32_t roe, int32_t break_contact) {
    return own_unit(id) ? world.set_stance(id, roe, break_contact) : -1;
}

int32_t QuarnWorld::order_hold(int32_t id) { return own_unit(id) ? world.order_hold(id) : -1; }

// This checks only unit_valid, not own_unit, so it gives an estimate for any valid id.
int32_t QuarnWorld::estimate_command_delay(int32_t id) const { return unit_valid(id) ? world.command_delay(id) : -1; }

int32_t QuarnWorld::set_standoff(int32_t id, int32_t standoff) {
    return own_unit(id) ? world.set_standoff(id, standoff) : -1;
}

int32_t QuarnWorld::order_rejoin(int32_t id) { return own_unit(id) ? world.order_rejoin(id) : -1; }

bool QuarnWorld::is_orderable(int32_t id) const {
    // && stops at an invalid id, so world.units is never indexed with it.
    return unit_valid(id) && world.usable_for_orders(world.units[size_t(id)]);
}

}  // namespace godot
