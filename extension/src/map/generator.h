#pragma once
// The procedural map generator: terrain, rivers, land cover, settlements and the transport network.
// The map depends only on the seed and the chunk counts; every phase can also be run on its own
// over a hand-built map, which is how the tests reach each rule.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "map/map.h"

namespace quarn {

struct GenParams {
    uint32_t seed = 0;
    int32_t chunks_x = 0;  // map width in chunks of 64 hexes
    int32_t chunks_y = 0;  // map height in chunks of 64 hexes
};

// Phase timings (wall milliseconds) and content counts of a generated or loaded map.
struct GenStats {
    double ms_total = 0.0;
    double ms_terrain = 0.0;      // elevation plus land cover
    double ms_rivers = 0.0;       // tracing, bed lowering and proximity
    double ms_settlements = 0.0;
    double ms_roads = 0.0;
    double ms_rail = 0.0;
    int32_t settlements = 0;
    int32_t cities = 0;           // population above 59999
    int32_t water_hexes = 0;
    int32_t forest_hexes = 0;
    int32_t marsh_hexes = 0;
    int32_t built_up_hexes = 0;
    int32_t farmland_hexes = 0;
    int32_t open_hexes = 0;       // open ground and any unknown class
    int32_t road_hexes = 0;
    int32_t rail_hexes = 0;
    int32_t river_hexes = 0;
    int32_t bridge_hexes = 0;
};

// One of the fixed river courses; ends are fractions of cols - 1 and rows - 1.
struct RiverCourse {
    double from_col;
    double from_row;
    double to_col;
    double to_row;
    uint8_t major;
};
inline constexpr int kRiverCount = 11;
extern const RiverCourse kRiverCourses[kRiverCount];

// What every phase derives from the seed and the map size.
struct GenContext {
    uint32_t seed = 0;  // the map seed
    uint32_t d = 0;     // derived seed, seed * 0x9E3779B1 with wrap-around
    int32_t cols = 0;
    int32_t rows = 0;
    double width_km = 0.0;   // W
    double height_km = 0.0;  // H
};

// Context for a map already sized to its chunks.
GenContext make_gen_context(const Map& map, uint32_t seed);

// Cell position in kilometres east of the west edge and south of the north edge.
inline double cell_x_km(int32_t col, int32_t row) { return ((col + 0.5 * (row & 1)) * 500.0) / 1000.0; }
inline double cell_y_km(int32_t row) { return (row * 433.01270189221935) / 1000.0; }

// Wall time for the phase timings, from a monotonic clock.
inline int64_t monotonic_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
inline double ms_since(int64_t start_ns) { return double(monotonic_ns() - start_ns) / 1e6; }

// Builds the whole map in place. Name, EPSG code and grid origin are left as they are.
GenStats generate_map(const GenParams& params, Map& map);

// --- The phases, in the order generate_map runs them ---

// Sea, ridges, hills and lakes: elevation and Water/open ground for every cell.
void generate_elevation(Map& map, const GenContext& ctx);
// The eleven rivers, then the river beds lowered by 12 m (at least 1).
void generate_rivers(Map& map, const GenContext& ctx);
// 3 on a river cell, 2 next to one, 1 two steps away, 0 elsewhere; one byte per cell index.
void compute_river_proximity(const Map& map, std::vector<uint8_t>& proximity);
// Marsh, forest, farmland and open ground on every land cell.
void generate_land_cover(Map& map, const GenContext& ctx, const std::vector<uint8_t>& proximity);

// Settlement phase: scatter, sort and cap, then stamp the built-up areas; sets the settlement
// counts and ms_settlements.
void generate_settlements(Map& map, const GenContext& ctx, const std::vector<uint8_t>& proximity,
                          GenStats& stats);
// One draw per 20 x 20 block; appends the settlements unsorted.
void scatter_settlements(Map& map, const GenContext& ctx, const std::vector<uint8_t>& proximity);
// Largest first (ties keep their order), then at most 65534.
void sort_and_cap_settlements(Map& map);
// Marks the built-up area of every settlement, largest first; a claimed hex is never retaken.
void stamp_built_up_areas(Map& map, uint32_t d);
// Built-up radius in hexes for a population: 0, 1, 2, 3 or 5.
int32_t settlement_radius(int32_t population);
// Population from a unit draw, 1500 to 1800000.
int32_t settlement_population(double u);

// A German or Polish town name; takes two draws (German) or three or four (Polish) from state.
std::string make_town_name(uint64_t& state, bool german);

}  // namespace quarn
