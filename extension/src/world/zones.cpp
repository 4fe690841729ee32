// Contact zones: how near each live unit stands to the nearest enemy, by true positions.
//
// A zone only asks whether an enemy in the bucket window stands within the contact range, and
// whether one stands within the Warm range. Thousands of units can crowd the same buckets, so the live
// listed units are first sorted by bucket and side: a unit then reads only the enemies' lists, its
// own bucket first, and skips buckets too far off to hold an answer.

#include <algorithm>

#include "world/world.h"

namespace quarn {

namespace {

constexpr int32_t kSideGroups = kSides + 1;  // the sides, then one for side bytes out of range

// An enemy within this many hexes makes a unit Warm.
constexpr int32_t kWarmRange = 80;
// An enemy within the contact range, the unit's weapon range but at least this many hexes, makes
// it Hot, and it stays Hot for kHotMinutes after the last such minute.
constexpr int32_t kContactFloor = 20;
constexpr int64_t kHotMinutes = 30;

int32_t side_group(Side s) { return uint8_t(s) < kSides ? int32_t(s) : kSides; }

// Lower bound of the hex distance from `at` to any hex of bucket (row, col): a step changes the
// row and the column by one at most.
int64_t bucket_reach(HexCoord at, int64_t row, int64_t col) {
    const int64_t r0 = row * kBucketSize;
    const int64_t c0 = col * kBucketSize;
    const int64_t dr = std::max<int64_t>({0, r0 - at.row, int64_t(at.row) - (r0 + kBucketSize - 1)});
    const int64_t dc = std::max<int64_t>({0, c0 - at.col, int64_t(at.col) - (c0 + kBucketSize - 1)});
    return std::max(dr, dc);
}

// Whether the world has a bucket grid the size its rows and columns say.
bool has_grid(const World& w) {
    const int32_t cols = w.derived.bucket_cols;
    const int32_t rows = w.derived.bucket_rows;
    return cols > 0 && rows > 0 && w.derived.buckets.size() == size_t(int64_t(cols) * rows);
}

// The live listed units by bucket and side group, in a counting sort, into the zone scratch.
void sort_zone_lists(World& w, bool grid) {
    std::vector<int32_t>& start = w.scratch.zone_start;
    std::vector<HexCoord>& hexes = w.scratch.zone_hex;
    std::vector<uint8_t>& sides = w.scratch.zone_side;
    const std::vector<std::vector<int32_t>>& buckets = w.derived.buckets;
    start.assign(grid ? buckets.size() * kSideGroups + 1 : 1, 0);
    if (!grid) return;
    for (size_t b = 0; b < buckets.size(); ++b) {
        for (int32_t id : buckets[b]) {
            const Unit* e = w.find_unit(id);
            if (e != nullptr && e->alive) ++start[b * kSideGroups + size_t(side_group(e->side)) + 1];
        }
    }
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    hexes.resize(size_t(start.back()));
    sides.resize(size_t(start.back()));
    for (size_t b = 0; b < buckets.size(); ++b) {
        for (int32_t id : buckets[b]) {
            const Unit* e = w.find_unit(id);
            if (e == nullptr || !e->alive) continue;
            // Each start walks to the end of its list, then all shift back one below.
            const size_t slot = size_t(start[b * kSideGroups + size_t(side_group(e->side))]++);
            hexes[slot] = e->hex;
            sides[slot] = uint8_t(e->side);
        }
    }
    for (size_t i = start.size() - 1; i > 0; --i) start[i] = start[i - 1];
    start[0] = 0;
}

// What the zone of a unit rests on: an enemy listed in its window within the contact range, or
// at least one within the Warm range.
struct Contact {
    bool in_contact = false;
    bool within_warm = false;
};

// The sorted lists and the grid's size, read once for every unit.
struct ZoneLists {
    int32_t cols = 0;
    int32_t rows = 0;
    const int32_t* start = nullptr;
    const HexCoord* hexes = nullptr;
    const uint8_t* sides = nullptr;
};

Contact contact_of(const ZoneLists& lists, const Unit& u, int32_t contact, int64_t k) {
    const int32_t cols = lists.cols;
    const int32_t rows = lists.rows;
    const int32_t* start = lists.start;
    const HexCoord* hexes = lists.hexes;
    const uint8_t* sides = lists.sides;
    Contact c;
    const int64_t bc = bucket_of(u.hex.col);
    const int64_t br = bucket_of(u.hex.row);
    const int64_t row0 = std::max<int64_t>(br - k, 0);
    const int64_t row1 = std::min<int64_t>(br + k, rows - 1);
    const int64_t col0 = std::max<int64_t>(bc - k, 0);
    const int64_t col1 = std::min<int64_t>(bc + k, cols - 1);
    const int32_t own = side_group(u.side);
    // Whether the bucket lists an enemy within `limit`; notes any within the Warm range on the way.
    const auto enemy_within = [&](int64_t row, int64_t col, int32_t limit) {
        const size_t base = size_t(row * cols + col) * kSideGroups;
        for (int32_t g = 0; g < kSideGroups; ++g) {
            if (g == own && g < kSides) continue;
            for (int32_t i = start[base + size_t(g)]; i < start[base + size_t(g) + 1]; ++i) {
                if (sides[size_t(i)] == uint8_t(u.side)) continue;
                const int32_t d = hex_distance(u.hex, hexes[size_t(i)]);
                if (d <= kWarmRange) c.within_warm = true;
                if (d <= limit) return true;
            }
        }
        return false;
    };
    // The unit's own bucket first, where contact is likeliest, then the rest of the window near
    // enough to hold an enemy within the contact range.
    const bool own_listed = br >= 0 && br < rows && bc >= 0 && bc < cols;
    if (own_listed) c.in_contact = enemy_within(br, bc, contact);
    for (int64_t row = row0; row <= row1 && !c.in_contact; ++row) {
        for (int64_t col = col0; col <= col1 && !c.in_contact; ++col) {
            if ((own_listed && row == br && col == bc) || bucket_reach(u.hex, row, col) > contact) continue;
            c.in_contact = enemy_within(row, col, contact);
        }
    }
    // Without contact, the buckets farther than the contact range but within the Warm range.
    for (int64_t row = row0; row <= row1 && !c.in_contact && !c.within_warm; ++row) {
        for (int64_t col = col0; col <= col1 && !c.within_warm; ++col) {
            const int64_t reach = bucket_reach(u.hex, row, col);
            if (reach <= contact || reach > kWarmRange) continue;
            enemy_within(row, col, kWarmRange);
        }
    }
    return c;
}

}  // namespace

void World::update_zones() {
    stats.hot = stats.warm = stats.cold = stats.alive = 0;
    const bool grid = has_grid(*this);
    sort_zone_lists(*this, grid);
    const ZoneLists lists{derived.bucket_cols, derived.bucket_rows, scratch.zone_start.data(), scratch.zone_hex.data(),
                          scratch.zone_side.data()};
    for (Unit& u : units) {
        if (!u.alive) continue;
        const int32_t w = u.weapon_range();
        const int32_t contact = w > kContactFloor ? w : kContactFloor;
        // Long-range guns look farther than the Warm range.
        const int64_t k = window_reach(std::max(w, kWarmRange));
        const Contact c = grid ? contact_of(lists, u, contact, k) : Contact{};
        if (c.in_contact) u.hot_until = minute + kHotMinutes;
        if (minute < u.hot_until) {
            u.zone = Zone::Hot;
            ++stats.hot;
        } else if (!c.within_warm) {
            u.zone = Zone::Cold;
            ++stats.cold;
        } else {
            u.zone = Zone::Warm;
            ++stats.warm;
        }
        ++stats.alive;
    }
}

}  // namespace quarn
