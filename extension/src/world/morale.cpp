// Morale and stand-off: quiet units recover, beaten units fall back 6 km from the nearest enemy, and
// units keep their distance from the enemies their side knows.

#include <algorithm>

#include "map/hex_round.h"
#include "world/world.h"

namespace quarn {

namespace {

void raise(float& value, float step, float cap) { value = std::min(cap, value + step); }

struct Limits {
    float strength;
    float morale;
};

// Strength and morale below which a unit breaks contact.
Limits break_limits(const Unit& u) {
    if (u.type == UnitType::HQ) return {60.0f, 45.0f};
    Limits l{30.0f, 25.0f};
    if (u.break_contact == BreakContact::LightLosses) l = {60.0f, 45.0f};
    if (u.break_contact == BreakContact::Never) l = {0.0f, 8.0f};
    // An assault presses on through losses that would stop any other move: 0.6 of each limit,
    // taken as 3/5 so that 30 and 25 give exactly 18 and 15 (0.6f x 25 is 15.000001).
    if (!u.halted() && u.move_mode == MoveMode::Assault) l = {l.strength * 3.0f / 5.0f, l.morale * 3.0f / 5.0f};
    return l;
}

// The nearest live enemy listed in the 3 x 3 buckets around the unit, by true position, the first
// in walk order among equals. Through the tiles the rings go 4, 16 and 64 hexes out; past them the
// window is walked.
const Unit* nearest_enemy(const World& w, const Unit& u) {
    const NearestQuery query{.centre = u.hex, .own = u.side, .reach = 1, .rings = {4, 16, 64}};
    return w.find_unit(w.nearest_enemy(query).id);
}

// Where a beaten unit runs to: 6 km straight away from the nearest enemy by true position, or its
// own hex when there is none in the 3 x 3 buckets around it or the point is not land on the map.
HexCoord retreat_goal(const World& w, const Unit& u) {
    const Unit* nearest = nearest_enemy(w, u);
    if (nearest == nullptr) return u.hex;
    const HexCoord goal = hex_away(u.hex, nearest->hex, 6000.0);
    if (w.map.in_bounds(goal) && w.map.cell(goal).is_land()) return goal;
    return u.hex;
}

}  // namespace

void World::update_morale() {
    // No unit moves, dies or is listed anew in this phase, so the tiles stay valid through it;
    // they are built at the first unit that breaks.
    TilesForPhase tiles(*this, false);
    for (Unit& u : units) {
        if (!u.alive) continue;
        if (minute - u.last_hit > 14 && minute - u.last_fired > 14) {
            // Out of the fighting: recovers, faster at rest, and never breaks.
            const bool halted = u.halted();
            if (u.resting && halted) {
                raise(u.morale, 0.06f, 90.0f);
                raise(u.readiness, 0.08f, 100.0f);
            } else {
                raise(u.morale, 0.03f, 90.0f);
                if (!u.resting && halted) raise(u.readiness, 0.04f, 100.0f);
            }
            continue;
        }
        const Limits limits = break_limits(u);
        if (u.order == OrderKind::FallBack || (u.strength >= limits.strength && u.morale >= limits.morale)) continue;

        tiles.build();
        const HexCoord goal = retreat_goal(*this, u);
        u.pending = false;
        u.move_mode = MoveMode::Hasty;
        u.resting = false;
        u.clear_route();
        // A team walking back to its carrier gives that up too: the mounting phase would otherwise
        // send it back and it would break off again every minute.
        u.mounting = false;
        u.board_at = -1;
        start_path(u, goal, OrderKind::FallBack, false);
        if (u.halted()) {
            // Cornered or nowhere to go: it stands, and tries again next minute.
            u.order = OrderKind::Hold;
            continue;
        }
        if (u.side == Side::Company) {
            post_event(EventKind::Retreat, u.id, true,
                       format("%s is falling back (strength %.0f%%, morale %.0f).", u.name.c_str(),
                              double(u.strength), double(u.morale)));
        }
    }
}

void World::keep_standoff() {
    for (Unit& u : units) {
        const int32_t id = u.id;
        if (!u.alive || u.order == OrderKind::FallBack || u.move_mode == MoveMode::Assault || u.mounting) continue;
        if (u.in_formation && u.group >= 0) continue;
        const int32_t b = effective_standoff(id);
        if (b <= 0) continue;
        int32_t d = int32_t(1) << 30;
        int32_t enemy = -1;
        HexCoord p;
        nearest_recent_hostile(u.hex, b + 8, id, d, enemy, p);
        const Unit* known = find_unit(enemy);
        if (known == nullptr) continue;
        const Unit& e = *known;
        const bool company = u.side == Side::Company;
        const double km = double(b) * kKmPerHex;

        if (!u.halted()) {
            if (u.order != OrderKind::Move) continue;
            const int32_t next = u.path[size_t(u.path_index)];
            if (next < 0 || size_t(next) >= map.cells.size()) continue;
            if (hex_distance(map.index_to_hex(next), p) >= std::min(d, b)) continue;
            stop_path(u);
            u.order = OrderKind::Hold;
            u.destination = u.hex;
            pause_route(u, kRouteStandoff, p, minute + 1);
            if (company) {
                post_event(EventKind::Info, id, false,
                           format("%s halts at its %.1f km stand-off from a %s %s.", u.name.c_str(), km,
                                  side_noun(*this, e.side), e.type_name()));
            }
            continue;
        }

        if (d >= b || minute < u.standoff_check_at) continue;
        u.standoff_check_at = minute + 5;
        const HexCoord goal = hex_away(u.hex, p, double(b - d + 1) * kHexWidth);
        if (!map.in_bounds(goal) || !map.cell(goal).is_land() || !same_region(u.hex, goal)) continue;
        const MoveMode mode = u.move_mode;
        u.move_mode = MoveMode::Hasty;
        start_path(u, goal, OrderKind::Move, false);
        if (u.halted()) {
            u.move_mode = mode;
            continue;
        }
        if (company) {
            post_event(EventKind::Info, id, false,
                       format("%s pulls back to keep %.1f km from a %s %s.", u.name.c_str(), km,
                              side_noun(*this, e.side), e.type_name()));
        }
    }
}

}  // namespace quarn
