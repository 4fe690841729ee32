#include "map/pathfinder.h"

#include <algorithm>

namespace quarn {

void HexPathfinder::bind(const Map* m) {
    map = m;
    const size_t n = m != nullptr ? m->cells.size() : 0;
    nodes.assign(n, PathNode{});
    generation = 0;
    open_heap.clear();
}

void HexPathfinder::collect_path(int32_t start_cell, int32_t goal_cell, std::vector<int32_t>& path) const {
    // Each cell's predecessor is the neighbour behind the direction it was reached by.
    for (int32_t c = goal_cell; c != start_cell;) {
        path.push_back(c);
        const int back = opposite_direction(nodes[size_t(c)].came_direction());
        c = map->cell_index(hex_neighbour(map->index_to_hex(c), back));
    }
    std::reverse(path.begin(), path.end());
}

}  // namespace quarn
