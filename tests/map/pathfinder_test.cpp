#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "map/map.h"
#include "map/pathfinder.h"

namespace quarn {
namespace {

// A map whose step costs are read from a per-cell table: the cost of entering a cell, negative for impassable.
struct CostField {
    Map map;
    std::vector<float> enter;

    explicit CostField(int chunks_x = 1, int chunks_y = 1, float fill = 1.0f) {
        map.reset(chunks_x, chunks_y);
        enter.assign(map.cells.size(), fill);
    }
    float& at(HexCoord h) { return enter[size_t(map.cell_index(h))]; }
    auto cost() const {
        return [this](int32_t, int32_t to) { return enter[size_t(to)]; };
    }
};

// Directed edges allowed with their costs; every other step is impossible.
struct EdgeList {
    const Map* map;
    std::vector<std::pair<std::pair<HexCoord, HexCoord>, float>> edges;
    float operator()(int32_t from, int32_t to) const {
        for (const auto& e : edges) {
            if (map->cell_index(e.first.first) == from && map->cell_index(e.first.second) == to) return e.second;
        }
        return -1.0f;
    }
};

std::vector<HexCoord> as_hexes(const Map& m, const std::vector<int32_t>& path) {
    std::vector<HexCoord> out;
    for (int32_t c : path) out.push_back(m.index_to_hex(c));
    return out;
}

// Only an 8 x 8 block open at the north-west corner, with its goal (3, 3) unenterable: 63 cells reachable
// from (0, 0).
CostField walled_block() {
    CostField f(1, 1, -1.0f);
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) f.at({col, row}) = 2.0f;
    f.at({3, 3}) = -5.0f;
    return f;
}

TEST(Pathfinder, start_equal_to_goal_is_found_free_without_a_new_generation) {
    CostField f;
    HexPathfinder pf;
    pf.bind(&f.map);
    std::vector<int32_t> path{1, 2, 3};
    pf.find({1, 1}, {2, 1}, f.cost(), path, 1000, 0.0f, 1.0f);
    const uint32_t gen = pf.generation;
    path = {7, 8};
    PathResult r = pf.find({20, 30}, {20, 30}, f.cost(), path, 1000, 0.5f, 1.3f);
    EXPECT_EQ(r.status, PathStatus::Found);
    EXPECT_EQ(r.cost, 0.0f);
    EXPECT_EQ(r.expansions, 0);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(pf.generation, gen);
}

TEST(Pathfinder, goal_one_hex_away_costs_one_step_and_expands_only_the_start) {
    CostField f;
    HexPathfinder pf;
    pf.bind(&f.map);
    std::vector<int32_t> path;
    PathResult r = pf.find({5, 5}, {6, 4}, f.cost(), path, 1000, 1.0f, 1.0f);
    EXPECT_EQ(r.status, PathStatus::Found);
    EXPECT_EQ(r.cost, 1.0f);
    EXPECT_EQ(r.expansions, 1);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0], f.map.cell_index(6, 4));
}

TEST(Pathfinder, walled_goal_fails_after_expanding_every_reachable_cell) {
    // Whole 64 x 64 map open, the goal unenterable: every other cell is reachable.
    {
        CostField f;
        f.at({40, 41}) = -1.0f;
        HexPathfinder pf;
        pf.bind(&f.map);
        std::vector<int32_t> path;
        PathResult r = pf.find({0, 0}, {40, 41}, f.cost(), path, 1 << 20, 1.0f, 1.3f);
        EXPECT_EQ(r.status, PathStatus::NotFound);
        EXPECT_EQ(r.cost, 0.0f);
        EXPECT_EQ(r.expansions, 4096 - 1);
        EXPECT_TRUE(path.empty());
    }
    // Only an 8 x 8 block open, the goal inside it unenterable: 63 reachable cells.
    {
        const CostField f = walled_block();
        HexPathfinder pf;
        pf.bind(&f.map);
        std::vector<int32_t> path;
        PathResult r = pf.find({0, 0}, {3, 3}, f.cost(), path, 1 << 20, 0.0f, 1.0f);
        EXPECT_EQ(r.status, PathStatus::NotFound);
        EXPECT_EQ(r.expansions, 63);
    }
}

TEST(Pathfinder, expansion_limit_stops_with_one_more_than_the_limit) {
    CostField f;
    HexPathfinder pf;
    pf.bind(&f.map);
    std::vector<int32_t> path{4};
    PathResult r = pf.find({2, 2}, {3, 2}, f.cost(), path, 0, 1.0f, 1.0f);
    EXPECT_EQ(r.status, PathStatus::StoppedAtLimit);
    EXPECT_EQ(r.expansions, 1);
    EXPECT_EQ(r.cost, 0.0f);
    EXPECT_TRUE(path.empty());

    r = pf.find({2, 2}, {60, 60}, f.cost(), path, 10, 0.0f, 1.0f);
    EXPECT_EQ(r.status, PathStatus::StoppedAtLimit);
    EXPECT_EQ(r.expansions, 11);
    EXPECT_TRUE(path.empty());
}

TEST(Pathfinder, a_limit_met_exactly_by_the_last_reachable_cell_is_not_found_rather_than_stopped) {
    // An 8 x 8 open block whose goal cannot be entered: 63 cells to expand. With a limit of 63 the heap
    // runs dry first; with 62 the limit ends the search. Both count 63 expansions.
    const CostField f = walled_block();
    HexPathfinder pf;
    pf.bind(&f.map);
    std::vector<int32_t> path;
    struct Case {
        int32_t limit;
        PathStatus status;
    };
    for (const Case c : {Case{63, PathStatus::NotFound}, Case{62, PathStatus::StoppedAtLimit}}) {
        SCOPED_TRACE(c.limit);
        const PathResult r = pf.find({0, 0}, {3, 3}, f.cost(), path, c.limit, 0.0f, 1.0f);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.found());
        EXPECT_EQ(r.expansions, 63);
        EXPECT_EQ(r.cost, 0.0f);
    }
    // A goal reached on the last expansion the limit allows is found.
    const PathResult r = pf.find({0, 0}, {1, 0}, f.cost(), path, 1, 0.0f, 1.0f);
    EXPECT_EQ(r.status, PathStatus::Found);
    EXPECT_EQ(r.expansions, 1);
}

TEST(Pathfinder, off_map_ends_or_no_map_find_nothing_and_empty_the_path) {
    CostField f;
    HexPathfinder pf;
    std::vector<int32_t> path{1, 2};
    PathResult r = pf.find({1, 1}, {2, 2}, f.cost(), path, 1000, 1.0f, 1.0f);  // unbound
    EXPECT_EQ(r.status, PathStatus::NotFound);
    EXPECT_EQ(r.expansions, 0);
    EXPECT_TRUE(path.empty());

    pf.bind(&f.map);
    const HexCoord off[] = {{-1, 0}, {0, -1}, {64, 0}, {0, 64}, {std::numeric_limits<int32_t>::min(), 5}};
    for (HexCoord o : off) {
        path = {9};
        r = pf.find(o, {2, 2}, f.cost(), path, 1000, 1.0f, 1.0f);
        EXPECT_EQ(r.status, PathStatus::NotFound);
        EXPECT_EQ(r.expansions, 0);
        EXPECT_TRUE(path.empty());
        path = {9};
        r = pf.find({2, 2}, o, f.cost(), path, 1000, 1.0f, 1.0f);
        EXPECT_EQ(r.status, PathStatus::NotFound);
        EXPECT_EQ(r.expansions, 0);
        EXPECT_TRUE(path.empty());
        r = pf.find(o, o, f.cost(), path, 1000, 1.0f, 1.0f);
        EXPECT_EQ(r.status, PathStatus::NotFound);
    }
    EXPECT_EQ(pf.generation, 0u);
}

TEST(Pathfinder, map_resized_since_binding_is_treated_as_unbound) {
    CostField f;
    HexPathfinder pf;
    pf.bind(&f.map);
    f.map.reset(2, 1);
    f.enter.assign(f.map.cells.size(), 1.0f);
    std::vector<int32_t> path;
    PathResult r = pf.find({100, 3}, {101, 3}, f.cost(), path, 1000, 1.0f, 1.0f);
    EXPECT_EQ(r.status, PathStatus::NotFound);
    EXPECT_EQ(r.expansions, 0);
    pf.bind(&f.map);
    r = pf.find({100, 3}, {101, 3}, f.cost(), path, 1000, 1.0f, 1.0f);
    EXPECT_EQ(r.status, PathStatus::Found);
}

TEST(Pathfinder, generation_wrap_clears_every_state_and_restarts_at_one) {
    CostField f;
    HexPathfinder pf;
    pf.bind(&f.map);
    // States of 1 left from a search long ago would read as opened and closed in the new generation 1.
    for (PathNode& node : pf.nodes) node.state = PathNode::closed_floor(1u);
    pf.generation = std::numeric_limits<uint32_t>::max();
    std::vector<int32_t> path;
    PathResult r = pf.find({10, 10}, {13, 10}, f.cost(), path, 1000, 1.0f, 1.0f);
    EXPECT_EQ(pf.generation, 1u);
    EXPECT_EQ(r.status, PathStatus::Found);
    EXPECT_EQ(r.cost, 3.0f);
    EXPECT_EQ(path.size(), 3u);
    // A cell far from the search was cleared and never touched again.
    EXPECT_EQ(pf.nodes[size_t(f.map.cell_index(60, 60))].state, 0u);
    EXPECT_EQ(pf.nodes[size_t(f.map.cell_index(10, 10))].generation(), 1u);
    EXPECT_TRUE(pf.nodes[size_t(f.map.cell_index(10, 10))].closed());

    r = pf.find({10, 10}, {13, 10}, f.cost(), path, 1000, 1.0f, 1.0f);
    EXPECT_EQ(pf.generation, 2u);
    EXPECT_EQ(r.status, PathStatus::Found);
}

TEST(PathfinderHeap, equal_keys_leave_in_the_order_of_the_hole_to_leaf_pop) {
    // Four equal pushes never swap: [1 2 3 4]. Popping 1 lets the right child 3 rise, 4 fills the hole
    // under it: [3 2 4]; then 3, then the single left child 2 rises: [2 4]; then 2 and 4.
    HexPathfinder pf;
    for (int32_t c = 1; c <= 4; ++c) pf.heap_push({5.0f, c});
    std::vector<int32_t> order;
    while (!pf.open_heap.empty()) order.push_back(pf.heap_pop().cell);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 2, 4}));

    // A smaller key rises past a strictly greater parent; equal ones stay put.
    pf.heap_push({7.0f, 10});
    pf.heap_push({7.0f, 11});
    pf.heap_push({3.0f, 12});  // [12 11 10]
    pf.heap_push({7.0f, 13});  // under 11, no swap: [12 11 10 13]
    order.clear();
    while (!pf.open_heap.empty()) order.push_back(pf.heap_pop().cell);
    // Pop 12: children 11 and 10 equal, the right one (10) rises; 13 fills the leaf hole: [10 11 13].
    // Pop 10: the hole has only its left child, 11 rises; 13 fills the hole: [11 13]. Then 11, 13.
    EXPECT_EQ(order, (std::vector<int32_t>{12, 10, 11, 13}));
}

TEST(PathfinderHeap, pops_in_non_decreasing_key_order) {
    HexPathfinder pf;
    std::mt19937 rng(7);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i) pf.heap_push({float(rng() % 50) * 0.5f, i});
        float last = -1.0f;
        while (!pf.open_heap.empty()) {
            const float f = pf.heap_pop().f;
            EXPECT_LE(last, f);
            last = f;
        }
    }
}

TEST(Pathfinder, equal_cost_paths_are_decided_by_the_heap_order) {
    // Start (10, 10) on an even row; all steps cost 1 and h = 0, so the start's passable neighbours enter
    // the heap with equal f in direction order. The first one out is a dead end; which neighbour comes out
    // second opens the goal first, and a later equal-cost way does not replace it.
    struct Case {
        std::vector<HexCoord> first_ring;  // in direction order; the first is the dead end
        HexCoord goal;
        std::vector<HexCoord> expected;
        int32_t expansions;
    };
    const Case cases[] = {
        // Heap [E NE NW W]: pop E, NW rises (right on a tie): NW before NE. A heap that prefers the left
        // child on ties would go through NE (10, 9).
        {{{11, 10}, {10, 9}, {9, 9}, {9, 10}}, {10, 8}, {{9, 9}, {10, 8}}, 5},
        // Heap [NE NW W]: pop NE, NW (single left child) rises and W fills the hole below it. A heap that
        // moves the last entry to the root and sifts it down would go through W (9, 10).
        {{{10, 9}, {9, 9}, {9, 10}}, {8, 9}, {{9, 9}, {8, 9}}, 4},
    };
    for (const Case& c : cases) {
        Map m;
        m.reset(1, 1);
        const HexCoord start{10, 10};
        EdgeList edges{&m, {}};
        for (size_t i = 0; i < c.first_ring.size(); ++i) {
            edges.edges.push_back({{start, c.first_ring[i]}, 1.0f});
            if (i > 0 && hex_distance(c.first_ring[i], c.goal) == 1) edges.edges.push_back({{c.first_ring[i], c.goal}, 1.0f});
        }
        HexPathfinder pf;
        pf.bind(&m);
        std::vector<int32_t> path;
        PathResult r = pf.find(start, c.goal, edges, path, 1000, 0.0f, 1.0f);
        ASSERT_EQ(r.status, PathStatus::Found);
        EXPECT_EQ(r.cost, 2.0f);
        EXPECT_EQ(r.expansions, c.expansions);
        EXPECT_EQ(as_hexes(m, path), c.expected);
    }
}

TEST(Pathfinder, closed_cell_is_not_reopened_by_a_cheaper_later_way) {
    // hw = 10. From S (10, 10): X (11, 10) directly at 10 (f 20), or A (10, 9) at 1 (f 21) and on to X at 1.
    // X is closed first; A's cheaper way (g 2) is ignored, so the goal keeps g 10 + 20 through X.
    Map m;
    m.reset(1, 1);
    const HexCoord S{10, 10}, X{11, 10}, A{10, 9}, G{12, 10};
    EdgeList edges{&m, {{{S, X}, 10.0f}, {{S, A}, 1.0f}, {{A, X}, 1.0f}, {{X, G}, 20.0f}}};
    HexPathfinder pf;
    pf.bind(&m);
    std::vector<int32_t> path;
    PathResult r = pf.find(S, G, edges, path, 1000, 1.0f, 10.0f);
    ASSERT_EQ(r.status, PathStatus::Found);
    EXPECT_EQ(r.cost, 30.0f);
    EXPECT_EQ(r.expansions, 3);
    EXPECT_EQ(as_hexes(m, path), (std::vector<HexCoord>{X, G}));
    // With no inflation the cheap way is found.
    r = pf.find(S, G, edges, path, 1000, 0.0f, 1.0f);
    EXPECT_EQ(r.cost, 22.0f);
    EXPECT_EQ(as_hexes(m, path), (std::vector<HexCoord>{A, X, G}));
}

// Plain Dijkstra written apart from the pathfinder: float costs accumulated the same way, lazy deletion.
struct DijkstraResult {
    std::vector<float> dist;  // infinity where unreached
    int32_t settled = 0;
};

DijkstraResult dijkstra(const Map& m, HexCoord start, const std::function<float(int32_t, int32_t)>& cost) {
    const float inf = std::numeric_limits<float>::infinity();
    DijkstraResult out;
    out.dist.assign(m.cells.size(), inf);
    std::vector<bool> done(m.cells.size(), false);
    using Item = std::pair<float, HexCoord>;
    auto greater = [](const Item& a, const Item& b) { return a.first > b.first; };
    std::priority_queue<Item, std::vector<Item>, decltype(greater)> q(greater);
    out.dist[size_t(m.cell_index(start))] = 0.0f;
    q.push({0.0f, start});
    while (!q.empty()) {
        auto [d, h] = q.top();
        q.pop();
        const size_t i = size_t(m.cell_index(h));
        if (done[i]) continue;
        done[i] = true;
        ++out.settled;
        for (int dir = 0; dir < 6; ++dir) {
            HexCoord n = hex_neighbour(h, dir);
            if (!m.in_bounds(n)) continue;
            const float s = cost(int32_t(i), m.cell_index(n));
            if (s < 0.0f) continue;
            const size_t ni = size_t(m.cell_index(n));
            if (d + s < out.dist[ni]) {
                out.dist[ni] = d + s;
                q.push({d + s, n});
            }
        }
    }
    return out;
}

void expect_valid_path(const Map& m, HexCoord start, HexCoord goal, const std::vector<int32_t>& path,
                       const std::function<float(int32_t, int32_t)>& cost, float expected_cost) {
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), m.cell_index(goal));
    HexCoord prev = start;
    float sum = 0.0f;
    for (int32_t c : path) {
        HexCoord h = m.index_to_hex(c);
        ASSERT_TRUE(m.in_bounds(h));
        ASSERT_EQ(hex_distance(prev, h), 1);
        const float s = cost(m.cell_index(prev), c);
        ASSERT_GE(s, 0.0f);
        sum += s;
        prev = h;
    }
    EXPECT_EQ(sum, expected_cost);
}

TEST(Pathfinder, unweighted_search_matches_an_independent_dijkstra_on_random_fields) {
    std::mt19937 rng(20240611);
    HexPathfinder pf;  // shared across fields and maps: stale entries must never leak between searches
    for (int trial = 0; trial < 40; ++trial) {
        // Alternate a window at the map's corner (edges) with one straddling four chunks.
        const bool corner = trial % 2 == 0;
        CostField f(2, 2, -1.0f);
        const int c0 = corner ? 0 : 56, r0 = corner ? 0 : 55, size = 17;
        for (int row = r0; row < r0 + size; ++row) {
            for (int col = c0; col < c0 + size; ++col) {
                f.at({col, row}) = rng() % 5 == 0 ? -1.0f : float(rng() % 8 + 1) * 0.5f;
            }
        }
        // Direction-dependent part, so a swapped (from, to) would be noticed.
        auto cost = [&f](int32_t from, int32_t to) {
            const float e = f.enter[size_t(to)];
            return e < 0.0f ? e : e + 0.25f * float(from % 3);
        };
        pf.bind(&f.map);
        for (int pair = 0; pair < 6; ++pair) {
            const HexCoord s{c0 + int(rng() % size), r0 + int(rng() % size)};
            const HexCoord t{c0 + int(rng() % size), r0 + int(rng() % size)};
            if (s == t) continue;
            const DijkstraResult d = dijkstra(f.map, s, cost);
            const float best = d.dist[size_t(f.map.cell_index(t))];
            std::vector<int32_t> path;
            PathResult r = pf.find(s, t, cost, path, 1 << 20, 0.0f, 1.0f);
            if (best == std::numeric_limits<float>::infinity()) {
                EXPECT_EQ(r.status, PathStatus::NotFound);
                EXPECT_EQ(r.expansions, d.settled);
                EXPECT_TRUE(path.empty());
            } else {
                ASSERT_EQ(r.status, PathStatus::Found) << "trial " << trial;
                EXPECT_EQ(r.cost, best) << "trial " << trial;
                expect_valid_path(f.map, s, t, path, cost, r.cost);
            }
            // Inflated estimates still give a real path, never cheaper than the best.
            PathResult rw = pf.find(s, t, cost, path, 1 << 20, 0.5f, 1.6f);
            EXPECT_EQ(rw.status, r.status);
            if (rw.found()) {
                EXPECT_GE(rw.cost, best);
                expect_valid_path(f.map, s, t, path, cost, rw.cost);
            }
        }
    }
}

}  // namespace
}  // namespace quarn
