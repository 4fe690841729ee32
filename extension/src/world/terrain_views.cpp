// Terrain analysis that needs the world's rules: the going of a hex and the plan overlays built
// from it, viewsheds and terrain profiles with their sight tests.

#include <cstring>

#include "map/map_images.h"
#include "map/plan.h"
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

}  // namespace quarn
