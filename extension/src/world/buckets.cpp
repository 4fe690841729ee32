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

int64_t minutes_since(int64_t now, int64_t then) { return now - then; }

// The nearest enemy the observer's side knows, remembered for `memory` minutes, measured from the
// observer; only a distance below `best_distance` replaces the caller's answer.
NearestEnemy nearest_hostile(const World& w, HexCoord centre, int32_t r, const Unit& o, int64_t memory,
                        int32_t& best_distance, int32_t& best_id) {
    const NearestEnemy n = w.nearest_enemy(NearestQuery{.centre = centre, .own = o.side, .reach = window_reach(r),
                                                   .limit = best_distance, .memory = memory, .from = o.hex});
    if (n.id >= 0) {
        best_distance = n.distance;
        best_id = n.id;
    }
    return n;
}

// Tiles start 4 x 4 hexes a side and grow while the units' hexes span more tiles than this many
// for each listed unit (or 4096), so that a few units far apart never make a huge grid.
constexpr int32_t kFirstTileShift = 2;
constexpr int64_t kTilesPerEntry = 4;
constexpr int64_t kFewestTiles = 4096;

// The columns and rows the listed units' hexes span.
struct HexSpan {
    int64_t col_min = INT64_MAX, col_max = INT64_MIN, row_min = INT64_MAX, row_max = INT64_MIN;
};

// Lists every bucket entry in walk order, with its unit, hex, bucket and side group.
HexSpan list_bucket_entries(const World& w, UnitTiles& t) {
    t.unit.clear();
    t.walk.clear();
    t.group.clear();
    const int32_t bucket_cols = w.derived.bucket_cols;
    const bool grid = bucket_cols > 0 && w.derived.bucket_rows > 0 &&
                      w.derived.buckets.size() == size_t(int64_t(bucket_cols) * w.derived.bucket_rows);
    HexSpan span;
    for (size_t b = 0; grid && b < w.derived.buckets.size(); ++b) {
        for (int32_t id : w.derived.buckets[b]) {
            const Unit* u = w.find_unit(id);
            if (u == nullptr) continue;
            UnitTiles::Entry e;
            e.number = int32_t(t.walk.size());
            e.hex = u->hex;
            e.bucket_col = uint16_t(b % size_t(bucket_cols));
            e.bucket_row = uint16_t(b / size_t(bucket_cols));
            t.walk.push_back(e);
            t.unit.push_back(id);
            t.group.push_back(uint8_t(uint8_t(u->side) < kSides ? uint8_t(u->side) : kSides));
            span.col_min = std::min<int64_t>(span.col_min, u->hex.col);
            span.col_max = std::max<int64_t>(span.col_max, u->hex.col);
            span.row_min = std::min<int64_t>(span.row_min, u->hex.row);
            span.row_max = std::max<int64_t>(span.row_max, u->hex.row);
        }
    }
    return span;
}

// Grows the tiles from the first size until the span needs no more of them than the budget allows.
void size_tiles(UnitTiles& t, const HexSpan& span) {
    const size_t n = t.walk.size();
    t.shift = kFirstTileShift;
    t.cols = t.rows = 0;
    if (n == 0) return;
    const int64_t budget = std::max<int64_t>(kFewestTiles, kTilesPerEntry * int64_t(n));
    const int64_t cols = span.col_max - span.col_min;
    const int64_t rows = span.row_max - span.row_min;
    while (((cols >> t.shift) + 1) * ((rows >> t.shift) + 1) > budget) ++t.shift;
    t.col0 = span.col_min;
    t.row0 = span.row_min;
    t.cols = int32_t((cols >> t.shift) + 1);
    t.rows = int32_t((rows >> t.shift) + 1);
}

// Sorts the live entries by tile and side group, a counting sort that keeps each list in walk order.
void sort_into_tiles(const World& w, UnitTiles& t) {
    const size_t n = t.walk.size();
    constexpr size_t groups = size_t(UnitTiles::kGroups);
    const auto key = [&](const UnitTiles::Entry& e, size_t number) {
        const int64_t tc = (int64_t(e.hex.col) - t.col0) >> t.shift;
        const int64_t tr = (int64_t(e.hex.row) - t.row0) >> t.shift;
        return size_t(tr * t.cols + tc) * groups + t.group[number];
    };
    t.start.assign(size_t(t.cols) * size_t(t.rows) * groups + 1, 0);
    // The dead keep their numbers but no place: no unit comes back to life in the phases served.
    const auto alive = [&](size_t number) { return w.units[size_t(t.unit[number])].alive; };
    for (size_t i = 0; i < n; ++i) {
        if (alive(i)) ++t.start[key(t.walk[i], i) + 1];
    }
    for (size_t i = 1; i < t.start.size(); ++i) t.start[i] += t.start[i - 1];
    t.entries.resize(size_t(t.start.back()));
    // Each start walks to the end of its list, then all shift back one below.
    for (size_t i = 0; i < n; ++i) {
        if (alive(i)) t.entries[size_t(t.start[key(t.walk[i], i)]++)] = t.walk[i];
    }
    for (size_t i = t.start.size() - 1; i > 0; --i) t.start[i] = t.start[i - 1];
    t.start[0] = 0;
}

// The finds of one marking query: each entry in the query's bucket window and within its radius is
// marked with its distance, and the least and greatest number marked are kept.
struct MarkFinds {
    const UnitTiles& t;
    const NearQuery& query;
    const NearBox& box;
    int32_t low = INT32_MAX;
    int32_t high = -1;

    // Whether the entry is a find; marks it and its distance.
    bool operator()(const UnitTiles::Entry& e) {
        if (e.bucket_row < box.wr0 || e.bucket_row > box.wr1 || e.bucket_col < box.wc0 || e.bucket_col > box.wc1) {
            return false;
        }
        const int32_t d = hex_distance(query.centre, e.hex);
        if (d > query.radius || d <= query.beyond) return false;
        t.marks[size_t(e.number) >> 6] |= uint64_t(1) << (e.number & 63);
        t.distance[size_t(e.number)] = d;
        low = std::min(low, e.number);
        high = std::max(high, e.number);
        return true;
    }
};

// Refills a side's unseen list from the tiles' other side groups, tile by tile, unless it already
// lists that side's enemies for this reveal time.
void refresh_unseen(const UnitTiles& t, UnitTiles::Unseen& list, Side own, int64_t seen_until) {
    if (list.built && list.side == uint8_t(own) && list.seen_until == seen_until) return;
    const size_t tiles = size_t(t.cols) * size_t(t.rows);
    list.built = true;
    list.side = uint8_t(own);
    list.seen_until = seen_until;
    list.start.resize(tiles + 1);
    list.end.resize(tiles);
    list.entries.clear();
    for (size_t i = 0; i < tiles; ++i) {
        list.start[i] = int32_t(list.entries.size());
        for (int32_t g = 0; g < UnitTiles::kGroups; ++g) {
            if (g == int32_t(own)) continue;
            const size_t key = i * size_t(UnitTiles::kGroups) + size_t(g);
            list.entries.insert(list.entries.end(), t.entries.begin() + t.start[key],
                                t.entries.begin() + t.start[key + 1]);
        }
        list.end[i] = int32_t(list.entries.size());
    }
    list.start[tiles] = int32_t(list.entries.size());
}

// Marks the finds on the box's tiles of an unseen list, and takes out of the list for good each find
// that is dead or that the side sees long enough.
void mark_unseen(const World& w, UnitTiles::Unseen& list, MarkFinds& find) {
    const UnitTiles& t = find.t;
    const NearBox& box = find.box;
    const size_t s = side_index(find.query.own);
    const int64_t seen_until = find.query.seen_until;
    for (int64_t tr = box.tr0; tr <= box.tr1; ++tr) {
        for (int64_t tc = box.tc0; tc <= box.tc1; ++tc) {
            const size_t k = size_t(tr * t.cols + tc);
            for (int32_t i = list.start[k]; i < list.end[k]; ++i) {
                const UnitTiles::Entry& e = list.entries[size_t(i)];
                if (e.number >= find.query.before || !find(e)) continue;
                const Unit& u = w.units[size_t(t.unit[size_t(e.number)])];
                if (u.alive && u.visible_until[s] < seen_until) continue;
                // Gone for good: unmark it and move the list's last entry into its place.
                t.marks[size_t(e.number) >> 6] &= ~(uint64_t(1) << (e.number & 63));
                list.entries[size_t(i)] = list.entries[size_t(--list.end[k])];
                --i;
            }
        }
    }
}

// Marks the finds in the box's tiles among the side groups other than the asker's own.
void mark_other_sides(const World& w, MarkFinds& find) {
    const UnitTiles& t = find.t;
    const NearBox& box = find.box;
    const Side own = find.query.own;
    const int32_t own_group = uint8_t(own) < kSides ? int32_t(own) : -1;
    for (int64_t tr = box.tr0; tr <= box.tr1; ++tr) {
        for (int64_t tc = box.tc0; tc <= box.tc1; ++tc) {
            const size_t base = size_t(tr * t.cols + tc) * size_t(UnitTiles::kGroups);
            for (int32_t g = 0; g < UnitTiles::kGroups; ++g) {
                if (g == own_group) continue;
                for (int32_t i = t.start[base + size_t(g)]; i < t.start[base + size_t(g) + 1]; ++i) {
                    const UnitTiles::Entry& e = t.entries[size_t(i)];
                    if (e.number >= find.query.before) break;  // the list runs in number order
                    // Side bytes out of range share a group, so only theirs are read.
                    if (g == kSides && w.units[size_t(t.unit[size_t(e.number)])].side == own) continue;
                    find(e);
                }
            }
        }
    }
}

}  // namespace

int32_t World::bucket_index(HexCoord hex) const {
    if (!map.in_bounds(hex) || derived.bucket_cols <= 0) return -1;
    const int64_t index = int64_t(bucket_of(hex.row)) * derived.bucket_cols + bucket_of(hex.col);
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

void World::build_unit_tiles() {
    UnitTiles& t = scratch.tiles;
    if (scratch.tiles_held) {
        for (UnitTiles::Unseen& list : t.unseen) list.built = false;
        return;
    }
    t.ready = false;
    if (scratch.plain_scan) return;
    const HexSpan span = list_bucket_entries(*this, t);
    size_tiles(t, span);
    sort_into_tiles(*this, t);
    const size_t n = t.walk.size();
    t.marks.assign((n + 63) / 64, 0);
    t.distance.resize(n);
    for (UnitTiles::Unseen& list : t.unseen) list.built = false;
    t.ready = true;
}

namespace {

// The query's bucket window and box of tiles; false when nothing can answer it.
bool near_box(const World& w, const NearQuery& query, NearBox& box) {
    const UnitTiles& t = w.scratch.tiles;
    const HexCoord centre = query.centre;
    const int32_t radius = query.radius;
    const int64_t reach = query.reach;
    if (radius < 0 || radius <= query.beyond || reach < 0 || t.walk.empty()) return false;
    // The bucket window, clipped as visit_buckets clips it.
    const int64_t bc = bucket_of(centre.col);
    const int64_t br = bucket_of(centre.row);
    box.wr0 = std::max<int64_t>(br - reach, 0);
    box.wr1 = std::min<int64_t>(br + reach, w.derived.bucket_rows - 1);
    box.wc0 = std::max<int64_t>(bc - reach, 0);
    box.wc1 = std::min<int64_t>(bc + reach, w.derived.bucket_cols - 1);
    if (box.wr0 > box.wr1 || box.wc0 > box.wc1) return false;
    // A hex within the radius lies within as many rows and columns: a step changes each by one at
    // most. Clamping both the hexes and the box into the tiles keeps every such hex in the box.
    const auto tile = [&](int64_t hex, int64_t origin, int32_t count) {
        return std::clamp<int64_t>((hex - origin) >> t.shift, 0, count - 1);
    };
    box.tc0 = tile(int64_t(centre.col) - radius, t.col0, t.cols);
    box.tc1 = tile(int64_t(centre.col) + radius, t.col0, t.cols);
    box.tr0 = tile(int64_t(centre.row) - radius, t.row0, t.rows);
    box.tr1 = tile(int64_t(centre.row) + radius, t.row0, t.rows);
    return true;
}

}  // namespace

NearOpen World::open_near(const NearQuery& query, NearCursor& cursor) const {
    const UnitTiles& t = scratch.tiles;
    if (!t.ready) return NearOpen::Unbuilt;
    cursor.lists = 0;
    if (!near_box(*this, query, cursor.box)) return NearOpen::Merge;
    // The unseen lists forget entries as they are read, which only the marks do.
    if (query.unseen >= 0) return NearOpen::Marks;
    cursor.query = query;
    const NearBox& box = cursor.box;
    const int32_t own_group = uint8_t(query.own) < kSides ? int32_t(query.own) : -1;
    for (int64_t tr = box.tr0; tr <= box.tr1; ++tr) {
        for (int64_t tc = box.tc0; tc <= box.tc1; ++tc) {
            const size_t base = size_t(tr * t.cols + tc) * size_t(UnitTiles::kGroups);
            for (int32_t g = 0; g < UnitTiles::kGroups; ++g) {
                const int32_t first = t.start[base + size_t(g)];
                const int32_t last = t.start[base + size_t(g) + 1];
                if (g == own_group || first == last) continue;
                if (cursor.lists == NearCursor::kLists) return NearOpen::Marks;
                const int32_t k = cursor.lists++;
                cursor.at[k] = first;
                cursor.end[k] = last;
                cursor.head[k] = t.entries[size_t(first)].number;
                cursor.check_side[k] = g == kSides;
            }
        }
    }
    return NearOpen::Merge;
}

int32_t World::next_near(NearCursor& cursor, int32_t& distance) const {
    const UnitTiles& t = scratch.tiles;
    const NearQuery& q = cursor.query;
    const NearBox& box = cursor.box;
    for (;;) {
        int32_t k = -1;
        int32_t number = INT32_MAX;
        for (int32_t i = 0; i < cursor.lists; ++i) {
            if (cursor.head[i] < number) {
                number = cursor.head[i];
                k = i;
            }
        }
        // Every list runs in number order, so the least head at or past `before` ends the query.
        if (k < 0 || number >= q.before) return -1;
        const UnitTiles::Entry& e = t.entries[size_t(cursor.at[k])];
        cursor.head[k] = ++cursor.at[k] < cursor.end[k] ? t.entries[size_t(cursor.at[k])].number : INT32_MAX;
        if (e.bucket_row < box.wr0 || e.bucket_row > box.wr1 || e.bucket_col < box.wc0 || e.bucket_col > box.wc1) {
            continue;
        }
        if (cursor.check_side[k] && units[size_t(t.unit[size_t(number)])].side == q.own) continue;
        const int32_t d = hex_distance(q.centre, e.hex);
        if (d > q.radius || d <= q.beyond) continue;
        distance = d;
        return number;
    }
}

bool World::mark_enemies_near(const NearQuery& query, size_t& first_word, size_t& end_word) const {
    const UnitTiles& t = scratch.tiles;
    const Side own = query.own;
    if (!t.ready) return false;
    first_word = end_word = 0;
    NearBox box;
    if (!near_box(*this, query, box)) return true;
    MarkFinds find{t, query, box};
    if (query.unseen >= 0 && query.unseen < UnitTiles::kUnseenLists && uint8_t(own) < kSides) {
        UnitTiles::Unseen& list = t.unseen[query.unseen];
        refresh_unseen(t, list, own, query.seen_until);
        mark_unseen(*this, list, find);
    } else {
        mark_other_sides(*this, find);
    }
    if (find.high >= 0) {
        first_word = size_t(find.low) >> 6;
        end_word = (size_t(find.high) >> 6) + 1;
    }
    return true;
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
    nearest_hostile(*this, centre, r, observer, kPlanningMemoryMin, best_distance, best_id);
}

void World::nearest_recent_hostile(HexCoord centre, int32_t r, int32_t observer, int32_t& best_distance,
                                   int32_t& best_id, HexCoord& best_position) const {
    const Unit* o = find_unit(observer);
    if (o == nullptr) return;
    const NearestEnemy n = nearest_hostile(*this, centre, r, *o, kStandoffMemoryMin, best_distance, best_id);
    if (n.id >= 0) best_position = n.position;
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
        if (!e.alive || e.side == kPlayerSide || e.visible_until[kPlayerIndex] <= minute) continue;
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
