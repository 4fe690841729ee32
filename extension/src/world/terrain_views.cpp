// Terrain analysis that needs the world's rules: the going of a hex and the plan overlays built
// from it, viewsheds and terrain profiles with their sight tests.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/hex_line.h"
#include "map/map_images.h"
#include "map/plan_overlay.h"
#include "map/terrain_rules.h"
#include "world/world.h"

namespace quarn {

namespace {

void put_pixel(uint8_t* pixel, uint32_t colour) { std::memcpy(pixel, &colour, 4); }

}  // namespace

float World::going_cost(int32_t cell, int32_t mobility) const {
    if (cell < 0 || size_t(cell) >= map.cells.size() || !map.cells[size_t(cell)].is_land()) return -1.0f;
    const HexCoord hex = map.index_to_hex(cell);
    float sum = 0.0f;
    int32_t count = 0;
    for (int d = 0; d < 6; ++d) {
        const HexCoord n = hex_neighbour(hex, d);
        if (!map.in_bounds(n)) continue;
        const int32_t from = map.cell_index(n);
        if (!map.cells[size_t(from)].is_land()) continue;
        sum += step_cost(mobility, MoveMode::Hasty, from, cell, false, false);
        ++count;
    }
    // A hex ringed by water or the map edge: entering it from itself, level.
    if (count == 0) return step_cost(mobility, MoveMode::Hasty, cell, cell, false, false);
    return sum / float(count);
}

void World::build_plan_image(int32_t mode, std::vector<uint8_t>& buffer) const {
    const int32_t cols = map.cols();
    const int32_t rows = map.rows();
    buffer.assign(size_t(int64_t(cols) * rows * 4), 0);
    const int32_t mobility = plan_mobility(mode);
    const bool cover = mode == int32_t(PlanMode::Cover);
    const bool slope = mode == int32_t(PlanMode::Slope);
    if (mobility < 0 && !cover && !slope) return;  // Off, LineOfSight, unknown: transparent
    const float base = terrain_cost(mobility, uint8_t(TerrainClass::OpenGround));
    uint8_t* pixel = buffer.data();
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t col = 0; col < cols; ++col, pixel += 4) {
            const int32_t index = map.cell_index(col, row);
            const MapCell& cell = map.cells[size_t(index)];
            if (cover) {
                put_pixel(pixel, cover_colour(cell.terrain, cell.cover));
            } else if (slope) {
                int32_t direction = -1;
                put_pixel(pixel, slope_class_colours[slope_class(map.slope_at(col, row, direction))]);
            } else {
                const float going = going_cost(index, mobility);
                put_pixel(pixel, going < 0.0f ? impassable_colour : going_band_colours[going_band(going / base)]);
            }
        }
    }
}

void World::compute_viewshed(HexCoord centre, int32_t radius, Viewshed& out, float eye, float target) const {
    const int64_t r = std::max(radius, 0);
    // In 64 bits: the raster of a centre at the edge of the 32-bit range reaches past it, off any map.
    const int64_t origin_col = int64_t(centre.col) - r - 1;
    const int64_t origin_row = int64_t(centre.row) - r;
    out.origin_col = int32_t(uint32_t(uint64_t(origin_col)));
    out.origin_row = int32_t(uint32_t(uint64_t(origin_row)));
    out.width = int32_t(2 * r + 3);
    out.height = int32_t(2 * r + 1);
    out.pixels.assign(size_t(int64_t(out.width) * out.height * 4), 0);
    out.seen = 0;
    out.in_range = 0;
    uint8_t* pixel = out.pixels.data();
    for (int64_t i = 0; i < out.height; ++i) {
        for (int64_t j = 0; j < out.width; ++j, pixel += 4) {
            const int64_t col = origin_col + j, row = origin_row + i;
            int32_t state = kViewBeyond;
            if (col >= 0 && row >= 0 && col < map.cols() && row < map.rows()) {
                const HexCoord h{int32_t(col), int32_t(row)};
                if (hex_distance(h, centre) <= r) {
                    ++out.in_range;
                    state = has_line_of_sight(centre, h, eye, target) ? kViewSeen : kViewHidden;
                    if (state == kViewSeen) ++out.seen;
                }
            }
            put_pixel(pixel, viewshed_colour(state));
        }
    }
}

void World::profile_along(const std::vector<HexCoord>& hexes, TerrainProfile& out) const {
    out.points.clear();
    out.climb = 0.0f;
    out.descent = 0.0f;
    out.steepest = 0.0f;
    double km = 0.0;
    double previous_km = 0.0;
    for (size_t k = 0; k < hexes.size(); ++k) {
        const HexCoord h = hexes[k];
        if (!map.in_bounds(h)) break;  // the profile ends where the line leaves the map
        if (k > 0) {
            const Point2 a = hex_center(hexes[k - 1]);
            const Point2 b = hex_center(h);
            km += std::hypot(b.x - a.x, b.y - a.y) / 1000.0;
        }
        const MapCell& cell = map.cell(h);
        // Water counts as its surface.
        const ProfilePoint point{h, float(km), std::max<int32_t>(cell.elevation, 0), cell.cover, cell.terrain};
        if (!out.points.empty()) {
            const float dh = float(point.ground - out.points.back().ground);
            if (dh > 0.0f) out.climb += dh;
            if (dh < 0.0f) out.descent += -dh;
            const float run = float((km - previous_km) * 1000.0);
            // A repeated hex has no run and so no grade.
            if (run > 1.0f) out.steepest = std::max(out.steepest, std::fabs(dh) * 100.0f / run);
        }
        previous_km = km;
        out.points.push_back(point);
    }
}

void World::profile_polyline(const std::vector<HexCoord>& hexes, TerrainProfile& out) const {
    profile_along(hexes, out);
    out.sight = kProfileNoSightTest;
    out.eye = 0.0f;
    out.target = 0.0f;
}

void World::profile_between(HexCoord from, HexCoord to, TerrainProfile& out, float eye, float target) const {
    // A straight line has no more hexes on the map in a row than the map is across, so this prefix
    // reaches the first hex off the map of a line whose far end lies any distance away.
    const size_t on_map_at_most = size_t(int64_t(map.cols()) + map.rows() + 2);
    std::vector<HexCoord> line;
    hex_line(from, to, line, on_map_at_most);
    profile_along(line, out);
    out.eye = eye;
    out.target = target;
    if (out.points.size() == size_t(hex_distance(from, to)) + 1) {
        count_sight_test();
        out.sight = line_of_sight(from, to, eye, target);
    } else {
        out.sight = kProfileLeavesMap;
    }
}

}  // namespace quarn
