/*
 * Lays roads and railways between settlements by path-searching between nearby pairs over
 * building-cost functions and linking each found path into the map. add_transport_network runs a
 * road pass and then a rail pass through build_pass. For each eligible settlement, build_pass
 * takes its nearest eligible partners from gather_candidates, searches each unordered pair once
 * with one shared HexPathfinder, and hands each found path to a callback that links consecutive
 * hexes. Cells already flagged as road, major road or rail cost less to build through, so earlier
 * routes can draw later ones onto them. Bridges are flagged only after both passes.
 */
#include "map/transport.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "map/generator.h"
#include "map/pathfinder.h"

namespace quarn {

namespace {

// Node limit and the two weighting parameters, passed unchanged to every search.
constexpr int32_t kSearchLimit = 250000;
constexpr float kSearchH = 0.3f;
constexpr float kSearchW = 1.6f;

// Absolute elevation difference between the two cells.
float height_step(const MapCell& from, const MapCell& to) {
    return float(std::abs(int32_t(to.elevation) - int32_t(from.elevation)));
}

// A partner settlement's list index and its hex distance.
struct Candidate {
    int32_t distance;
    int32_t index;
};

// Partners of settlement i within max_distance whose population passes the filter,
// nearest first, ties by index.
template <class Eligible>
void gather_candidates(const Map& map, int32_t i, int32_t max_distance, Eligible&& eligible,
                       std::vector<Candidate>& out) {
    out.clear();
    const HexCoord at = map.settlements[size_t(i)].hex;
    const int32_t count = int32_t(map.settlements.size());
    for (int32_t j = 0; j < count; ++j) {
        // Skips the settlement itself and any partner the filter rejects.
        if (j == i || !eligible(map.settlements[size_t(j)])) continue;
        const int32_t d = hex_distance(at, map.settlements[size_t(j)].hex);
        if (d <= max_distance) out.push_back(Candidate{d, j});
    }
    std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.index < b.index;
    });
}

// One pass of the network: for each eligible settlement, up to `limit` nearest partners, each
// unordered pair searched at most once. on_path receives i, j and the path's cell indices.
template <class Eligible, class Limit, class Cost, class OnPath>
void build_pass(Map& map, HexPathfinder& finder, int32_t max_distance, Eligible&& eligible, Limit&& limit_of,
                Cost&& cost, OnPath&& on_path) {
    // Pairs are stored as (smaller, larger), so i to j and j to i count as one.
    std::set<std::pair<int32_t, int32_t>> done;
    std::vector<Candidate> candidates;
    std::vector<int32_t> path;
    const int32_t count = int32_t(map.settlements.size());
    for (int32_t i = 0; i < count; ++i) {
        if (!eligible(map.settlements[size_t(i)])) continue;
        gather_candidates(map, i, max_distance, eligible, candidates);
        // A settlement with fewer partners in range than its limit tries them all.
        const size_t limit = std::min(size_t(limit_of(map.settlements[size_t(i)].population)), candidates.size());
        for (size_t k = 0; k < limit; ++k) {
            const int32_t j = candidates[k].index;
            // A pair already tried (found or not) still uses up this slot.
            if (!done.insert({std::min(i, j), std::max(i, j)}).second) continue;
            const PathResult result = finder.find(map.settlements[size_t(i)].hex, map.settlements[size_t(j)].hex,
                                                  cost, path, kSearchLimit, kSearchH, kSearchW);
            if (result.found()) on_path(i, j, path);
        }
    }
}

}  // namespace

// Only the target cell sets the cost. For example, stepping 20 m up into forest with a river and
// no bridge costs (1.8 + 5) + 20 x 0.06 = 8.0. The same step costs 3.2 if the cell already has a
// road and 2.4 if it has a major road. Water returns -1, which means impassable.
float road_edge_cost(const Map& map, int32_t a, int32_t b) {
    const MapCell& from = map.cells[size_t(a)];
    const MapCell& to = map.cells[size_t(b)];
    if (to.terrain == uint8_t(TerrainClass::Water)) return -1.0f;
    float base = 1.0f;
    if (to.terrain == uint8_t(TerrainClass::Forest)) base = 1.8f;
    else if (to.terrain == uint8_t(TerrainClass::Marsh)) base = 3.5f;
    else if (to.terrain == uint8_t(TerrainClass::BuiltUp)) base = 0.9f;
    if (to.has(kFlagRiver) && !to.has(kFlagBridge)) base = base + 5.0f;
    float cost = height_step(from, to) * 0.06f + base;
    if (to.has(kFlagMajorRoad)) cost = cost * 0.3f;
    else if (to.has(kFlagRoad)) cost = cost * 0.4f;
    return cost;
}

// Rises weigh 0.2 per unit, over three times the road weight. For example, a 20 m rise on open
// ground costs 1 + 4 = 5, or 1.75 where rail already runs. Built-up ground gets no discount.
float rail_edge_cost(const Map& map, int32_t a, int32_t b) {
    const MapCell& from = map.cells[size_t(a)];
    const MapCell& to = map.cells[size_t(b)];
    if (to.terrain == uint8_t(TerrainClass::Water)) return -1.0f;
    float base = 1.0f;
    if (to.terrain == uint8_t(TerrainClass::Forest)) base = 1.5f;
    else if (to.terrain == uint8_t(TerrainClass::Marsh)) base = 4.0f;
    if (to.has(kFlagRiver) && !to.has(kFlagBridge)) base = base + 6.0f;
    float cost = height_step(from, to) * 0.2f + base;
    if (to.has(kFlagRail)) cost = cost * 0.35f;
    return cost;
}

// The finder is bound to the map once and serves both passes.
void add_transport_network(Map& map, bool roads, bool rail, GenStats* stats) {
    HexPathfinder finder;
    finder.bind(&map);
    int64_t t = monotonic_ns();

    if (roads) {
        // Every settlement with a non-negative population takes part: 5 partners above 59,999, 3
        // above 14,999 and 2 otherwise, within 70 hexes.
        auto eligible = [](const Settlement& s) { return s.population >= 0; };
        auto limit_of = [](int32_t population) { return population > 59999 ? 5 : (population > 14999 ? 3 : 2); };
        auto cost = [&map](int32_t a, int32_t b) { return road_edge_cost(map, a, b); };
        auto lay = [&map](int32_t i, int32_t j, const std::vector<int32_t>& path) {
            const Settlement& si = map.settlements[size_t(i)];
            // A road is major only when both ends have 40,000 or more. Then the start hex and
            // every path cell get the major flag.
            const bool major = si.population >= 40000 && map.settlements[size_t(j)].population >= 40000;
            if (major) map.cell(si.hex).flags |= kFlagMajorRoad;
            HexCoord prev = si.hex;
            for (const int32_t index : path) {
                const HexCoord h = map.index_to_hex(index);
                map.link(prev, h, kLinkRoad);
                if (major) map.cells[size_t(index)].flags |= kFlagMajorRoad;
                prev = h;
            }
        };
        build_pass(map, finder, 70, eligible, limit_of, cost, lay);
    }
    // The road time is written even when roads are off.
    if (stats != nullptr) stats->ms_roads = ms_since(t);
    t = monotonic_ns();

    if (rail) {
        // Only towns above 24,999 get rail: 3 partners above 99,999 and 2 otherwise, within 220
        // hexes.
        auto eligible = [](const Settlement& s) { return s.population > 24999; };
        auto limit_of = [](int32_t population) { return population > 99999 ? 3 : 2; };
        auto cost = [&map](int32_t a, int32_t b) { return rail_edge_cost(map, a, b); };
        auto lay = [&map](int32_t i, int32_t, const std::vector<int32_t>& path) {
            HexCoord prev = map.settlements[size_t(i)].hex;
            for (const int32_t index : path) {
                const HexCoord h = map.index_to_hex(index);
                map.link(prev, h, kLinkRail);
                prev = h;
            }
        };
        build_pass(map, finder, 220, eligible, limit_of, cost, lay);
    }
    if (stats != nullptr) stats->ms_rail = ms_since(t);

    // Bridges are set only now, so every river cell carried its penalty while the lines were laid.
    for (MapCell& c : map.cells) {
        // Only road cells get bridges; a rail line alone over a river gets none.
        if (c.has(kFlagRoad) && c.has(kFlagRiver)) c.flags |= kFlagBridge;
    }
}

}  // namespace quarn
