/*
 * Places settlements on a generated map in three steps that generate_settlements runs in order.
 * scatter_settlements draws at most one candidate per 20 by 20 block of hexes and gives it a
 * population, a radius and a name not yet used. sort_and_cap_settlements orders the list largest
 * first and keeps at most kMaxSettlements. stamp_built_up_areas then marks the hexes around each
 * settlement as built-up and writes its list index into them, so it must run after the sort and
 * cap. All random choices come from one xorshift state seeded from ctx.seed, so the order of draws
 * fixes the map.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "map/generator.h"
#include "map/noise.h"
#include "map/random.h"

namespace quarn {

// Population is 1500 / u^0.9, so a small draw gives a big town. For example, u = 0.5 gives about
// 2,799 and u = 0.01 gives about 94,640. A u of 1e-6 or less, or any result of 1,800,000 or more,
// gives the 1,800,000 cap; the guard also keeps the division away from zero.
int32_t settlement_population(double u) {
    if (u > 1e-6) {
        const double p = 1500 / std::pow(u, 0.9);
        if (p < 1800000) return int32_t(p);
    }
    return 1800000;
}

// Radius in hexes by population band. For example, the 94,640 town above falls in the 60,000 band
// and gets 2, while anything under 15,000 covers only its own hex.
int32_t settlement_radius(int32_t population) {
    if (population > 599999) return 5;
    if (population > 199999) return 3;
    if (population > 59999) return 2;
    if (population > 14999) return 1;
    return 0;
}

void scatter_settlements(Map& map, const GenContext& ctx, const std::vector<uint8_t>& proximity) {
    // The two discarded draws are part of the fixed sequence, so removing them changes every map
    // made from a given seed.
    uint64_t state = uint64_t(ctx.seed) * 7919u + 13u;
    next_random(state);
    next_random(state);
    // An empty map gets no settlements.
    if (ctx.rows <= 0 || ctx.cols <= 0) return;

    // Names used so far on this map, so that each new town's name can be checked against them.
    std::unordered_set<std::string> names;
    // Blocks on the right and bottom edges may be partial.
    for (int32_t by = 0; by < ctx.rows; by += 20) {
        for (int32_t bx = 0; bx < ctx.cols; bx += 20) {
            // Both draws are taken even when the hex falls off the map, so blocks stay in step.
            const int32_t col = bx + int32_t(random_below(state, 20));
            const int32_t row = by + int32_t(random_below(state, 20));
            // A draw that lands past the edge of a partial block yields no candidate.
            if (col >= ctx.cols || row >= ctx.rows) continue;
            const int32_t index = map.cell_index(col, row);
            const MapCell& c = map.cells[size_t(index)];
            // Water and marsh never take a settlement, and neither does ground above elevation
            // 750.
            if (c.terrain == uint8_t(TerrainClass::Water) || c.terrain == uint8_t(TerrainClass::Marsh)) continue;
            if (c.elevation > 750) continue;

            // The chance rises 0.06 per proximity step and drops 0.12 above elevation 400. For
            // example, proximity 3 at elevation 500 gives 0.32 + 0.18 - 0.12 = 0.38. Since
            // random_unit is below 1, a p of 1 or more always keeps the candidate. This draw is
            // taken only for cells that passed the tests above.
            double p = 0.06 * proximity[size_t(index)] + 0.32;
            if (c.elevation > 400) p = p - 0.12;
            if (!(p > random_unit(state))) continue;

            const int32_t population = settlement_population(random_unit(state));
            const double x = cell_x_km(col, row);
            const double y = cell_y_km(row);
            // A town is German when its x position lies west of a line at 0.3 of the map width,
            // moved by 0.05 times the noise value.
            const bool german = x / ctx.width_km < 0.05 * fbm(x / 50, y / 50, ctx.d + 15, 2) + 0.3;

            std::string name;
            // Each try consumes draws from the shared state.
            for (int attempt = 0; attempt < 20; ++attempt) {
                name = make_town_name(state, german);
                if (names.count(name) == 0) break;
            }
            // After 20 taken names the last one is used anyway; inserting it again is harmless.
            names.insert(name);

            Settlement s;
            s.name = std::move(name);
            s.hex = HexCoord{col, row};
            s.population = population;
            s.radius = settlement_radius(population);
            map.settlements.push_back(std::move(s));
        }
    }
}

// A stable sort keeps scatter order among equal populations, so ties come out the same on every
// run.
void sort_and_cap_settlements(Map& map) {
    std::stable_sort(map.settlements.begin(), map.settlements.end(),
                     [](const Settlement& a, const Settlement& b) { return a.population > b.population; });
    if (map.settlements.size() > size_t(kMaxSettlements)) map.settlements.resize(size_t(kMaxSettlements));
}

// Larger settlements come first in the list and claim hexes first. Because a claimed cell is
// skipped, where areas overlap the larger town keeps the hex.
void stamp_built_up_areas(Map& map, uint32_t d) {
    const int32_t count = int32_t(map.settlements.size());
    for (int32_t i = 0; i < count; ++i) {
        const Settlement& s = map.settlements[size_t(i)];
        const int32_t r = s.radius;
        if (r < 0) continue;
        // Every hex within distance r lies in this row and column window.
        for (int32_t row = s.hex.row - r; row <= s.hex.row + r; ++row) {
            for (int32_t col = s.hex.col - r - 1; col <= s.hex.col + r + 1; ++col) {
                if (!map.in_bounds(col, row)) continue;
                const int32_t dist = hex_distance(s.hex, HexCoord{col, row});
                if (dist > r) continue;
                MapCell& c = map.cell(col, row);
                // Water never becomes built-up, and a cell already claimed by an earlier
                // settlement keeps its owner.
                if (c.terrain == uint8_t(TerrainClass::Water) || c.settlement != kNoSettlement) continue;
                uint8_t cover;
                // For radius 3, distances 0 and 1 get cover 20, distance 2 gets 10 and distance 3
                // is the ragged edge. For radius 0 or 1, every hex lands in this first branch with
                // cover 10, so there is no ragged edge.
                if (dist < 2) {
                    cover = r < 2 ? 10 : 20;
                } else if (dist < r) {
                    cover = 10;
                } else {
                    // The outer ring is ragged: only where the edge noise is not negative.
                    const double x = cell_x_km(col, row);
                    const double y = cell_y_km(row);
                    // The negated test also skips a NaN noise value.
                    if (!(fbm(x / 1.5, y / 1.5, d + 16, 2) >= 0)) continue;
                    cover = 10;
                }
                c.terrain = uint8_t(TerrainClass::BuiltUp);
                c.cover = cover;
                // This is the settlement's index in the sorted, capped list.
                c.settlement = uint16_t(i);
            }
        }
    }
}

void generate_settlements(Map& map, const GenContext& ctx, const std::vector<uint8_t>& proximity,
                          GenStats& stats) {
    const int64_t t = monotonic_ns();
    scatter_settlements(map, ctx, proximity);
    sort_and_cap_settlements(map);
    stamp_built_up_areas(map, ctx.d);
    stats.settlements = int32_t(map.settlements.size());
    stats.cities = 0;
    for (const Settlement& s : map.settlements) {
        // Cities are towns of 60,000 and more, the same band that gets a radius of 2 or more.
        if (s.population > 59999) ++stats.cities;
    }
    stats.ms_settlements = ms_since(t);
}

}  // namespace quarn
