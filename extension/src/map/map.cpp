/*
 * Holds the Map members that need neither the file nor the image code: terrain names, resizing,
 * joining two cells on a network, choosing the settlement that names a place, and the grid corner.
 * The link bits written by link are also the ones rebuild_links in map_file.cpp sets, so both ways
 * of filling a map give the same bits.
 */
#include "map/map.h"

namespace quarn {

const char* terrain_name(uint8_t terrain_class) {
    static const char* const names[] = {"Water", "Open ground", "Farmland", "Forest", "Marsh", "Built-up"};
    // Six names for classes 0 to 5; any higher value gets "Unknown" rather than reading past the
    // table.
    return terrain_class <= 5 ? names[terrain_class] : "Unknown";
}

void Map::reset(int32_t new_chunks_x, int32_t new_chunks_y) {
    chunks_x = new_chunks_x;
    chunks_y = new_chunks_y;
    // The product is formed in 64 bits before it becomes a size, so it cannot overflow int on the
    // way.
    const size_t count = size_t(int64_t(new_chunks_x) * new_chunks_y * kChunkCells);
    cells.assign(count, MapCell{});
    settlements.clear();
}

void Map::link(HexCoord a, HexCoord b, int kind) {
    int direction = -1;
    for (int i = 0; i < 6; ++i) {
        if (hex_neighbour(a, i) == b) {
            direction = i;
            break;
        }
    }
    // Direction stays -1 when b is not one of a's six neighbours, a itself included, and then
    // neither cell is touched; kind must be 0, 1 or 2, since it indexes the three-entry tables.
    if (direction < 0) return;
    MapCell& ca = cell(a);
    MapCell& cb = cell(b);
    ca.flags |= kNetworkFlag[kind];
    cb.flags |= kNetworkFlag[kind];
    // Each joined pair carries its bit once, on the cell from which the other lies E, NE or NW.
    if (direction <= 2) {
        ca.flags |= link_bit(kind, direction);
    } else {
        // Here b carries the bit, at its own direction index direction - 3.
        cb.flags |= link_bit(kind, direction - 3);
    }
}

int32_t Map::nearest_settlement(HexCoord hex, int32_t max_distance) const {
    int32_t best = -1;
    // The bound starts one past max_distance, so a settlement exactly max_distance away still
    // qualifies; with none that close the answer is -1.
    int64_t bound = int64_t(max_distance) + 1;
    for (size_t i = 0; i < settlements.size(); ++i) {
        const Settlement& s = settlements[i];
        const int64_t d = hex_distance(hex, s.hex);
        if (d < bound) {
            best = int32_t(i);
            bound = d;
        } else if (best >= 0 && d <= bound + 4 &&
                   int64_t(s.population) > 4 * int64_t(settlements[size_t(best)].population)) {
            // A much larger town a little further away names the place better.
            best = int32_t(i);
            // The bound may grow here: with the best at distance 3 and population 1000, one at
            // distance 6 with 5000 takes over and the bound becomes 6, so which one wins depends
            // on list order.
            bound = d;
        }
    }
    return best;
}

Point2 Map::grid_origin() const {
    // A generated map, EPSG 0, places its north-west corner at y = height_m() with x 0.
    if (epsg == 3035) return Point2{grid_e0, grid_n0};
    return Point2{0.0, height_m()};
}

}  // namespace quarn
