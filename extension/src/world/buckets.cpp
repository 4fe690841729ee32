// The unit bucket grid and the proximity queries over it.
//
// Buckets are rebuilt only every fifth minute, so a query sees the units where they stood at the
// last rebuild (plus any bucket_add since) and then tests each one's current fields. A unit that
// walked out of the window since then can be missed: that staleness is accepted for speed, and a
// scan over all units would answer a different question.

#include <algorithm>

#include "world/spotting.h"
#include "world/world.h"

namespace quarn {

namespace {

// Buckets a window of radius r hexes reaches.
int64_t window_reach(int32_t r) { return (int64_t(r) + 31) / 32; }

int64_t minutes_since(int64_t now, int64_t then) { return now - then; }

template <class Found>
void nearest_hostile(const World& w, HexCoord centre, int32_t r, const Unit& o, int64_t memory,
                     int32_t& best_distance, int32_t& best_id, Found&& found) {
    const size_t s = side_index(o.side);
    w.visit_buckets(centre, window_reach(r), [&](const Unit& t) {
        if (!t.alive || t.side == o.side) return false;
        HexCoord position;
        if (!known_position(t, s, w.minute, memory, position)) return false;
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
    if (!map.in_bounds(hex) || derived.bucket_cols <= 0) return -1;
    const int64_t index = int64_t(hex.row >> 5) * derived.bucket_cols + (hex.col >> 5);
    return index < int64_t(derived.buckets.size()) ? int32_t(index) : -1;
}

void World::rebuild_buckets() {
    for (std::vector<int32_t>& bucket : derived.buckets) bucket.clear();
    for (const Unit& u : units) {
        if (!u.alive) continue;
        const int32_t b = bucket_index(u.hex);
        if (b >= 0) derived.buckets[size_t(b)].push_back(u.id);
    }
}

void World::bucket_add(int32_t unit) {
    const Unit* u = find_unit(unit);
    if (derived.buckets.empty() || u == nullptr) return;
    const int32_t b = bucket_index(u->hex);
    if (b < 0) return;
    std::vector<int32_t>& bucket = derived.buckets[size_t(b)];
    if (std::find(bucket.begin(), bucket.end(), unit) == bucket.end()) bucket.push_back(unit);
}

bool World::hostile_on_hex(HexCoord hex, int32_t asking_unit) const {
    const Unit* asker = find_unit(asking_unit);
    if (asker == nullptr) return false;
    const Side own = asker->side;
    bool found = false;
    visit_buckets(hex, 1, [&](const Unit& t) {
        found = t.alive && t.side != own && t.hex == hex;
        return found;
    });
    return found;
}

void World::nearest_known_hostile(HexCoord centre, int32_t r, int32_t observer, int32_t& best_distance,
                                  int32_t& best_id) const {
    if (const Unit* o = find_unit(observer)) nearest_known_hostile(*o, centre, r, best_distance, best_id);
}

void World::nearest_known_hostile(const Unit& observer, HexCoord centre, int32_t r, int32_t& best_distance,
                                  int32_t& best_id) const {
    nearest_hostile(*this, centre, r, observer, kPlanningMemoryMin, best_distance, best_id, [](HexCoord) {});
}

void World::nearest_recent_hostile(HexCoord centre, int32_t r, int32_t observer, int32_t& best_distance,
                                   int32_t& best_id, HexCoord& best_position) const {
    const Unit* o = find_unit(observer);
    if (o == nullptr) return;
    nearest_hostile(*this, centre, r, *o, kStandoffMemoryMin, best_distance, best_id,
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
        if (!e.alive || e.side == kPlayerSide || e.visible_until[side_index(kPlayerSide)] <= minute) continue;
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
