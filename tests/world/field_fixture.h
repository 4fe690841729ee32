#pragma once
// The shared test world (support/test_world.h) with the helpers of the order and movement tests.

#include <string>
#include <vector>

#include "support/test_world.h"
#include "world/world.h"

namespace quarn::test {

struct Field {
    World w;

    explicit Field(int32_t chunks_x = 1, int32_t chunks_y = 1) { make_test_world(w, chunks_x, chunks_y); }

    // A unit standing exactly on the hex (when it is free land); buckets rebuilt.
    int32_t add(Side side, UnitType type, HexCoord hex, std::string name = "Unit", std::string equipment = "") {
        const int32_t id = add_test_unit(w, side, type, hex, std::move(name), std::move(equipment));
        w.rebuild_buckets();
        return id;
    }

    Unit& unit(int32_t id) { return w.units[size_t(id)]; }
    MapCell& cell(HexCoord h) { return w.map.cell(h); }
    int32_t index(HexCoord h) const { return w.map.cell_index(h); }

    void water(HexCoord h) { w.map.cell(h).terrain = 0; }
    // Call after changing terrain, before any search.
    void relabel() { w.label_regions(); }

    // Joins consecutive hexes by road.
    void road(const std::vector<HexCoord>& hexes) {
        for (size_t i = 1; i < hexes.size(); ++i) w.map.link(hexes[i - 1], hexes[i], kLinkRoad);
    }

    // Gives the unit a path along the hexes (the first step first) as if it were moving under `kind`.
    void set_path(int32_t id, const std::vector<HexCoord>& hexes, OrderKind kind = OrderKind::Move) {
        Unit& u = unit(id);
        u.path.clear();
        for (HexCoord h : hexes) u.path.push_back(index(h));
        u.path_index = 0;
        u.order = kind;
        u.destination = hexes.back();
        u.step_cost = w.unit_step_cost(u, index(u.hex), u.path[0], false);
    }

    // The side sees the unit now.
    void seen(int32_t id, int side, int64_t ago = 0) {
        Unit& u = unit(id);
        u.last_seen[size_t(side)] = w.minute - ago;
        u.last_known[size_t(side)] = u.hex;
        if (ago == 0) u.visible_until[size_t(side)] = w.minute + 5;
    }

    std::vector<Event> events() { return w.take_events(); }
};

inline Waypoint wp(HexCoord h, MoveMode mode = MoveMode::Hasty, int16_t halt = 0, int8_t shape = -1) {
    Waypoint w;
    w.hex = h;
    w.mode = mode;
    w.halt = halt;
    w.shape = shape;
    return w;
}

}  // namespace quarn::test
