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
    for (int32_t c = goal_cell; c != start_cell; c = nodes[size_t(c)].came_from) path.push_back(c);
    std::reverse(path.begin(), path.end());
}

}  // namespace quarn
