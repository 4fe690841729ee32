/*
 * Builds a whole map in place from a seed and chunk counts by running fixed phases in order over
 * the shared `Map` cells. Elevation comes first and marks sea and lakes as Water. Rivers are
 * traced next and stop at water; their flags feed the proximity bytes, and land cover reads both.
 * Every noise field takes its seed from the context's derived seed `d` plus a fixed offset, so
 * each field is its own. Noise is evaluated a whole row of a column strip at a time through
 * `RowField`.
 */
#include "map/generator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_set>

#include "map/noise.h"
#include "map/transport.h"

namespace quarn {

// The first six courses are major (last field 1) and the other five minor. For example, 0.36 on a
// 128-column map starts at column int(0.36 * 127) = 45.
const RiverCourse kRiverCourses[kRiverCount] = {
    {0.36, 1.0, 0.25, 0.0, 1},  {0.74, 1.0, 0.48, 0.55, 1}, {0.48, 0.55, 0.56, 0.0, 1},
    {0.02, 0.8, 0.12, 0.0, 1},  {0.62, 0.62, 0.33, 0.45, 1}, {0.99, 0.55, 0.58, 0.4, 1},
    {0.56, 0.3, 0.33, 0.36, 0}, {0.18, 0.76, 0.1, 0.45, 0}, {0.64, 0.8, 0.51, 0.6, 0},
    {0.9, 0.2, 0.57, 0.18, 0},  {0.47, 0.95, 0.36, 0.7, 0},
};

GenContext make_gen_context(const Map& map, uint32_t seed) {
    GenContext ctx;
    ctx.seed = seed;
    // Unsigned multiply wraps modulo 2^32; the phases add small distinct offsets to `d` rather
    // than to the seed itself.
    ctx.d = seed * 0x9E3779B1u;
    ctx.cols = map.cols();
    ctx.rows = map.rows();
    // Width is cols times the 500 m hex pitch, e.g. 128 columns give 64 km; height uses the 433.01
    // m row pitch, so the last row's yf stays below 1.
    ctx.width_km = (ctx.cols * 500.0) / 1000.0;
    ctx.height_km = (ctx.rows * 433.01270189221935) / 1000.0;
    return ctx;
}

GenStats generate_map(const GenParams& params, Map& map) {
    assert(params.chunks_x >= 1 && params.chunks_x <= kMaxChunksPerSide);
    assert(params.chunks_y >= 1 && params.chunks_y <= kMaxChunksPerSide);
    assert(int64_t(params.chunks_x) * params.chunks_y <= kMaxGeneratedChunks);

    GenStats stats;
    const int64_t t0 = monotonic_ns();
    // The map must be sized before the context is made, because `make_gen_context` reads cols and
    // rows from it.
    map.reset(params.chunks_x, params.chunks_y);
    const GenContext ctx = make_gen_context(map, params.seed);

    int64_t t = monotonic_ns();
    generate_elevation(map, ctx);
    stats.ms_terrain = ms_since(t);

    t = monotonic_ns();
    std::vector<uint8_t> proximity;
    generate_rivers(map, ctx);
    // Proximity needs every river flag set, so it is computed only after all rivers are traced.
    compute_river_proximity(map, proximity);
    stats.ms_rivers = ms_since(t);

    t = monotonic_ns();
    generate_land_cover(map, ctx, proximity);
    // Added rather than assigned, so `ms_terrain` covers both elevation and land cover.
    stats.ms_terrain += ms_since(t);

    generate_settlements(map, ctx, proximity, stats);
    add_transport_network(map, true, true, &stats);
    // Runs after settlements and transport so the counts include built-up, road and rail cells.
    map.count_stats(stats);
    stats.ms_total = ms_since(t0);
    return stats;
}

namespace {

// Noise fields are evaluated over strips of at most this many columns, which bounds the per-column
// tables of a very wide map.
constexpr int32_t kStripColumns = 2048;

// One noise field of a phase, at the point (x / scale, y / scale), evaluated a whole row of a strip
// at a time.
struct RowField {
    double scale;
    uint32_t seed;
    int octaves;
    FbmRow noise;
    // Odd rows sit half a hex east, so a column's x depends only on row parity; two precomputed
    // tables serve every row of the strip.
    std::vector<double> px[2];  // x / scale of every column of the strip, by row parity
    std::vector<double> value;  // the field along the last row evaluated

    RowField(double field_scale, uint32_t field_seed, int field_octaves)
        : scale(field_scale), seed(field_seed), octaves(field_octaves) {}

    // Must run for each strip before `eval`; it rebinds the noise to this strip's column positions
    // and sizes `value` to match.
    void bind_strip(int32_t first_col, int32_t count) {
        for (int parity = 0; parity < 2; ++parity) {
            px[parity].resize(size_t(count));
            for (int32_t k = 0; k < count; ++k) px[parity][size_t(k)] = cell_x_km(first_col + k, parity) / scale;
        }
        noise.init(seed, octaves, px[0].data(), px[1].data(), count);
        value.resize(size_t(count));
    }

    // The returned reference is overwritten by the next `eval` on this field, so each row's values
    // must be used before the field is evaluated again.
    const std::vector<double>& eval(int32_t row, double y) {
        noise.eval(row & 1, y / scale, value.data());
        return value;
    }
};

// The noise values at one cell that shape its height; `lake` counts only in a lake row.
struct ElevationNoise {
    double base, detail, rise, ridge, hill, coast_detail, coast, lake;
};

// The height of one cell a fraction yf of the map's height south of its north edge: sea north of the
// coast line, a lake where the lake field rises in a lake row, else open ground on the hills and ridges.
void elevate_cell(MapCell& c, double yf, bool lake_row, const ElevationNoise& n) {
    // Ridge weight s3 rises from 0 to 1 as yf + 0.06 * rise goes from 0.74 to 0.97, so high ridges
    // appear only in the south.
    const double s3 = smoothstep01((0.06 * n.rise + yf - 0.74) / 0.22999999999999998);
    // r is 1 where the ridge noise is 0 and reaches 0 at |ridge| of about 0.59. For example, ridge
    // 0.2 gives r = 0.66 and ridge_height = 1500 * 0.4356 + 180, about 833 m.
    double r = 1 - 1.7 * std::fabs(n.ridge);
    double ridge_height;
    if (r < 0) {
        r = 0;
        ridge_height = 180;
    } else {
        ridge_height = 1500 * r * r + 180;
    }
    // Up to 420 m as the hill field goes from 0.18 to 0.42; at 242 this is scaled by r, so hills
    // vanish where r is 0.
    const double hill_height = 420 * smoothstep01((n.hill - 0.18) / 0.24);
    const double coast_line = 0.018 * n.coast_detail + (0.085 + 0.05 * n.coast);

    if (yf < coast_line) {
        // Depth grows 900 m per unit of yf north of the coast line and is capped at -200. For
        // example, yf 0.05 with a coast line of 0.1 gives -5 - 45 = -50.
        const double v = -5 - 900 * (coast_line - yf);
        c.terrain = uint8_t(TerrainClass::Water);
        c.elevation = v <= -200 ? int16_t(-200) : int16_t(v);
        return;
    }
    const double e = 110 * n.base + 110 + 28 * n.detail + 110 * yf + s3 * ridge_height + r * hill_height;
    // A lake sits 5 m below the ground it replaces, but never below 1, and only where the lake
    // field is high and the base field low.
    if (lake_row && n.lake > 0.34 && n.base < 0.25) {
        c.terrain = uint8_t(TerrainClass::Water);
        c.elevation = e - 5 > 1 ? int16_t(e - 5) : int16_t(1);
        return;
    }
    c.terrain = uint8_t(TerrainClass::OpenGround);
    // Land is held between 1 and 2400 m; the cast drops the fraction.
    c.elevation = e >= 2400 ? int16_t(2400) : (e > 1 ? int16_t(e) : int16_t(1));
}

// The way a river heads from a hex centre: towards its target, turned by noise along the distance
// it has run.
Point2 river_heading(Point2 here, Point2 target, double travelled, uint32_t seed) {
    // The caller guarantees that here and target are distinct hex centres, so len is never zero.
    // The fbm angle, taken along the distance run, rotates the unit vector.
    double dx = target.x - here.x;
    double dy = target.y - here.y;
    const double len = std::hypot(dx, dy);
    dx = dx / len;
    dy = dy / len;
    const double a = 2.8 * fbm(travelled / 9000, 0.37, seed, 4);
    const double hx = std::cos(a) * dx - std::sin(a) * dy;
    const double hy = std::sin(a) * dx + std::cos(a) * dy;
    return Point2{hx, hy};
}

// The neighbour on the map, not yet on this river, whose direction lies nearest the heading (the
// first in neighbour order among equals); false when there is none.
bool river_step(const Map& map, HexCoord cur, Point2 heading, const std::unordered_set<int32_t>& visited,
                HexCoord& best_hex) {
    const Point2 here = hex_center(cur);
    // Scores are cosines in [-1, 1], so a start of -2 lets the first unvisited neighbour always
    // win; strict > keeps the first of equal scores.
    double best_score = -2;
    int best = -1;
    for (int dir = 0; dir < 6; ++dir) {
        const HexCoord n = hex_neighbour(cur, dir);
        if (!map.in_bounds(n) || visited.count(map.cell_index(n)) != 0) continue;
        const Point2 nc = hex_center(n);
        const double wx = nc.x - here.x;
        const double wy = nc.y - here.y;
        const double score = (wx * heading.x + wy * heading.y) / std::hypot(wx, wy);
        if (score > best_score) {
            best_score = score;
            best = dir;
            best_hex = n;
        }
    }
    return best >= 0;
}

}  // namespace

void generate_elevation(Map& map, const GenContext& ctx) {
    if (ctx.cols <= 0 || ctx.rows <= 0) return;
    const uint32_t d = ctx.d;
    RowField base(140, d + 1, 5);
    RowField detail(16, d + 2, 4);
    RowField rise(70, d + 3, 3);
    RowField ridge(38, d + 4, 5);
    RowField hill(70, d + 5, 4);
    RowField coast_detail(12, d + 7, 3);
    RowField lake(7, d + 8, 3);
    RowField coast_field(90, d + 6, 3);
    std::vector<double> coast[2];
    // Strips split the columns. For example, 5000 columns give strips of 2048, 2048 and 904.
    for (int32_t first = 0; first < ctx.cols; first += kStripColumns) {
        const int32_t count = std::min(kStripColumns, ctx.cols - first);
        for (RowField* f : {&base, &detail, &rise, &ridge, &hill, &coast_detail, &lake, &coast_field}) {
            f->bind_strip(first, count);
        }
        // The coast field has no y: one row of values per row parity serves the whole strip.
        for (int parity = 0; parity < 2; ++parity) {
            coast[parity].resize(size_t(count));
            // 0.5 is already in noise units and is not divided by scale, so the coast value
            // depends only on column and parity.
            coast_field.noise.eval(parity, 0.5, coast[parity].data());
        }

        for (int32_t row = 0; row < ctx.rows; ++row) {
            const double y = cell_y_km(row);
            const double yf = y / ctx.height_km;
            const std::vector<double>& base_v = base.eval(row, y);
            const std::vector<double>& detail_v = detail.eval(row, y);
            const std::vector<double>& rise_v = rise.eval(row, y);
            const std::vector<double>& ridge_v = ridge.eval(row, y);
            const std::vector<double>& hill_v = hill.eval(row, y);
            const std::vector<double>& coast_detail_v = coast_detail.eval(row, y);
            const std::vector<double>& coast_v = coast[row & 1];
            // The lake band depends on the row alone; the lake field is needed only inside it.
            const double band = smoothstep01((yf - 0.1) / 0.07) * (1 - smoothstep01((yf - 0.3) / 0.12));
            const bool lake_row = band > 0.3;
            // Outside lake rows, `lake.value` keeps an earlier row's values (or zeros after the
            // resize); `elevate_cell` ignores them there.
            if (lake_row) lake.eval(row, y);

            for (int32_t k0 = 0; k0 < count; ++k0) {
                const size_t k = size_t(k0);
                const ElevationNoise n{base_v[k], detail_v[k], rise_v[k], ridge_v[k],
                                       hill_v[k], coast_detail_v[k], coast_v[k], lake.value[k]};
                elevate_cell(map.cell(first + k0, row), yf, lake_row, n);
            }
        }
    }
}

// Rivers run in table order, each with seed d + 100 + k, so a later river can end on an earlier
// one. Beds are lowered only after all tracing. River cells are never Water, so a bed at 10 m
// drops to 1.
void generate_rivers(Map& map, const GenContext& ctx) {
    if (ctx.cols <= 0 || ctx.rows <= 0) return;
    for (int k = 0; k < kRiverCount; ++k) {
        const RiverCourse& course = kRiverCourses[k];
        // Fractions of cols - 1 and rows - 1 are truncated, so a fraction of 1.0 lands on the last
        // column or row.
        const HexCoord from{int32_t(course.from_col * (ctx.cols - 1)), int32_t(course.from_row * (ctx.rows - 1))};
        const HexCoord to{int32_t(course.to_col * (ctx.cols - 1)), int32_t(course.to_row * (ctx.rows - 1))};
        map.trace_river(from, to, ctx.d + 100u + uint32_t(k), course.major != 0);
    }
    for (MapCell& c : map.cells) {
        if (c.has(kFlagRiver)) c.elevation = c.elevation - 12 > 1 ? int16_t(c.elevation - 12) : int16_t(1);
    }
}

// Each step links the previous cell to the current one and marks it. `visited` keeps the river
// from stepping back onto itself, and `travelled` advances 500 m a step to drive the heading
// noise. Tracing stops at water, on joining an older river, within one hex of the target, with no
// free neighbour, or after 8000 steps.
void Map::trace_river(HexCoord from, HexCoord to, uint32_t seed, bool major) {
    if (chunks_x <= 0 || chunks_y <= 0) return;
    auto clamp_hex = [this](HexCoord h) {
        h.col = h.col < 0 ? 0 : (h.col > cols() - 1 ? cols() - 1 : h.col);
        h.row = h.row < 0 ? 0 : (h.row > rows() - 1 ? rows() - 1 : h.row);
        return h;
    };
    from = clamp_hex(from);
    to = clamp_hex(to);
    const uint16_t mark = uint16_t(kFlagRiver | (major ? kFlagMajorRiver : 0));
    const Point2 target = hex_center(to);

    std::unordered_set<int32_t> visited;
    int32_t steps = 0;
    double travelled = 0.0;
    bool has_prev = false;
    HexCoord prev;
    HexCoord cur = from;
    for (;;) {
        const int32_t ci = cell_index(cur);
        MapCell& c = cells[size_t(ci)];
        // Sea is reached without marking or linking, so a river ends on its last land cell.
        if (c.terrain == uint8_t(TerrainClass::Water)) return;
        // Within the first 30 steps a river instead crosses an older one, adding its own mark and
        // carrying on.
        if (steps > 30 && c.has(kFlagRiver) && visited.count(ci) == 0) {
            // Past its first 31 cells a river ends where it runs into an older one.
            if (has_prev) link(prev, cur, kLinkRiver);
            return;
        }
        if (has_prev) link(prev, cur, kLinkRiver);
        c.flags |= mark;
        visited.insert(ci);
        // The cell next to or on the target is marked before stopping, so `river_heading` never
        // sees here equal to the target.
        if (hex_distance(cur, to) < 2) return;

        const Point2 heading = river_heading(hex_center(cur), target, travelled, seed);
        HexCoord best_hex;
        if (!river_step(*this, cur, heading, visited, best_hex)) return;
        steps = steps + 1;
        travelled = travelled + 500;
        prev = cur;
        has_prev = true;
        cur = best_hex;
        if (steps >= 8000) return;
    }
}

// Levels only ever rise: ring-one cells are raised to 2, ring-two cells are set to 1 only from 0,
// and river cells are set to 3 last. The result is the highest level any river cell gives a cell,
// whatever the visiting order.
void compute_river_proximity(const Map& map, std::vector<uint8_t>& proximity) {
    proximity.assign(map.cells.size(), 0);
    const int32_t count = int32_t(map.cells.size());
    for (int32_t i = 0; i < count; ++i) {
        if (!map.cells[size_t(i)].has(kFlagRiver)) continue;
        const HexCoord h = map.index_to_hex(i);
        for (int a = 0; a < 6; ++a) {
            const HexCoord n = hex_neighbour(h, a);
            if (!map.in_bounds(n)) continue;
            uint8_t& pn = proximity[size_t(map.cell_index(n))];
            if (pn < 2) pn = 2;
            for (int b = 0; b < 6; ++b) {
                const HexCoord m = hex_neighbour(n, b);
                if (!map.in_bounds(m)) continue;
                uint8_t& pm = proximity[size_t(map.cell_index(m))];
                if (pm == 0) pm = 1;
            }
        }
        proximity[size_t(i)] = 3;
    }
}

void generate_land_cover(Map& map, const GenContext& ctx, const std::vector<uint8_t>& proximity) {
    if (ctx.cols <= 0 || ctx.rows <= 0) return;
    const uint32_t d = ctx.d;
    RowField wet(25, d + 10, 4);
    RowField forest_a(11, d + 11, 5);
    RowField forest_b(60, d + 12, 3);
    RowField fine(3, d + 13, 2);
    for (int32_t first = 0; first < ctx.cols; first += kStripColumns) {
        const int32_t count = std::min(kStripColumns, ctx.cols - first);
        for (RowField* f : {&wet, &forest_a, &forest_b, &fine}) f->bind_strip(first, count);
        for (int32_t row = 0; row < ctx.rows; ++row) {
            bool any_land = false;
            for (int32_t col = first; col < first + count && !any_land; ++col) any_land = map.cell(col, row).is_land();
            // Noise is skipped for rows whose strip holds only water; water cells are never
            // changed.
            if (!any_land) continue;
            const double y = cell_y_km(row);
            const std::vector<double>& wet_v = wet.eval(row, y);
            const std::vector<double>& forest_a_v = forest_a.eval(row, y);
            const std::vector<double>& forest_b_v = forest_b.eval(row, y);
            const std::vector<double>& fine_v = fine.eval(row, y);
            for (int32_t k0 = 0; k0 < count; ++k0) {
                const int32_t col = first + k0;
                const size_t k = size_t(k0);
                const int32_t index = map.cell_index(col, row);
                MapCell& c = map.cells[size_t(index)];
                if (c.terrain == uint8_t(TerrainClass::Water)) continue;
                const double x = cell_x_km(col, row);
                // Up to 0.15 extra wetness across the east quarter, as x / W goes from 0.75 to 1.
                const double east = 0.15 * smoothstep01((x / ctx.width_km - 0.75) * 4);
                // hilly goes from 0 at 280 m to 1 at 700 m.
                const double hilly = smoothstep01((double(c.elevation) - 280) / 420);
                const double forest_n = 0.7 * forest_a_v[k] + 0.5 * forest_b_v[k];
                const int p = proximity[size_t(index)];
                // The forest threshold falls from 0.24 on low ground to 0.02 on hills, so hills
                // are wooded more often.
                const bool forested = forest_n > 0.24 - 0.22 * hilly;

                TerrainClass terrain;
                if (c.elevation <= 169) {
                    // Each proximity level adds 0.12. For example, wet 0.1 at p 2 with no east
                    // term gives 0.34, which is not marsh; river cells themselves never become
                    // marsh.
                    if (wet_v[k] + 0.12 * p + east > 0.36 && !c.has(kFlagRiver)) {
                        terrain = TerrainClass::Marsh;
                    } else if (forested) {
                        terrain = TerrainClass::Forest;
                    } else {
                        terrain = fine_v[k] > -0.12 ? TerrainClass::Farmland : TerrainClass::OpenGround;
                    }
                } else if (forested) {
                    terrain = TerrainClass::Forest;
                } else if (c.elevation <= 899) {
                    terrain = fine_v[k] > -0.12 ? TerrainClass::Farmland : TerrainClass::OpenGround;
                } else {
                    terrain = TerrainClass::OpenGround;
                }
                c.terrain = uint8_t(terrain);
                // Only marsh and forest write `cover`; farmland and open ground keep whatever
                // value the cell had.
                if (terrain == TerrainClass::Marsh) {
                    c.cover = 2;
                } else if (terrain == TerrainClass::Forest) {
                    // Tree heights vary cell by cell from a plain hash, not from the noise.
                    uint32_t h = (uint32_t(col) * 374761393u) ^ (d + 14u) ^ (uint32_t(row) * 668265263u);
                    h = (h ^ (h >> 13)) * 1274126177u;
                    const uint32_t g = h ^ (h >> 16);
                    // g % 10 gives tree cover from 14 to 23.
                    c.cover = uint8_t(14 + g % 10);
                }
            }
        }
    }
}

void Map::count_stats(GenStats& stats) const {
    stats.settlements = int32_t(settlements.size());
    stats.cities = 0;
    for (const Settlement& s : settlements) {
        if (s.population > 59999) ++stats.cities;
    }
    stats.water_hexes = stats.forest_hexes = stats.marsh_hexes = stats.built_up_hexes = 0;
    stats.farmland_hexes = stats.open_hexes = 0;
    stats.road_hexes = stats.rail_hexes = stats.river_hexes = stats.bridge_hexes = 0;
    for (const MapCell& c : cells) {
        // The cases use raw class numbers, so they must match `TerrainClass`; class 1 and any
        // unknown value count as open. The flag counts are independent, so one cell can add to
        // road, rail, river and bridge.
        switch (c.terrain) {
            case 0: ++stats.water_hexes; break;
            case 2: ++stats.farmland_hexes; break;
            case 3: ++stats.forest_hexes; break;
            case 4: ++stats.marsh_hexes; break;
            case 5: ++stats.built_up_hexes; break;
            default: ++stats.open_hexes; break;
        }
        if (c.has(kFlagRoad)) ++stats.road_hexes;
        if (c.has(kFlagRail)) ++stats.rail_hexes;
        if (c.has(kFlagRiver)) ++stats.river_hexes;
        if (c.has(kFlagBridge)) ++stats.bridge_hexes;
    }
}

}  // namespace quarn
