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

bool is_observer_type(UnitType t) { return t == UnitType::HQ || t == UnitType::ReconSect; }

// hex_distance between a hex in axial coordinates and a post; a walk over a force's posts so
// converts only the asking unit's hex.
struct Axial {
    int64_t q = 0;
    int64_t r = 0;
};

Axial axial_of(HexCoord h) { return Axial{int64_t(h.col) - (h.row >> 1), int64_t(h.row)}; }

int32_t clamp_distance(int64_t m) { return m > INT32_MAX ? INT32_MAX : int32_t(m); }

int32_t distance_to(Axial a, const ForceLinks::Post& p) {
    const int64_t dq = a.q - p.q;
    const int64_t dr = a.r - p.r;
    return clamp_distance(std::max({std::llabs(dq), std::llabs(dr), std::llabs(dq + dr)}));
}

// The best post a search has found: the nearest, the earlier in list order on equal distance.
struct Nearest {
    const ForceLinks::Post* post = nullptr;
    int32_t distance = 0;

    bool beaten_by(const ForceLinks::Post& p, int32_t d) const {
        return d < distance || (d == distance && p.order < post->order);
    }
};

void sort_into_rows(ForceLinks::Rows& set) {
    std::sort(set.posts.begin(), set.posts.end(), [](const ForceLinks::Post& a, const ForceLinks::Post& b) {
        if (a.r != b.r) return a.r < b.r;
        if (a.q != b.q) return a.q < b.q;
        return a.order < b.order;
    });
    set.rows.clear();
    for (uint32_t i = 0; i < uint32_t(set.posts.size()); ++i) {
        if (set.rows.empty() || set.rows.back().r != set.posts[i].r) set.rows.push_back({set.posts[i].r, i, i});
        set.rows.back().end = i + 1;
    }
}

// Improves `best` with the posts of the set within `limit` hexes of `from` that `accept` takes,
// reading rows outward from `from`'s row while a row's distance can still match the best, and in
// each row the posts outward from the nearest columns while they can: along a row the distance
// never falls again once it rises.
template <class Accept>
void search_rows(ForceLinks::Rows& set, Axial from, int32_t limit, Nearest& best, Accept&& accept) {
    const auto bound = [&] { return best.post != nullptr ? best.distance : limit; };
    const auto consider = [&](ForceLinks::Post& p) {
        const int32_t d = distance_to(from, p);
        if (d > bound()) return false;
        if ((best.post == nullptr || best.beaten_by(p, d)) && accept(p, d)) best = Nearest{&p, d};
        return true;
    };
    const auto visit = [&](const ForceLinks::Rows::Row& row) {
        // Nearest columns of the row: axial q from from.q + min(0, dr) to from.q + max(0, dr).
        const int64_t dr = from.r - row.r;
        const int64_t first_q = from.q + std::min<int64_t>(0, dr);
        const auto begin = set.posts.begin() + row.begin;
        const auto end = set.posts.begin() + row.end;
        const auto split = std::lower_bound(begin, end, first_q,
                                            [](const ForceLinks::Post& p, int64_t q) { return p.q < q; });
        for (auto it = split; it != end && consider(*it); ++it) {
        }
        for (auto it = split; it != begin && consider(*(it - 1)); --it) {
        }
    };
    const auto& rows = set.rows;
    size_t above = size_t(std::lower_bound(rows.begin(), rows.end(), from.r,
                                           [](const ForceLinks::Rows::Row& row, int64_t r) { return row.r < r; }) -
                          rows.begin());
    size_t below = above;  // rows[below] and on lie at or after from's row, rows[above - 1] and before it
    for (;;) {
        const int64_t down = below < rows.size() ? rows[below].r - from.r : INT64_MAX;
        const int64_t up = above > 0 ? from.r - rows[above - 1].r : INT64_MAX;
        const int64_t nearer = std::min(down, up);
        // The row difference is a lower bound of the distance.
        if (nearer == INT64_MAX || clamp_distance(nearer) > bound()) return;
        if (down <= up) {
            visit(rows[below++]);
        } else {
            visit(rows[--above]);
        }
    }
}

// The force's live battery for a unit at `from`: the nearest, the earlier in list order on a tie.
// (A battery within the unit's radio range is preferred to any outside it; when there is one, the
// nearest is one, so the range needs no test.)
Nearest choose_battery(ForceLinks& force, Axial from) {
    Nearest best;
    search_rows(force.batteries, from, INT32_MAX, best, [](const ForceLinks::Post&, int32_t) { return true; });
    return best;
}

int32_t first_live_hq(const World& w, const Formation& f) {
    int32_t hq = -1;
    for_each_member(w, f, [&](const Unit& m) {
        if (m.alive && m.type == UnitType::HQ) hq = m.id;
        return hq >= 0;
    });
    return hq;
}

}  // namespace

int32_t World::command_zone(int32_t commander) const {
    const Unit* c = find_unit(commander);
    return c != nullptr && c->type == UnitType::HQ ? 8 : 2;
}

void World::force_command(int32_t formation, ForceLinks& out) const {
    const Formation* f = find_formation(formation);
    out.hq = f != nullptr ? first_live_hq(*this, *f) : -1;
    out.batteries = {};
    out.posts = {};
}

void World::force_links(int32_t formation, ForceLinks& out) const {
    out.hq = -1;
    out.batteries.posts.clear();
    out.posts.posts.clear();
    const Formation* f = find_formation(formation);
    if (f != nullptr) {
        out.hq = first_live_hq(*this, *f);
        for (size_t i = 0; i < f->members.size(); ++i) {
            const Unit* m = find_unit(f->members[i]);
            if (m == nullptr || !m->alive) continue;
            const bool battery = m->type == UnitType::ArtyBty;
            if (!battery && !is_observer_type(m->type)) continue;
            ForceLinks::Post post;
            post.id = m->id;
            post.order = int32_t(i);
            const Axial at = axial_of(m->hex);
            post.q = at.q;
            post.r = at.r;
            post.radio = m->radio_range();
            post.battery = battery;
            out.posts.posts.push_back(post);
            if (battery) out.batteries.posts.push_back(post);
        }
    }
    sort_into_rows(out.batteries);
    sort_into_rows(out.posts);
}

int32_t World::superior_of(int32_t unit) const {
    const Unit* found = find_unit(unit);
    if (found == nullptr) return -1;
    ForceLinks force;
    force_command(found->formation, force);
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
    if (!u.alive || force.batteries.posts.empty()) return none;
    FireSupportLink link;
    if (u.type == UnitType::ArtyBty) {
        link.role = 0;
        link.status = 2;
        link.battery = u.id;
        link.distance = 0;
        return link;
    }
    const Axial at = axial_of(u.hex);
    const int32_t radio = u.radio_range();
    const Nearest chosen = choose_battery(force, at);
    if (is_observer_type(u.type)) {
        link.role = 1;
        if (chosen.distance <= radio) {
            link.status = 2;
            link.battery = chosen.post->id;
            link.distance = chosen.distance;
            return link;
        }
    } else {
        link.role = 2;
    }

    // A relay: the nearest live HQ, Recon Sect or battery of the force within radio link, the
    // earlier in list order on a tie. The chosen battery is one when the link reaches it.
    Nearest relay;
    if (chosen.distance <= radio_link(radio, chosen.post->radio)) relay = chosen;
    search_rows(force.posts, at, radio, relay, [&](ForceLinks::Post& m, int32_t a) {
        if (m.id == u.id || a > radio_link(radio, m.radio)) return false;
        if (m.battery) return true;
        // What the post reaches on its own is the same for every caller.
        if (m.own_battery == -2) {
            const Nearest own = choose_battery(force, Axial{m.q, m.r});
            m.own_battery = own.distance <= m.radio ? own.post->id : -1;
        }
        return m.own_battery >= 0;
    });
    if (relay.post == nullptr) {
        link.status = 0;
        link.battery = chosen.post->id;
        link.distance = chosen.distance;
        return link;
    }
    link.status = 1;
    link.battery = relay.post->battery ? relay.post->id : relay.post->own_battery;
    link.relay = relay.post->id;
    link.distance = relay.distance;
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
                base += float(l) * float(kKmPerHex) / 40.0f * 60.0f;  // a messenger at 40 km/h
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
    const NearestEnemy n = nearest_enemy(NearestQuery{.centre = u->hex, .own = u->side, .reach = window_reach(d + 16),
                                                      .limit = d + 1, .memory = kPlanningMemoryMin, .from = u->hex});
    if (n.id >= 0) distance = n.distance;
    return n.id;
}

}  // namespace quarn
