// Path planning and unit movement: a unit's path around the enemies its side knows, the end of
// road march, the legs of a route, halts at waypoints, and the per-minute march hex by hex with
// fuel, readiness, blocking and arrival.

#include <algorithm>
#include <limits>

#include "map/terrain_rules.h"
#include "world/spotting.h"
#include "world/world.h"

namespace quarn {

namespace {

// The first alive unit of another side standing on the hex, from the 3 x 3 buckets around it.
const Unit* blocker_on(const World& w, const Unit& u, HexCoord hex) {
    const Unit* found = nullptr;
    w.visit_buckets(hex, 1, [&](const Unit& t) {
        if (t.alive && t.side != u.side && t.hex == hex) found = &t;
        return found != nullptr;
    });
    return found;
}

// Bars a cell to the running plan.
void bar_cell(World& w, int32_t cell) {
    uint64_t& word = w.scratch.excluded_bits[size_t(cell) >> 6];
    const uint64_t bit = uint64_t(1) << (size_t(cell) & 63);
    if ((word & bit) == 0) w.scratch.excluded_cells.push_back(cell);
    word |= bit;
}

// Frees every cell the plan barred.
void clear_barred(World& w) {
    for (int32_t cell : w.scratch.excluded_cells) w.scratch.excluded_bits[size_t(cell) >> 6] = 0;
    w.scratch.excluded_cells.clear();
}

// Bars the cells where the unit's side knows an enemy within 400 hexes of it, but the target's own.
void bar_known_enemies(World& w, const Unit& u, HexCoord target) {
    const size_t s = side_index(u.side);
    for (const Unit& v : w.units) {
        if (!v.alive || v.side == u.side) continue;
        HexCoord position;
        if (!known_position(v, s, w.minute, kPlanningMemoryMin, position)) continue;
        if (!w.map.in_bounds(position) || hex_distance(position, u.hex) > 400 || position == target) continue;
        bar_cell(w, w.map.cell_index(position));
    }
}

// Tells the player how far the new path runs and about how long it takes.
void announce_path(World& w, const Unit& u) {
    float total = u.step_cost;
    for (size_t i = 1; i < u.path.size(); ++i) {
        total += std::max(0.0f, w.unit_step_cost(u, u.path[i - 1], u.path[i], false));
    }
    const int32_t m = int32_t(total);
    w.post_event(EventKind::Order, u.id, false,
                 format("%s moving: %.0f km, about %dh%02d.", u.name.c_str(), double(u.path.size()) * kKmPerHex, m / 60,
                        m % 60));
}

}  // namespace

void World::start_path(Unit& u, HexCoord target, OrderKind kind, bool announce, bool report) {
    u.path.clear();
    u.path_index = 0;
    u.step_progress = 0.0f;
    u.order = kind;
    if (kind == OrderKind::Hold || target == u.hex) {
        u.order = OrderKind::Hold;
        u.destination = u.hex;
        return;
    }
    if (!same_region(u.hex, target)) {
        u.order = OrderKind::Hold;
        u.destination = u.hex;
        if (announce) {
            post_event(EventKind::Info, u.id, false,
                       format("%s: no route to the objective (across water).", u.name.c_str()));
        }
        return;
    }

    // Cells where the side knows an enemy are barred, except the target's own. A bit per cell makes
    // the test one read however many enemies are known, from a map small enough to stay cached.
    size_barred_cells();
    if (u.move_mode != MoveMode::Assault) bar_known_enemies(*this, u, target);

    ensure_pathfinder_bound();
    const PathResult result = derived.pathfinder.find(u.hex, target, plan_step(u), u.path, kUnitSearchMaxExpansions,
                                                      unit_search_estimate(u), kUnitSearchWeight);
    ++scratch.path_plans;
    // Nothing stays barred once the plan is made.
    clear_barred(*this);

    if (result.found() && !u.path.empty()) {
        u.destination = target;
        check_road_march(u, report);
        const int32_t here = map.cell_index(u.hex);
        u.step_cost = unit_step_cost(u, here, u.path[0], false);
        if (announce) announce_path(*this, u);
        return;
    }
    u.path.clear();
    u.order = OrderKind::Hold;
    u.destination = u.hex;
    if (announce) post_event(EventKind::Info, u.id, false, format("%s: no route to the objective.", u.name.c_str()));
}

void World::check_road_march(Unit& u, bool report) {
    if (u.move_mode != MoveMode::RoadMarch || u.halted()) return;
    // Measured from the record's own hex, so a planning copy is measured where it stands.
    int32_t d = 11;
    int32_t enemy = -1;
    nearest_known_hostile(u, u.hex, 26, d, enemy);
    if (enemy >= 0) {
        u.move_mode = MoveMode::Hasty;
        if (report && u.side == Side::Company) {
            post_event(EventKind::Info, u.id, false,
                       format("%s leaves road march and deploys: enemy known %.1f km away.", u.name.c_str(),
                              double(d) * kKmPerHex));
        }
        return;
    }
    if (!map.in_bounds(u.hex)) return;
    // The walk stops at the first road edge, so a unit on the road pays one test a step.
    int32_t previous = map.cell_index(u.hex);
    for (size_t i = size_t(u.path_index); i < u.path.size(); ++i) {
        if (road_between(previous, u.path[i])) return;
        previous = u.path[i];
    }
    u.move_mode = MoveMode::Hasty;
}

void World::start_waypoint_leg(Unit& u, bool announce) {
    const int32_t unit = u.id;
    u.halted_at_waypoint = false;
    u.halt_until = -1;
    if (!u.has_waypoint_left()) return;
    const Waypoint w = u.route[size_t(u.wp_index)];
    u.move_mode = w.mode;
    const Group* g = w.shape >= 0 ? find_group(u.group) : nullptr;
    if (g != nullptr && g->active && g->leader == unit && int32_t(g->shape) != w.shape) {
        set_group_shape(u.group, w.shape, g->spacing);
    }
    const size_t n = u.route.size();
    start_path(u, w.hex, OrderKind::Move, announce && n == 1);
    if (u.hex == w.hex) return;
    if (u.halted()) {
        if (u.side == Side::Company && n > 1) {
            post_event(EventKind::Info, unit, false,
                       format("%s: no route to waypoint %d. It halts.", u.name.c_str(), u.wp_index + 1));
        }
        u.clear_route();
        return;
    }
    if (announce && n > 1) {
        const int32_t m = int32_t(remaining_path_minutes(u));
        post_event(EventKind::Order, unit, false,
                   format("%s moving: waypoint %d of %d, %.0f km, about %dh%02d.", u.name.c_str(), u.wp_index + 1,
                          int(n), double(u.path.size()) * kKmPerHex, m / 60, m % 60));
    }
}

void World::update_waypoints() {
    for (size_t i = 0; i < units.size(); ++i) {
        Unit& u = units[i];
        if (!u.alive || !u.has_waypoint_left() || !u.halted() || u.order == OrderKind::FallBack) continue;
        const int32_t id = int32_t(i);
        const bool company = u.side == Side::Company;
        if (u.route_paused != kRouteNotPaused) {
            const uint8_t reason = u.route_paused;
            if (minute < u.recheck_at || !path_plan_allowed()) continue;
            u.recheck_at = minute + 2;
            if (reason == kRouteEnemyAhead && map.in_bounds(u.blocking_hex) && hostile_on_hex(u.blocking_hex, id)) {
                continue;
            }
            const HexCoord blocking = u.blocking_hex;
            u.route_paused = kRouteNotPaused;
            start_waypoint_leg(u, false);
            if (standoff_stop(id)) {
                stop_path(u);
                u.order = OrderKind::Hold;
                u.destination = u.hex;
                pause_route(u, reason, blocking, minute + 2);
                u.recheck_at = minute + 2;
                continue;
            }
            if (u.has_waypoint_left() && company) {
                post_event(EventKind::Info, id, false, format("%s resumes its route.", u.name.c_str()));
            }
        } else if (u.halted_at_waypoint) {
            if (minute >= u.halt_until && path_plan_allowed()) start_waypoint_leg(u, false);
        } else if (u.hex == u.route[size_t(u.wp_index)].hex) {
            const int32_t halt = u.route[size_t(u.wp_index)].halt;
            u.wp_index += 1;
            if (!u.has_waypoint_left()) {
                u.clear_route();
                continue;
            }
            u.halted_at_waypoint = true;
            // Counted from the arrival in the previous tick's movement, so a halt of 0 or 1 leaves now.
            u.halt_until = minute + halt - 1;
            if (company && halt > 0) {
                post_event(EventKind::Info, id, false,
                           format("%s halts %d min at waypoint %d.", u.name.c_str(), int(halt), u.wp_index));
            }
            if (minute >= u.halt_until && path_plan_allowed()) start_waypoint_leg(u, false);
        } else {
            // The path ended short of the waypoint.
            u.clear_route();
        }
    }
}

void World::stop_path(Unit& u) {
    u.path.clear();
    u.path_index = 0;
    u.step_progress = 0.0f;
}

// Steps the unit along its path for as long as its gathered minutes pay for the next step; stops
// short of a hex an enemy stands on (handing back that enemy) unless it assaults.
void World::advance_unit(Unit& u, const Unit*& blocker) {
    const UnitTypeInfo& info = u.info();
    for (;;) {
        if (u.halted()) return;
        if (u.step_progress < u.step_cost) return;
        const int32_t next_cell = u.path[size_t(u.path_index)];
        // The step cost is worked out for land ahead; a loaded path may still lead onto water.
        if (next_cell < 0 || size_t(next_cell) >= map.cells.size() || !map.cells[size_t(next_cell)].is_land()) {
            u.path.clear();
            return;
        }
        const HexCoord next = map.index_to_hex(next_cell);
        if (u.move_mode != MoveMode::Assault) {
            blocker = blocker_on(*this, u, next);
            if (blocker != nullptr) return;
        }
        u.path_index += 1;
        u.prev_hex = u.hex;
        u.step_progress -= u.step_cost;
        u.hex = next;
        u.fuel = std::max(0.0f, u.fuel - info.fuel_per_hex);
        u.readiness = std::max(20.0f, u.readiness - 0.08f);
        if (u.halted()) return;
        check_road_march(u);
        u.step_cost = unit_step_cost(u, next_cell, u.path[size_t(u.path_index)], false);
        if (u.step_cost < 0.0f) u.path.clear();
    }
}

namespace {

// Both sides see each other for 5 minutes, the company hears of it, and the unit stops with its
// route paused until the hex is free.
void halt_blocked(World& w, Unit& u, Unit& b) {
    const int32_t id = u.id;
    const bool company = u.side == Side::Company;
    const size_t us = side_index(u.side);
    const size_t bs = side_index(b.side);
    const int64_t gap = w.minute - b.last_seen[us];
    b.visible_until[us] = std::max(b.visible_until[us], w.minute + 5);
    b.last_seen[us] = w.minute;
    b.last_known[us] = b.hex;
    u.visible_until[bs] = std::max(u.visible_until[bs], w.minute + 5);
    u.last_seen[bs] = w.minute;
    u.last_known[bs] = u.hex;
    const bool fresh = gap > 120;
    if (company) {
        w.post_event(fresh ? EventKind::Contact : EventKind::Info, id, true,
                   format("%s halts %s: %s %s in the next hex. Only an assault can go in.", u.name.c_str(),
                          w.describe_place(u.hex).c_str(), side_noun(w, b.side), b.type_name()));
    } else if (b.side == Side::Company && fresh) {
        w.post_event(EventKind::Contact, id, true,
                   format("Contact: %s %s halts in front of %s %s.", side_noun(w, u.side), u.type_name(),
                          b.name.c_str(), w.describe_place(b.hex).c_str()));
    }
    w.stop_path(u);
    w.pause_route(u, kRouteEnemyAhead, b.hex, w.minute + 1);
}

// Arrived, stopped short, or blocked: the unit holds (or rests) where it stands.
void end_of_path(World& w, Unit& u, bool blocked) {
    const OrderKind before = u.order;
    u.move_mode = MoveMode::Hasty;
    u.order = u.resting ? OrderKind::RestResupply : OrderKind::Hold;
    w.stop_path(u);
    const bool intermediate =
        u.has_waypoint_left() && u.hex == u.route[size_t(u.wp_index)].hex && size_t(u.wp_index) + 1 < u.route.size();
    if (u.side == Side::Company && !blocked && before != OrderKind::FallBack && !u.in_formation && !intermediate) {
        w.post_event(EventKind::Arrived, u.id, false,
                   format("%s has arrived %s.", u.name.c_str(), w.describe_place(u.hex).c_str()));
    }
}

}  // namespace

void World::move_units() {
    for (Unit& u : units) {
        if (!u.alive || u.halted() || u.waiting) continue;
        if (!u.on_foot() && !(u.fuel > 0.0f)) {
            if (!u.out_of_fuel_reported && u.side == Side::Company) {
                post_event(EventKind::Supply, u.id, true,
                           format("%s is out of fuel %s.", u.name.c_str(), describe_place(u.hex).c_str()));
            }
            u.out_of_fuel_reported = true;
            continue;
        }
        float progress = 0.4f * u.readiness / 100.0f + 0.6f;
        if (u.pinned) {
            if (u.order != OrderKind::FallBack) continue;
            progress *= 0.5f;
        }
        u.step_progress += progress;

        const Unit* blocker = nullptr;
        advance_unit(u, blocker);
        if (blocker != nullptr) halt_blocked(*this, u, units[size_t(blocker->id)]);
        if (u.halted()) end_of_path(*this, u, blocker != nullptr);
    }
}

}  // namespace quarn
