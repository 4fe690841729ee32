// The unit bucket grid and the proximity queries over it.
//
// Buckets are rebuilt only every fifth minute, so a query sees the units where they stood at the
// last rebuild (plus any bucket_add since) and then tests each one's current fields. A unit that
// walked out of the window since then can be missed: that staleness is accepted for speed, and a
// scan over all units would answer a different question.

#include <algorithm>

#include "world/world.h"

namespace quarn {

namespace {

// Buckets a window of radius r hexes reaches.
int64_t window_reach(int32_t r) { return (int64_t(r) + 31) / 32; }

int64_t minutes_since(int64_t now, int64_t then) { return now - then; }

template <class Found>
void nearest_hostile(const World& w, HexCoord centre, int32_t r, const Unit& o, int64_t memory,
                     int32_t& best_distance, int32_t& best_id, Found&& found) {
    const size_t s = size_t(o.side) < size_t(kSides) ? size_t(o.side) : 0;
    w.visit_buckets(centre, window_reach(r), [&](const Unit& t) {
        if (!t.alive || t.side == o.side) return false;
        HexCoord position;
        if (w.minute < t.visible_until[s]) {
            position = t.hex;
        } else if (minutes_since(w.minute, t.last_seen[s]) <= memory) {
            position = t.last_known[s];
        } else {
            return false;
        }
        const int32_t d = hex_distance(o.hex, position);
        if (d < best_distance) {
            best_distance = d;
            best_id = t.id;
            found(position);
        }
        return false;
    });
}

}  // namespace

int32_t World::bucket_index(HexCoord hex) const {
    if (!map.in_bounds(hex) || bucket_cols <= 0) return -1;
    const int64_t index = int64_t(hex.row >> 5) * bucket_cols + (hex.col >> 5);
    return index < int64_t(buckets.size()) ? int32_t(index) : -1;
}

void World::rebuild_buckets() {
    for (std::vector<int32_t>& bucket : buckets) bucket.clear();
    for (const Unit& u : units) {
        if (!u.alive) continue;
        const int32_t b = bucket_index(u.hex);
        if (b >= 0) buckets[size_t(b)].push_back(u.id);
    }
}

void World::bucket_add(int32_t unit) {
    if (buckets.empty() || unit < 0 || size_t(unit) >= units.size()) return;
    const int32_t b = bucket_index(units[size_t(unit)].hex);
    if (b < 0) return;
    std::vector<int32_t>& bucket = buckets[size_t(b)];
    if (std::find(bucket.begin(), bucket.end(), unit) == bucket.end()) bucket.push_back(unit);
}

bool World::hostile_on_hex(HexCoord hex, int32_t asking_unit) const {
    if (asking_unit < 0 || size_t(asking_unit) >= units.size()) return false;
    const Side own = units[size_t(asking_unit)].side;
    bool found = false;
    visit_buckets(hex, 1, [&](const Unit& t) {
        found = t.alive && t.side != own && t.hex == hex;
        return found;
    });
    return found;
}

void World::nearest_known_hostile(HexCoord centre, int32_t r, int32_t observer, int32_t& best_distance,
                                  int32_t& best_id) const {
    if (observer < 0 || size_t(observer) >= units.size()) return;
    nearest_known_hostile_of(units[size_t(observer)], centre, r, best_distance, best_id);
}

void World::nearest_known_hostile_of(const Unit& observer, HexCoord centre, int32_t r, int32_t& best_distance,
                                     int32_t& best_id) const {
    nearest_hostile(*this, centre, r, observer, 30, best_distance, best_id, [](HexCoord) {});
}

void World::nearest_recent_hostile(HexCoord centre, int32_t r, int32_t observer, int32_t& best_distance,
                                   int32_t& best_id, HexCoord& best_position) const {
    if (observer < 0 || size_t(observer) >= units.size()) return;
    nearest_hostile(*this, centre, r, units[size_t(observer)], 10, best_distance, best_id,
                    [&](HexCoord position) { best_position = position; });
}

int32_t World::count_units_near(HexCoord centre, int32_t r, int32_t side, const Holding& area) const {
    int32_t count = 0;
    visit_buckets(centre, window_reach(r), [&](const Unit& t) {
        if (t.alive && int32_t(t.side) == side && t.type != UnitType::SupplyCol && !t.aboard &&
            hex_distance(area.centre, t.hex) <= area.radius) {
            ++count;
        }
        return false;
    });
    return count;
}

bool World::halted_unit_near(HexCoord centre, int32_t r, int32_t side, const Holding& area) const {
    bool found = false;
    visit_buckets(centre, window_reach(r), [&](const Unit& t) {
        found = t.alive && int32_t(t.side) == side && t.type != UnitType::SupplyCol && !t.militia && !t.aboard &&
                t.halted() && hex_distance(area.centre, t.hex) <= area.radius;
        return found;
    });
    return found;
}

bool World::player_in_contact() const {
    for (const Unit& u : units) {
        if (!u.alive || u.side != Side::Company) continue;
        if (minutes_since(minute, u.last_fired) < 15 || minutes_since(minute, u.last_hit) < 15 ||
            minutes_since(minute, u.last_fired_upon) < 15) {
            return true;
        }
    }
    for (const Unit& e : units) {
        if (!e.alive || e.side == Side::Company || e.visible_until[0] <= minute) continue;
        bool near = false;
        visit_buckets(e.hex, 1, [&](const Unit& c) {
            near = c.alive && c.side == Side::Company && hex_distance(c.hex, e.hex) <= 10;
            return near;
        });
        if (near) return true;
    }
    return false;
}

bool World::player_in_hot_zone() const {
    for (const Unit& u : units) {
        if (u.alive && u.side == Side::Company && u.zone == Zone::Hot) return true;
    }
    return false;
}

}  // namespace quarn
