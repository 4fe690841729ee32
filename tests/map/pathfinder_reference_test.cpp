// The pathfinder against a plain search written straight from its rules: per-cell arrays cleared for every
// search, neighbours found by coordinates, the heap kept with swaps. Everything a caller sees must agree:
// how it ended, cost, expansion count and the path itself, ties included.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "map/generator.h"
#include "map/map.h"
#include "map/pathfinder.h"
#include "map/terrain_rules.h"
#include "map/transport.h"

namespace quarn {
namespace {

struct ReferenceResult {
    bool found = false;
    bool stopped = false;  // the expansion limit ended the search
    float cost = 0.0f;
    int32_t expansions = 0;
    std::vector<int32_t> path;
};

// A binary heap of (f, cell) ordered by f alone, smallest at the root.
struct ReferenceHeap {
    std::vector<std::pair<float, int32_t>> items;

    void sift_up(size_t at) {
        while (at > 0 && items[(at - 1) / 2].first > items[at].first) {
            std::swap(items[(at - 1) / 2], items[at]);
            at = (at - 1) / 2;
        }
    }
    void push(float f, int32_t cell) {
        items.push_back({f, cell});
        sift_up(items.size() - 1);
    }
    int32_t pop() {
        const int32_t top = items[0].second;
        if (items.size() == 1) {
            items.clear();
            return top;
        }
        const std::pair<float, int32_t> v = items.back();
        items.pop_back();
        // A hole travels from the root down to a leaf, always filled from below by the smaller child;
        // on equal children the right one moves up.
        size_t hole = 0;
        for (;;) {
            const size_t left = 2 * hole + 1, right = 2 * hole + 2;
            size_t up;
            if (right < items.size()) {
                up = items[left].first < items[right].first ? left : right;
            } else if (left < items.size()) {
                up = left;
            } else {
                break;
            }
            items[hole] = items[up];
            hole = up;
            if (right >= items.size()) break;  // a single left child was the last one below
        }
        items[hole] = v;
        sift_up(hole);
        return top;
    }
};

template <class Cost>
ReferenceResult reference_find(const Map& m, HexCoord start, HexCoord goal, const Cost& cost, int32_t max_expansions,
                               float h, float w) {
    ReferenceResult out;
    if (!m.in_bounds(start) || !m.in_bounds(goal)) return out;
    if (start == goal) {
        out.found = true;
        return out;
    }
    const size_t cells = m.cells.size();
    std::vector<float> g(cells, 0.0f);
    std::vector<int32_t> came_from(cells, -1);
    std::vector<bool> opened(cells, false), closed(cells, false);
    const float hw = h * w;
    const int32_t s = m.cell_index(start);
    const int32_t t = m.cell_index(goal);
    opened[size_t(s)] = true;
    ReferenceHeap heap;
    heap.push(hw * float(hex_distance(start, goal)), s);
    while (!heap.items.empty()) {
        const int32_t c = heap.pop();
        if (closed[size_t(c)]) continue;
        closed[size_t(c)] = true;
        if (c == t) {
            for (int32_t at = t; at != s; at = came_from[size_t(at)]) out.path.insert(out.path.begin(), at);
            out.found = true;
            out.cost = g[size_t(t)];
            return out;
        }
        if (++out.expansions > max_expansions) {
            out.stopped = true;
            return out;
        }
        const HexCoord here = m.index_to_hex(c);
        for (int d = 0; d < 6; ++d) {
            const HexCoord nh = hex_neighbour(here, d);
            if (!m.in_bounds(nh)) continue;
            const int32_t n = m.cell_index(nh);
            if (closed[size_t(n)]) continue;
            const float step = cost(c, n);
            if (step < 0.0f) continue;
            const float ng = g[size_t(c)] + step;
            if (!opened[size_t(n)] || ng < g[size_t(n)]) {
                opened[size_t(n)] = true;
                g[size_t(n)] = ng;
                came_from[size_t(n)] = c;
                heap.push(ng + hw * float(hex_distance(nh, goal)), n);
            }
        }
    }
    return out;
}

// Runs both searches and compares what a caller sees; the pathfinder is shared so stale state would show.
template <class Cost>
void expect_same_as_reference(HexPathfinder& pf, const Map& m, HexCoord start, HexCoord goal, const Cost& cost,
                              int32_t max_expansions, float h, float w) {
    SCOPED_TRACE("from (" + std::to_string(start.col) + ", " + std::to_string(start.row) + ") to (" +
                 std::to_string(goal.col) + ", " + std::to_string(goal.row) + "), limit " +
                 std::to_string(max_expansions) + ", h " + std::to_string(h) + ", w " + std::to_string(w));
    const ReferenceResult want = reference_find(m, start, goal, cost, max_expansions, h, w);
    std::vector<int32_t> path{123};
    const PathResult got = pf.find(start, goal, cost, path, max_expansions, h, w);
    EXPECT_EQ(got.found(), want.found);
    EXPECT_EQ(got.status == PathStatus::StoppedAtLimit, want.stopped);
    // Bit for bit, so that a NaN cost compares too.
    uint32_t got_bits, want_bits;
    std::memcpy(&got_bits, &got.cost, sizeof got_bits);
    std::memcpy(&want_bits, &want.cost, sizeof want_bits);
    EXPECT_EQ(got_bits, want_bits) << got.cost << " against " << want.cost;
    EXPECT_EQ(got.expansions, want.expansions);
    EXPECT_EQ(path, want.path);
}

struct Params {
    float h, w;
};
// The callers' estimates and weights, an exact search and a heavy weight that makes equal f values common.
constexpr Params kParams[] = {{0.3f, 1.6f}, {0.6f, 1.6f}, {0.96f, 1.3f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {2.0f, 3.0f}};

// A hex anywhere on the map, or one on a chunk's rim or the map's edge, where neighbours are found apart.
HexCoord random_hex(const Map& m, std::mt19937& rng) {
    const int32_t col = int32_t(rng() % uint32_t(m.cols()));
    const int32_t row = int32_t(rng() % uint32_t(m.rows()));
    switch (rng() % 4) {
        case 0: return {col | 63, row};                                    // east rim of a chunk
        case 1: return {col, row & ~63};                                   // north rim of a chunk
        case 2: return {rng() % 2 ? 0 : m.cols() - 1, row};                // west or east edge
        default: return {col, row};
    }
}

TEST(PathfinderReference, agrees_on_hand_built_fields_of_every_shape) {
    // Per-cell costs with walls, small whole numbers so that many paths and f values tie, and a part that
    // depends on the step's origin so that a swapped (from, to) shows.
    struct Shape {
        int chunks_x, chunks_y;
    };
    const Shape shapes[] = {{1, 1}, {3, 2}, {1, 3}, {2, 2}};
    std::mt19937 rng(9157);
    HexPathfinder pf;
    for (const Shape& shape : shapes) {
        Map m;
        m.reset(shape.chunks_x, shape.chunks_y);
        std::vector<float> enter(m.cells.size());
        for (int field = 0; field < 3; ++field) {
            for (float& e : enter) {
                const uint32_t r = rng() % 16;
                e = r < 3 ? -1.0f : field == 0 ? 1.0f : float(1 + r % 3);
            }
            auto cost = [&](int32_t from, int32_t to) {
                const float e = enter[size_t(to)];
                return e < 0.0f || field < 2 ? e : e + 0.5f * float(from % 2);
            };
            pf.bind(&m);
            for (int pair = 0; pair < 12; ++pair) {
                const HexCoord s = random_hex(m, rng), t = random_hex(m, rng);
                const Params p = kParams[rng() % std::size(kParams)];
                const int32_t limit = pair % 4 == 0 ? int32_t(rng() % 300) : 1 << 22;
                expect_same_as_reference(pf, m, s, t, cost, limit, p.h, p.w);
            }
        }
    }
}

TEST(PathfinderReference, agrees_on_generated_maps_with_the_callers_costs) {
    // The generator's own road-building cost and a vehicle's terrain-and-road cost on real terrain.
    const GenParams maps[] = {{4242, 2, 2}, {77, 3, 1}};
    std::mt19937 rng(31337);
    HexPathfinder pf;
    for (const GenParams& g : maps) {
        Map m;
        generate_map(g, m);
        pf.bind(&m);
        auto building = [&m](int32_t from, int32_t to) { return road_edge_cost(m, from, to); };
        for (int mobility = 0; mobility < 3; ++mobility) {
            auto moving = [&m, mobility](int32_t from, int32_t to) {
                const MapCell& a = m.cells[size_t(from)];
                const MapCell& b = m.cells[size_t(to)];
                if (a.has(kFlagRoad) && b.has(kFlagRoad)) return road_cost(mobility);
                return terrain_cost(mobility, b.terrain);
            };
            for (int pair = 0; pair < 8; ++pair) {
                const HexCoord s = random_hex(m, rng), t = random_hex(m, rng);
                const Params p = kParams[rng() % std::size(kParams)];
                expect_same_as_reference(pf, m, s, t, moving, 400000, p.h, p.w);
                if (pair % 2 == 0) expect_same_as_reference(pf, m, s, t, building, 250000, 0.3f, 1.6f);
            }
        }
    }
}

TEST(PathfinderReference, agrees_when_keys_are_negative_zero_infinite_or_nan) {
    // Keys compare by their bits only while every one is a non-negative number; an estimate below zero (-0
    // included), a NaN or an infinite step must leave the order exactly that of float compares.
    Map m;
    m.reset(2, 1);
    std::mt19937 rng(2024);
    std::vector<float> enter(m.cells.size());
    for (float& e : enter) e = float(1 + rng() % 3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float h, w;
        float odd;  // the cost of one cell in sixty-four
    };
    const Case cases[] = {
        {"negative estimate", -0.7f, 1.3f, 2.0f}, {"negative zero estimate", -0.0f, 1.0f, 2.0f},
        {"NaN steps", 0.96f, 1.3f, nan},          {"infinite steps", 0.96f, 1.3f, inf},
        {"infinite estimate", inf, 1.0f, 2.0f},   {"NaN steps, negative estimate", -0.3f, 1.6f, nan},
    };
    HexPathfinder pf;
    pf.bind(&m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cost = [&](int32_t, int32_t to) { return to % 64 == 17 ? c.odd : enter[size_t(to)]; };
        for (int pair = 0; pair < 8; ++pair) {
            const HexCoord s = random_hex(m, rng), t = random_hex(m, rng);
            expect_same_as_reference(pf, m, s, t, cost, pair % 2 ? 1 << 22 : int32_t(rng() % 500), c.h, c.w);
        }
    }
}

TEST(PathfinderReference, agrees_when_keys_are_subnormal_or_tie_in_long_plateaus) {
    // Steps of zero, negative zero and the smallest subnormals make keys that are themselves subnormal
    // and equal over whole regions: the bit order must rank them, and keep their ties, as floats do.
    Map m;
    m.reset(2, 1);
    std::mt19937 rng(1216);
    const float steps[] = {0.0f, -0.0f, 1e-45f, 2e-45f, 1e-39f};
    std::vector<float> enter(m.cells.size());
    for (float& e : enter) e = steps[rng() % std::size(steps)];
    const struct {
        const char* name;
        float h, w;
    } cases[] = {{"no estimate", 0.0f, 1.0f}, {"subnormal estimate", 1e-44f, 1.3f}, {"estimate above the steps", 1e-30f, 1.0f}};
    HexPathfinder pf;
    pf.bind(&m);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cost = [&](int32_t, int32_t to) { return enter[size_t(to)]; };
        for (int pair = 0; pair < 6; ++pair) {
            const HexCoord s = random_hex(m, rng), t = random_hex(m, rng);
            expect_same_as_reference(pf, m, s, t, cost, pair % 2 ? 1 << 22 : int32_t(rng() % 3000), c.h, c.w);
        }
    }
}

TEST(PathfinderReference, agrees_across_the_wrap_of_the_generations) {
    // Searches run from a few generations before the last one to a few after the wrap. States of the first
    // generations after the wrap are planted everywhere, as searches long ago would leave them: a wrap that
    // skipped the clear would read them as opened or closed, and one that skipped the restart would store
    // generations too wide for the state word.
    Map m;
    m.reset(2, 1);
    std::mt19937 rng(16383);
    std::vector<float> enter(m.cells.size());
    for (float& e : enter) e = rng() % 9 == 0 ? -1.0f : float(1 + rng() % 3);
    auto cost = [&](int32_t, int32_t to) { return enter[size_t(to)]; };
    HexPathfinder pf;
    pf.bind(&m);
    for (size_t i = 0; i < pf.nodes.size(); ++i) {
        const uint32_t generation = 1u + uint32_t(i % 4);
        pf.nodes[i].state = (i % 3 == 0 ? PathNode::opened_floor(generation) : PathNode::closed_floor(generation)) |
                            uint32_t(i % 6);
    }
    pf.generation = HexPathfinder::kLastGeneration - 3;
    for (int search = 0; search < 8; ++search) {
        SCOPED_TRACE("search " + std::to_string(search) + " at generation " + std::to_string(pf.generation + 1));
        const HexCoord s = random_hex(m, rng), t = random_hex(m, rng);
        const Params p = kParams[size_t(search) % std::size(kParams)];
        expect_same_as_reference(pf, m, s, t, cost, 1 << 22, p.h, p.w);
    }
    EXPECT_LE(pf.generation, 5u);
}

TEST(PathfinderReference, reference_heap_keeps_the_tie_order_of_the_rules) {
    // The reference's own heap must give the order worked out by hand in the pathfinder's heap test, or the
    // comparisons above would prove nothing about ties.
    ReferenceHeap heap;
    for (int32_t c = 1; c <= 4; ++c) heap.push(5.0f, c);
    std::vector<int32_t> order;
    while (!heap.items.empty()) order.push_back(heap.pop());
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 2, 4}));
    heap.push(7.0f, 10);
    heap.push(7.0f, 11);
    heap.push(3.0f, 12);
    heap.push(7.0f, 13);
    order.clear();
    while (!heap.items.empty()) order.push_back(heap.pop());
    EXPECT_EQ(order, (std::vector<int32_t>{12, 10, 11, 13}));
}

}  // namespace
}  // namespace quarn
