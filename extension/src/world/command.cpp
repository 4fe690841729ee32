// Command links: who commands whom, radio reach, succession when an HQ is lost, the artillery link
// and the minutes an order takes to reach a unit.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "world/world.h"

namespace quarn {

namespace {

// Calls `visit` for every member id of a force that is inside the unit table, in list order, until
// it answers true.
template <class Visit>
void for_each_member(const World& w, const Formation& f, Visit&& visit) {
    for (int32_t id : f.members) {
        const Unit* u = w.find_unit(id);
        if (u != nullptr && visit(*u)) return;
    }
}

// Reach of the radio link between two units: the shorter of their ranges.
int32_t radio_link(int32_t range_a, int32_t range_b) { return std::min(range_a, range_b); }

bool is_observer_type(UnitType t) { return t == UnitType::HQ || t == UnitType::ReconSect; }

// hex_distance between a hex in axial coordinates and a post; a walk over a force's posts so
// converts only the asking unit's hex.
struct Axial {
    int64_t q = 0;
    int64_t r = 0;
};

Axial axial_of(HexCoord h) { return Axial{int64_t(h.col) - (h.row >> 1), int64_t(h.row)}; }

int32_t distance_to(Axial a, const ForceLinks::Post& p) {
    const int64_t dq = a.q - p.q;
    const int64_t dr = a.r - p.r;
    const int64_t m = std::max({std::llabs(dq), std::llabs(dr), std::llabs(dq + dr)});
    return m > INT32_MAX ? INT32_MAX : int32_t(m);
}

struct BatteryChoice {
    int32_t battery = -1;
    int32_t distance = 0;
};

// The force's live battery for a unit at `from` with radio range `range`: one within range beats
// any outside it; then the nearer; then the earlier in list order.
BatteryChoice choose_battery(const ForceLinks& force, Axial from, int32_t range) {
    BatteryChoice best;
    bool best_in_range = false;
    for (const ForceLinks::Post& b : force.batteries) {
        // The row difference is a lower bound of the distance: a battery that rows alone put out of
        // range and no nearer than the best cannot win.
        const int64_t rows = std::llabs(from.r - b.r);
        if (best.battery >= 0 && rows >= best.distance && (best_in_range || rows > range)) continue;
        const int32_t d = distance_to(from, b);
        const bool in_range = d <= range;
        if (best.battery < 0 || (in_range && !best_in_range) || (in_range == best_in_range && d < best.distance)) {
            best.battery = b.id;
            best.distance = d;
            best_in_range = in_range;
        }
    }
    return best;
}

}  // namespace

int32_t World::command_zone(int32_t commander) const {
    const Unit* c = find_unit(commander);
    return c != nullptr && c->type == UnitType::HQ ? 8 : 2;
}

void World::force_links(int32_t formation, ForceLinks& out) const {
    out.hq = -1;
    out.batteries.clear();
    out.posts.clear();
    const Formation* f = find_formation(formation);
    if (f == nullptr) return;
    for_each_member(*this, *f, [&](const Unit& m) {
        if (!m.alive) return false;
        if (m.type == UnitType::HQ && out.hq < 0) out.hq = m.id;
        const bool battery = m.type == UnitType::ArtyBty;
        if (!battery && !is_observer_type(m.type)) return false;
        ForceLinks::Post post;
        post.id = m.id;
        const Axial at = axial_of(m.hex);
        post.q = at.q;
        post.r = at.r;
        post.radio = m.radio_range();
        post.battery = battery;
        out.posts.push_back(post);
        if (battery) out.batteries.push_back(post);
        return false;
    });
}

int32_t World::superior_of(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return -1;
    ForceLinks force;
    force_links(found->formation, force);
    return superior_of(*found, force);
}

int32_t World::superior_of(const Unit& u, const ForceLinks& force) const {
    if (const Group* g = followed_group(u)) {
        const Unit* leader = find_unit(g->leader);
        if (leader != nullptr && leader->alive) return g->leader;
    }
    if (u.type == UnitType::HQ) return -1;
    return force.hq;
}

int32_t World::side_hq(int32_t side) const {
    for (const Unit& u : units) {
        if (u.alive && int32_t(u.side) == side && u.type == UnitType::HQ) return u.id;
    }
    return -1;
}

int32_t World::dead_hq(int32_t formation) const {
    const Formation* f = find_formation(formation);
    if (f == nullptr) return -1;
    int32_t candidate = -1;
    bool live_hq = false;
    for_each_member(*this, *f, [&](const Unit& m) {
        if (m.type != UnitType::HQ) return false;
        if (m.alive) {
            live_hq = true;
            return true;
        }
        candidate = m.id;
        return false;
    });
    return live_hq ? -1 : candidate;
}

int32_t World::acting_commander(int32_t formation, int64_t m) const {
    const Formation* f = find_formation(formation);
    if (f == nullptr) return -1;
    if (m < 0) m = minute;
    int32_t found = -1;
    for_each_member(*this, *f, [&](const Unit& u) {
        if (u.alive && u.type == UnitType::HQ) found = u.id;
        return found >= 0;
    });
    if (found >= 0) return found;
    const int32_t h = dead_hq(formation);
    if (h < 0) return -1;
    // Nobody commands during the hour after the HQ was last hit.
    if (m - units[size_t(h)].last_hit <= 59) return -1;
    const auto first = [&](auto&& test) {
        int32_t id = -1;
        for_each_member(*this, *f, [&](const Unit& u) {
            if (u.alive && !u.militia && test(u)) id = u.id;
            return id >= 0;
        });
        return id;
    };
    found = first([](const Unit& u) {
        return (u.type == UnitType::TankPlt || u.type == UnitType::MechPlt || u.type == UnitType::RiflePlt) &&
               u.strength >= 30.0f;
    });
    if (found < 0) found = first([](const Unit& u) { return u.type != UnitType::SupplyCol; });
    if (found < 0) found = first([](const Unit&) { return true; });
    return found;
}

int64_t World::minutes_to_handover(int32_t formation) const {
    const int32_t h = dead_hq(formation);
    if (h < 0) return 0;
    const int64_t t = units[size_t(h)].last_hit + 60;
    if (t > minute) return t - minute;
    return acting_commander(formation, minute) >= 0 ? 0 : -1;
}

FireSupportLink World::fire_support_link(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return FireSupportLink{};
    ForceLinks force;
    force_links(found->formation, force);
    return fire_support_link(*found, force);
}

FireSupportLink World::fire_support_link(const Unit& u, ForceLinks& force) const {
    FireSupportLink none;
    if (!u.alive) return none;
    const Axial at = axial_of(u.hex);
    const BatteryChoice chosen = choose_battery(force, at, u.radio_range());
    if (chosen.battery < 0) return none;

    FireSupportLink link;
    if (u.type == UnitType::ArtyBty) {
        link.role = 0;
        link.status = 2;
        link.battery = u.id;
        link.distance = 0;
        return link;
    }
    if (is_observer_type(u.type)) {
        link.role = 1;
        if (chosen.distance <= u.radio_range()) {
            link.status = 2;
            link.battery = chosen.battery;
            link.distance = chosen.distance;
            return link;
        }
    } else {
        link.role = 2;
    }

    // A relay: the nearest live HQ, Recon Sect or battery of the force within radio link.
    link.status = 0;
    link.battery = chosen.battery;
    link.distance = chosen.distance;
    int32_t best = 1 << 30;
    const int32_t radio = u.radio_range();
    for (ForceLinks::Post& m : force.posts) {
        if (m.id == u.id) continue;
        const int64_t rows = std::llabs(at.r - m.r);  // a lower bound of the distance, cheap
        if (rows >= best || rows > radio) continue;
        const int32_t a = distance_to(at, m);
        if (a >= best || a > radio_link(radio, m.radio)) continue;
        if (m.battery) {
            link.battery = m.id;
            link.relay = m.id;
            link.status = 1;
            link.distance = a;
            best = a;
            continue;
        }
        // What the post reaches on its own is the same for every caller.
        if (m.own_battery == -2) {
            const BatteryChoice own = choose_battery(force, Axial{m.q, m.r}, m.radio);
            m.own_battery = own.battery >= 0 && own.distance <= m.radio ? own.battery : -1;
        }
        if (m.own_battery >= 0) {
            link.battery = m.own_battery;
            link.relay = m.id;
            link.status = 1;
            link.distance = a;
            best = a;
        }
    }
    return link;
}

int32_t World::command_delay(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return -1;
    const Unit& u = *found;
    // 32-bit reals throughout: the whole minutes depend on it.
    float base = u.side == Side::Company ? 6.0f : 14.0f;
    bool check_superior = true;
    if (followed_group(u) != nullptr) {
        base += 7.0f;
    } else if (u.type == UnitType::HQ) {
        check_superior = false;
    } else {
        base += 4.0f;
    }
    if (check_superior) {
        const int32_t s = superior_of(unit);
        if (s < 0) {
            base += 25.0f;
        } else {
            const int32_t l = hex_distance(u.hex, units[size_t(s)].hex);
            if (l > u.radio_range()) {
                base += float(l) * 0.5f / 40.0f * 60.0f;  // a messenger at 40 km/h
            } else if (l > command_zone(s)) {
                base *= 1.5f;
            }
        }
    }
    if (u.zone == Zone::Hot && (minute - u.last_fired <= 9 || minute - u.last_hit <= 9)) base *= 1.5f;
    const float delay = std::ceil(((100.0f - u.readiness) / 200.0f + 1.0f) * base);
    // Readiness may come from a save: a value no game makes must still give a whole number of minutes.
    if (!(delay > 0.0f)) return 0;
    if (delay >= float(kMaxCommandDelay)) return kMaxCommandDelay;
    return int32_t(delay);
}

int32_t World::nearest_known_enemy_within(int32_t unit, int32_t d, int32_t& distance) const {
    const Unit* u = find_unit(unit);
    if (u == nullptr) return -1;
    int32_t best_distance = d + 1;
    int32_t best_id = -1;
    nearest_known_hostile(*u, u->hex, d + 16, best_distance, best_id);
    if (best_id >= 0) distance = best_distance;
    return best_id;
}

}  // namespace quarn
