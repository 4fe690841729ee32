// Line of sight over the map's ground and cover, shared by spotting, fire, the viewshed, terrain
// profiles and civilian visibility.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "map/hex_line.h"
#include "world/world.h"

namespace quarn {

namespace {

// Ground level for sight: water counts as its surface, 0 m.
float ground_level(const MapCell& cell) { return float(std::max<int32_t>(0, cell.elevation)); }

}  // namespace

int32_t World::line_of_sight(HexCoord from, HexCoord to, float eye, float target) const {
    // The same or adjacent hexes always see each other, whatever stands on them.
    if (hex_distance(from, to) <= 1) return -1;
    // An end off the map means the line leaves it; this also keeps the line as short as the map.
    if (!map.in_bounds(from) || !map.in_bounds(to)) return -2;
    std::vector<HexCoord>& line = scratch.sight_line;
    hex_line(from, to, line);
    const int32_t n = int32_t(line.size()) - 1;
    const float eye_level = ground_level(map.cell(from)) + eye;
    const float target_level = ground_level(map.cell(to)) + target;
    for (int32_t i = 1; i < n; ++i) {
        const HexCoord h = line[size_t(i)];
        if (!map.in_bounds(h)) return -2;
        const MapCell& cell = map.cell(h);
        const float sight = eye_level + (float(i) / float(n)) * (target_level - eye_level);
        if (ground_level(cell) + float(cell.cover) > sight) return i;
    }
    return -1;
}

void World::count_sight_test() const {
    if (scratch.los_tests < INT32_MAX) ++scratch.los_tests;
}

bool World::has_line_of_sight(HexCoord from, HexCoord to, float eye, float target) const {
    count_sight_test();
    return line_of_sight(from, to, eye, target) == -1;
}

}  // namespace quarn
