#pragma once
// The benchmark map of the path searches: 16 x 16 chunks (1024 x 1024 hexes) of mixed terrain with a road
// grid, and a tracked vehicle's step cost over it.

#include <cstdint>

#include "map/map.h"
#include "map/terrain_rules.h"

namespace quarn_bench {

using namespace quarn;

inline uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Terrain in 8 x 8-hex patches, a few lakes, single cells of other classes sprinkled in, and a road every
// 96 rows and columns.
inline const Map& mixed_map() {
    static const Map map = [] {
        Map m;
        m.reset(16, 16);
        for (int row = 0; row < m.rows(); ++row) {
            for (int col = 0; col < m.cols(); ++col) {
                const uint32_t patch = mix(uint32_t(col / 8) * 131u + uint32_t(row / 8) * 524287u + 17u);
                uint8_t t = uint8_t(1 + patch % 5);        // open, farmland, forest, marsh, built-up
                if (patch % 23 == 0) t = 0;                // lakes
                const uint32_t here = mix(uint32_t(m.cell_index(col, row)) + 99u);
                if (here % 7 == 0) t = uint8_t(1 + here / 7 % 5);
                m.cell(col, row).terrain = t;
            }
        }
        for (int row = 40; row < m.rows(); row += 96)
            for (int col = 0; col + 1 < m.cols(); ++col) m.link({col, row}, {col + 1, row}, kLinkRoad);
        for (int col = 40; col < m.cols(); col += 96)
            for (int row = 0; row + 1 < m.rows(); ++row) m.link({col, row}, {col, row + 1}, kLinkRoad);
        for (MapCell& c : m.cells)
            if (c.has(kFlagRoad) && c.terrain == 0) c.terrain = 1;  // roads are on causeways
        return m;
    }();
    return map;
}

struct TrackedCost {
    const Map* map;
    int32_t blocked;  // a cell no step may enter, -1 none
    float operator()(int32_t from, int32_t to) const {
        if (to == blocked) return -1.0f;
        const MapCell& a = map->cells[size_t(from)];
        const MapCell& b = map->cells[size_t(to)];
        if (a.has(kFlagRoad) && b.has(kFlagRoad)) return road_cost(kTracked);
        return terrain_cost(kTracked, b.terrain);
    }
};

}  // namespace quarn_bench
