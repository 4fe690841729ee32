#pragma once
// Weighted A* over the hex map for a caller-supplied step cost.
//
// The per-cell arrays live between searches; a search tells its own entries apart by a generation stamp, so
// starting one costs nothing and a warm search allocates nothing. The open heap is ordered by f alone, with
// no secondary key: which of two equal entries comes out first follows from the exact push and pop below,
// and callers' tie-breaks (and so their paths) depend on it. Do not swap it for another heap.

#include <cstdint>
#include <vector>

#include "map/hex.h"
#include "map/map.h"

namespace quarn {

struct PathResult {
    bool found = false;
    float cost = 0.0f;       // g of the goal when found, else 0
    int32_t expansions = 0;  // cells expanded; max_expansions + 1 when the limit stopped the search
};

struct HexPathfinder {
    struct OpenEntry {
        float f;
        int32_t cell;
    };
    static_assert(sizeof(OpenEntry) == 8, "open entries are 8-byte pairs");

    const Map* map = nullptr;             // bound map; none until bound
    std::vector<float> g;                 // per cell: best cost found from the start
    std::vector<int32_t> came_from;       // per cell: predecessor on that path, -1 for the start
    std::vector<uint32_t> open_stamp;     // per cell: generation in which it was last opened
    std::vector<uint32_t> closed_stamp;   // per cell: generation in which it was last closed
    uint32_t generation = 0;              // number of the current search
    std::vector<OpenEntry> open_heap;     // binary min-heap on f; stale entries are skipped on pop

    // One entry per cell of the map (null unbinds); must be called again after the map is replaced or resized.
    void bind(const Map* m);

    // step_cost(from_cell, to_cell) -> float minutes, negative when the step is impossible.
    // The path receives the cells after the start up to the goal, inclusive.
    template <class StepCost>
    PathResult find(HexCoord start, HexCoord goal, StepCost&& step_cost, std::vector<int32_t>& path,
                    int32_t max_expansions, float h, float w);

    // Heap operations, public for tests of the tie order.
    void heap_push(OpenEntry e);
    OpenEntry heap_pop();  // heap must not be empty

private:
    void heap_sift_up(size_t hole, OpenEntry e);
    void next_generation();
    void collect_path(int32_t start_cell, int32_t goal_cell, std::vector<int32_t>& path) const;
};

inline void HexPathfinder::heap_sift_up(size_t hole, OpenEntry e) {
    // Strictly greater parents only: an equal parent stays above.
    while (hole > 0) {
        const size_t parent = (hole - 1) / 2;
        if (!(open_heap[parent].f > e.f)) break;
        open_heap[hole] = open_heap[parent];
        hole = parent;
    }
    open_heap[hole] = e;
}

inline void HexPathfinder::heap_push(OpenEntry e) {
    open_heap.push_back(e);
    heap_sift_up(open_heap.size() - 1, e);
}

inline HexPathfinder::OpenEntry HexPathfinder::heap_pop() {
    const OpenEntry top = open_heap[0];
    const OpenEntry last = open_heap.back();
    open_heap.pop_back();
    const size_t n = open_heap.size();
    if (n == 0) return top;
    // Move the hole from the root down to a leaf, the smaller child rising (the right one on a tie),
    // then drop the former last entry into the hole and sift it up.
    size_t hole = 0;
    for (;;) {
        const size_t left = 2 * hole + 1;
        const size_t right = left + 1;
        if (right < n) {
            const size_t child = open_heap[left].f < open_heap[right].f ? left : right;
            open_heap[hole] = open_heap[child];
            hole = child;
        } else {
            if (left < n) {
                open_heap[hole] = open_heap[left];
                hole = left;
            }
            break;
        }
    }
    heap_sift_up(hole, last);
    return top;
}

inline void HexPathfinder::next_generation() {
    ++generation;
    if (generation == 0) {
        // Wrapped after 2^32 - 1 searches: old stamps could now match, so clear them once.
        open_stamp.assign(open_stamp.size(), 0u);
        closed_stamp.assign(closed_stamp.size(), 0u);
        generation = 1;
    }
}

template <class StepCost>
PathResult HexPathfinder::find(HexCoord start, HexCoord goal, StepCost&& step_cost, std::vector<int32_t>& path,
                               int32_t max_expansions, float h, float w) {
    path.clear();
    PathResult result;
    // A map resized since bind would leave the arrays short: treat it as unbound rather than read past them.
    if (map == nullptr || g.size() != map->cells.size() || !map->in_bounds(start) || !map->in_bounds(goal)) {
        return result;
    }
    if (start == goal) {
        result.found = true;
        return result;
    }
    next_generation();
    const uint32_t gen = generation;
    const Map& m = *map;
    const float hw = h * w;
    const int32_t start_cell = m.cell_index(start);
    const int32_t goal_cell = m.cell_index(goal);

    open_heap.clear();
    g[size_t(start_cell)] = 0.0f;
    came_from[size_t(start_cell)] = -1;
    open_stamp[size_t(start_cell)] = gen;
    heap_push(OpenEntry{hw * float(hex_distance(start, goal)), start_cell});

    int32_t expansions = 0;
    while (!open_heap.empty()) {
        const int32_t c = heap_pop().cell;
        const size_t ci = size_t(c);
        if (closed_stamp[ci] == gen) continue;  // stale: a cheaper entry for this cell came out earlier
        closed_stamp[ci] = gen;
        if (c == goal_cell) {
            collect_path(start_cell, goal_cell, path);
            result.found = true;
            result.cost = g[ci];
            result.expansions = expansions;
            return result;
        }
        ++expansions;
        if (expansions > max_expansions) {
            result.expansions = expansions;
            return result;
        }
        const HexCoord ch = m.index_to_hex(c);
        const float gc = g[ci];
        for (int d = 0; d < 6; ++d) {
            const HexCoord nh = hex_neighbour(ch, d);
            if (!m.in_bounds(nh)) continue;
            const int32_t n = m.cell_index(nh);
            const size_t ni = size_t(n);
            if (closed_stamp[ni] == gen) continue;
            const float s = step_cost(c, n);
            if (s < 0.0f) continue;
            const float ng = gc + s;
            if (open_stamp[ni] != gen || ng < g[ni]) {
                open_stamp[ni] = gen;
                g[ni] = ng;
                came_from[ni] = c;
                heap_push(OpenEntry{ng + hw * float(hex_distance(nh, goal)), n});
            }
        }
    }
    result.expansions = expansions;
    return result;
}

}  // namespace quarn
