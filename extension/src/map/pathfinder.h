#pragma once
// Weighted A* over the hex map for a caller-supplied step cost.
//
// The per-cell records live between searches; a search tells its own entries apart by a generation stamp, so
// starting one costs nothing and a warm search allocates nothing. The open heap is ordered by f alone, with
// no secondary key: which of two equal entries comes out first follows from the exact push and pop below,
// and callers' tie-breaks (and so their paths) depend on it. Do not swap it for another heap.
//
// Layout for speed: everything one relaxation reads and writes about a cell sits in one 8-byte record, so a
// step touches one cache line of search state beside the caller's own data, and a line holds eight cells of
// a row. Cells inside a chunk (all but its one-hex rim) reach their six neighbours by fixed index offsets,
// with no bounds test; the estimate works in axial coordinates, stepped per direction instead of converted
// per push.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "map/hex.h"
#include "map/map.h"

namespace quarn {

// How a search ended.
enum class PathStatus : uint8_t {
    NotFound,        // no way to the goal: no map, an end off it, or every cell the start reaches was expanded
    Found,
    StoppedAtLimit,  // the expansion limit ran out first; the goal may still be reachable
};

struct PathResult {
    PathStatus status = PathStatus::NotFound;
    float cost = 0.0f;       // g of the goal when found, else 0
    int32_t expansions = 0;  // cells expanded; max_expansions + 1 when the limit stopped the search

    bool found() const { return status == PathStatus::Found; }
};

// Search state of one cell: g is valid only where the cell was opened in the current generation.
//
// The state word is (2 x generation + closed) x 8 + direction, the direction being that of the step from the
// predecessor on the best path (none at the start). No word is ever above the current generation's, so
// "opened now" and "closed now" are each one compare against a floor, as cheap as the plain stamps were.
struct PathNode {
    float g = 0.0f;      // best cost found from the start
    uint32_t state = 0;  // 0 in a cell no search of this round of generations has opened

    static constexpr uint32_t kClosedBit = 8;
    static uint32_t opened_floor(uint32_t generation) { return generation << 4; }
    static uint32_t closed_floor(uint32_t generation) { return generation << 4 | kClosedBit; }

    uint32_t generation() const { return state >> 4; }
    bool closed() const { return (state & kClosedBit) != 0; }
    int came_direction() const { return int(state & 7); }
};
static_assert(sizeof(PathNode) == 8, "one relaxation's state in 8 bytes");

struct HexPathfinder {
    struct OpenEntry {
        float f;
        int32_t cell;
    };
    static_assert(sizeof(OpenEntry) == 8, "open entries are 8-byte pairs");

    // States hold generations 1..kLastGeneration; 0 is never current.
    static constexpr uint32_t kLastGeneration = (1u << 28) - 1;
    // A wider last generation would shift its top bits out of the state word, and the floors would wrap.
    static_assert(kLastGeneration <= UINT32_MAX >> 4, "the last generation's states fit the state word");
    static constexpr uint32_t kNoDirection = 7;

    const Map* map = nullptr;          // bound map; none until bound
    std::vector<PathNode> nodes;       // per cell, by cell index
    uint32_t generation = 0;           // number of the current search
    std::vector<OpenEntry> open_heap;  // binary min-heap on f; stale entries are skipped on pop

    // One record per cell of the map (null unbinds); must be called again after the map is replaced or resized.
    void bind(const Map* m);
    bool bound_to(const Map& m) const { return map == &m && nodes.size() == m.cells.size(); }

    // step_cost(from_cell, to_cell) -> float minutes, negative when the step is impossible.
    // The path receives the cells after the start up to the goal, inclusive.
    template <class StepCost>
    PathResult find(HexCoord start, HexCoord goal, StepCost&& step_cost, std::vector<int32_t>& path,
                    int32_t max_expansions, float h, float w);

    // Heap operations, public for tests of the tie order.
    void heap_push(OpenEntry e) { heap_push_as<false>(e); }
    OpenEntry heap_pop() { return heap_pop_as<false>(); }  // heap must not be empty
    // The same order by the integer compares a search uses while every key is a non-negative number.
    void heap_push_bits(OpenEntry e) { heap_push_as<true>(e); }
    OpenEntry heap_pop_bits() { return heap_pop_as<true>(); }

private:
    // kBits: every key in the heap is a non-negative f that is not NaN, compared by its bit pattern.
    template <bool kBits>
    static bool key_less(const OpenEntry& a, const OpenEntry& b);
    template <bool kBits>
    void heap_sift_up(size_t hole, OpenEntry e);
    template <bool kBits>
    void heap_push_as(OpenEntry e);
    template <bool kBits>
    OpenEntry heap_pop_as();
    void next_generation();
    void collect_path(int32_t start_cell, int32_t goal_cell, std::vector<int32_t>& path) const;
};

namespace pathfinder_detail {

// Per direction 0..5, the step in axial (q = col - (row >> 1), r = row); the same on both row parities.
inline constexpr int32_t kAxialStep[6][2] = {{+1, 0}, {+1, -1}, {0, -1}, {-1, 0}, {-1, +1}, {0, +1}};

// [row parity][direction]: cell index offset to the neighbour of a cell off its chunk's rim.
inline constexpr int32_t kInnerStep[2][6] = {
    {+1, -kChunkSize, -kChunkSize - 1, -1, kChunkSize - 1, kChunkSize},
    {+1, -kChunkSize + 1, -kChunkSize, -1, kChunkSize, kChunkSize + 1},
};

// Cube distance from axial differences; in-bounds hexes are far too close for the 64-bit care of hex_distance.
inline int32_t axial_distance(int32_t dq, int32_t dr) {
    const int32_t a = dq < 0 ? -dq : dq;
    const int32_t b = dr < 0 ? -dr : dr;
    const int32_t s = dq + dr < 0 ? -(dq + dr) : dq + dr;
    const int32_t m = a > b ? a : b;
    return m > s ? m : s;
}

// A float that is neither negative (-0 included) nor NaN orders as its bit pattern does, and integer compares
// make a shorter chain than float ones. Patterns above that of +infinity are NaN or negative.
inline constexpr uint32_t kLargestBitOrderedKey = 0x7f800000u;

inline uint32_t key_bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace pathfinder_detail

template <bool kBits>
inline bool HexPathfinder::key_less(const OpenEntry& a, const OpenEntry& b) {
    if constexpr (kBits) {
        return pathfinder_detail::key_bits(a.f) < pathfinder_detail::key_bits(b.f);
    } else {
        return a.f < b.f;
    }
}

template <bool kBits>
inline void HexPathfinder::heap_sift_up(size_t hole, OpenEntry e) {
    // Strictly greater parents only: an equal parent stays above.
    OpenEntry* heap = open_heap.data();
    while (hole > 0) {
        const size_t parent = (hole - 1) / 2;
        if (!key_less<kBits>(e, heap[parent])) break;
        heap[hole] = heap[parent];
        hole = parent;
    }
    heap[hole] = e;
}

template <bool kBits>
inline void HexPathfinder::heap_push_as(OpenEntry e) {
    open_heap.push_back(e);
    heap_sift_up<kBits>(open_heap.size() - 1, e);
}

template <bool kBits>
inline HexPathfinder::OpenEntry HexPathfinder::heap_pop_as() {
    const OpenEntry top = open_heap[0];
    const OpenEntry last = open_heap.back();
    open_heap.pop_back();
    const size_t n = open_heap.size();
    if (n == 0) return top;
    // Move the hole from the root down to a leaf, the smaller child rising (the right one on a tie),
    // then drop the former last entry into the hole and sift it up.
    //
    // The descent is a chain of dependent choices, so it takes two levels a round: the two children and the
    // four grandchildren are read together, both grandchild choices are made beside the child choice, and the
    // child choice only selects one of them. The choices are arithmetic, not branches: each is a coin toss the
    // predictor cannot learn.
    OpenEntry* heap = open_heap.data();
    size_t hole = 0;
    while (4 * hole + 6 < n) {
        // The next round reads below the chosen grandchild: fetch those lines while this one decides.
        const size_t ahead = 16 * hole + 15;
        if (ahead + 15 < n) {
            __builtin_prefetch(heap + ahead);
            __builtin_prefetch(heap + ahead + 8);
        }
        const size_t left = 2 * hole + 1;
        const size_t grand = 4 * hole + 3;
        const bool right = !key_less<kBits>(heap[left], heap[left + 1]);
        const size_t under_left = grand + size_t(!key_less<kBits>(heap[grand], heap[grand + 1]));
        const size_t under_right = grand + 2 + size_t(!key_less<kBits>(heap[grand + 2], heap[grand + 3]));
        const size_t child = left + size_t(right);
        // A mask, not a conditional: compilers turn the conditional into a branch on the coin toss.
        const size_t grandchild = under_left ^ ((under_left ^ under_right) & (size_t(0) - size_t(right)));
        heap[hole] = heap[child];
        heap[child] = heap[grandchild];
        hole = grandchild;
    }
    for (size_t left = 2 * hole + 1; left + 1 < n; left = 2 * hole + 1) {
        const size_t child = left + size_t(!key_less<kBits>(heap[left], heap[left + 1]));
        heap[hole] = heap[child];
        hole = child;
    }
    if (2 * hole + 1 < n) {
        heap[hole] = heap[2 * hole + 1];
        hole = 2 * hole + 1;
    }
    heap_sift_up<kBits>(hole, last);
    return top;
}

inline void HexPathfinder::next_generation() {
    ++generation;
    if (generation == 0 || generation > kLastGeneration) {
        // Past the widest state word: old states could now match, so clear them once.
        for (PathNode& node : nodes) node = PathNode{};
        generation = 1;
    }
}

template <class StepCost>
PathResult HexPathfinder::find(HexCoord start, HexCoord goal, StepCost&& step_cost, std::vector<int32_t>& path,
                               int32_t max_expansions, float h, float w) {
    using namespace pathfinder_detail;
    path.clear();
    PathResult result;
    // A map resized since bind would leave the records short: treat it as unbound rather than read past them.
    if (map == nullptr || !bound_to(*map) || !map->in_bounds(start) || !map->in_bounds(goal)) return result;
    if (start == goal) {
        result.status = PathStatus::Found;
        return result;
    }
    next_generation();
    const uint32_t gen = generation;
    const Map& m = *map;
    const float hw = h * w;
    const int32_t start_cell = m.cell_index(start);
    const int32_t goal_cell = m.cell_index(goal);
    const int32_t goal_q = goal.col - (goal.row >> 1);
    const int32_t goal_r = goal.row;
    PathNode* const node = nodes.data();

    open_heap.clear();
    const uint32_t opened = PathNode::opened_floor(gen);
    const uint32_t closed = PathNode::closed_floor(gen);
    node[start_cell].g = 0.0f;
    node[start_cell].state = opened | kNoDirection;
    // Keys compare by their bits until one that cannot enters (a negative estimate, a NaN step); from there
    // on by float. Both give the same answers on the keys the heap held until then, so the order is one.
    bool bits = true;
    auto push = [&](OpenEntry e) {
        if (key_bits(e.f) > kLargestBitOrderedKey) bits = false;
        if (bits) {
            heap_push_as<true>(e);
        } else {
            heap_push_as<false>(e);
        }
    };
    push(OpenEntry{hw * float(hex_distance(start, goal)), start_cell});

    int32_t expansions = 0;
    while (!open_heap.empty()) {
        const int32_t c = (bits ? heap_pop_as<true>() : heap_pop_as<false>()).cell;
        if (!open_heap.empty()) {
            // The new top is the likely next cell to expand, often one pushed long ago whose lines have gone
            // cold: start loading its records and cells, and those of the rows beside it, now.
            const int32_t next = open_heap[0].cell;
            const MapCell* cells = m.cells.data();
            __builtin_prefetch(node + next);
            __builtin_prefetch(cells + next);
            if (next >= kChunkSize) {
                __builtin_prefetch(node + next - kChunkSize);
                __builtin_prefetch(cells + next - kChunkSize);
            }
            if (size_t(next) + kChunkSize < nodes.size()) {
                __builtin_prefetch(node + next + kChunkSize);
                __builtin_prefetch(cells + next + kChunkSize);
            }
        }
        PathNode& cn = node[c];
        if (cn.state >= closed) continue;  // stale: a cheaper entry for this cell came out earlier
        cn.state |= PathNode::kClosedBit;
        if (c == goal_cell) {
            collect_path(start_cell, goal_cell, path);
            result.status = PathStatus::Found;
            result.cost = cn.g;
            result.expansions = expansions;
            return result;
        }
        ++expansions;
        if (expansions > max_expansions) {
            result.status = PathStatus::StoppedAtLimit;
            result.expansions = expansions;
            return result;
        }
        const HexCoord ch = m.index_to_hex(c);
        const int32_t dq0 = ch.col - (ch.row >> 1) - goal_q;
        const int32_t dr0 = ch.row - goal_r;
        const float gc = cn.g;
        const int32_t local_col = c & (kChunkSize - 1);
        const int32_t local_row = (c >> 6) & (kChunkSize - 1);
        const bool inner = uint32_t(local_col - 1) < uint32_t(kChunkSize - 2) &&
                           uint32_t(local_row - 1) < uint32_t(kChunkSize - 2);
        const int32_t* inner_step = kInnerStep[local_row & 1];
        for (int d = 0; d < 6; ++d) {
            int32_t n;
            if (inner) {
                n = c + inner_step[d];
            } else {
                const HexCoord nh = hex_neighbour(ch, d);
                if (!m.in_bounds(nh)) continue;
                n = m.cell_index(nh);
            }
            PathNode& nn = node[n];
            if (nn.state >= closed) continue;
            const float s = step_cost(c, n);
            if (s < 0.0f) continue;
            const float ng = gc + s;
            if (nn.state < opened || ng < nn.g) {
                nn.g = ng;
                nn.state = opened | uint32_t(d);
                const int32_t dist = axial_distance(dq0 + kAxialStep[d][0], dr0 + kAxialStep[d][1]);
                push(OpenEntry{ng + hw * float(dist), n});
            }
        }
    }
    result.expansions = expansions;
    return result;
}

}  // namespace quarn
