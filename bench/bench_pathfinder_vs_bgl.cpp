// This project's pathfinder beside Boost Graph Library's A* on the same 16 x 16-chunk mixed map: the same
// step costs as graph weights, the same estimate (h x w x hex distance) and the same 50 start and goal pairs.
// Both must find the same cost for every pair before anything is timed.
//
// The peer gets its fastest proper use: a compressed sparse row graph built once, hex coordinates of every
// vertex looked up for its estimate, property maps allocated once and reset only where a search touched them,
// and the search stopped when the goal is examined. It is run in both of its forms (with a colour map and an
// indexed heap, and the tree form with a lazy heap); the side-by-side figure takes the faster.

#include <benchmark/benchmark.h>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/property_map/property_map.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "map/pathfinder.h"
#include "mixed_map.h"

namespace {

using namespace quarn;
using quarn_bench::mixed_map;
using quarn_bench::TrackedCost;

// The unit path plan's estimate for a tracked vehicle, with no inflation: both searches then expand each
// cell once and must agree on every cost. (With a weight the peer reopens closed cells and finds other costs.)
constexpr float kH = 0.8f * kRoadCost[kTracked];
constexpr float kW = 1.0f;
constexpr int kPairs = 50;

struct EdgeWeight {
    float weight;
};
using Graph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, EdgeWeight, boost::no_property,
                                                 uint32_t, uint32_t>;
using Vertex = uint32_t;

struct Pair {
    HexCoord start, goal;
};

// Fixed pairs on land: half of them short (within a 48-hex box), half across any distance.
std::vector<Pair> fixed_pairs(const Map& m) {
    std::vector<Pair> pairs;
    uint32_t state = 12345;
    auto next = [&state] { return state = quarn_bench::mix(state + 0x9E3779B9u); };
    auto land_hex = [&](int32_t col0, int32_t row0, int32_t span) {
        for (;;) {
            const HexCoord h{col0 + int32_t(next() % uint32_t(span)), row0 + int32_t(next() % uint32_t(span))};
            if (m.in_bounds(h) && m.cell(h).is_land()) return h;
        }
    };
    while (int(pairs.size()) < kPairs) {
        const HexCoord s = land_hex(0, 0, m.cols());
        const bool near = pairs.size() % 2 == 0;
        const HexCoord g = near ? land_hex(s.col - 24, s.row - 24, 48) : land_hex(0, 0, m.cols());
        if (g != s) pairs.push_back({s, g});
    }
    return pairs;
}

struct Peer {
    const Map* map;
    Graph graph;
    std::vector<int32_t> q, r;  // axial coordinates of each vertex, for the estimate
    std::vector<float> distance, cost;
    std::vector<Vertex> predecessor;
    std::vector<boost::default_color_type> color;
    std::vector<Vertex> touched;  // vertices a search wrote to, reset after it
    int64_t examined = 0;

    explicit Peer(const Map& m) : map(&m) {
        const TrackedCost step{&m, -1};
        std::vector<std::pair<Vertex, Vertex>> edges;
        std::vector<EdgeWeight> weights;
        const int32_t cells = int32_t(m.cells.size());
        for (int32_t c = 0; c < cells; ++c) {
            const HexCoord h = m.index_to_hex(c);
            q.push_back(h.col - (h.row >> 1));
            r.push_back(h.row);
            for (int d = 0; d < 6; ++d) {
                const HexCoord nh = hex_neighbour(h, d);
                if (!m.in_bounds(nh)) continue;
                const float s = step(c, m.cell_index(nh));
                if (s < 0.0f) continue;
                edges.push_back({Vertex(c), Vertex(m.cell_index(nh))});
                weights.push_back({s});
            }
        }
        graph = Graph(boost::edges_are_sorted, edges.begin(), edges.end(), weights.begin(), Vertex(cells));
        const float inf = std::numeric_limits<float>::infinity();
        distance.assign(size_t(cells), inf);
        cost.assign(size_t(cells), inf);
        predecessor.resize(size_t(cells));
        color.assign(size_t(cells), boost::white_color);
    }

    struct Estimate : boost::astar_heuristic<Graph, float> {
        const Peer* peer;
        int32_t goal_q, goal_r;
        float hw;
        float operator()(Vertex v) const {
            const int32_t dq = peer->q[v] - goal_q, dr = peer->r[v] - goal_r;
            const int32_t a = std::abs(dq), b = std::abs(dr), s = std::abs(dq + dr);
            return hw * float(a > b ? (a > s ? a : s) : (b > s ? b : s));
        }
    };
    struct GoalReached {};
    struct Visitor : boost::default_astar_visitor {
        Peer* peer;
        Vertex goal;
        void discover_vertex(Vertex v, const Graph&) { peer->touched.push_back(v); }
        void examine_vertex(Vertex v, const Graph&) {
            ++peer->examined;
            if (v == goal) throw GoalReached{};
        }
    };

    void reset_touched() {
        const float inf = std::numeric_limits<float>::infinity();
        for (Vertex v : touched) {
            distance[v] = inf;
            cost[v] = inf;
            color[v] = boost::white_color;
        }
        touched.clear();
    }

    // The cost of the cheapest path, or infinity when the goal is unreachable.
    float find(HexCoord start, HexCoord goal, bool tree) {
        const Vertex s = Vertex(map->cell_index(start)), g = Vertex(map->cell_index(goal));
        const Estimate estimate{{}, this, goal.col - (goal.row >> 1), goal.row, kH * kW};
        const Visitor visitor{{}, this, g};
        distance[s] = 0.0f;
        cost[s] = estimate(s);
        predecessor[s] = s;
        touched.push_back(s);
        const auto weight = boost::get(&EdgeWeight::weight, graph);
        float found = std::numeric_limits<float>::infinity();
        try {
            if (tree) {
                boost::astar_search_no_init_tree(graph, s, estimate, visitor, predecessor.data(), cost.data(),
                                                 distance.data(), weight, std::less<float>(), std::plus<float>(),
                                                 std::numeric_limits<float>::infinity(), 0.0f);
            } else {
                boost::astar_search_no_init(graph, s, estimate, visitor, predecessor.data(), cost.data(),
                                            distance.data(), weight, color.data(),
                                            boost::identity_property_map(), std::less<float>(), std::plus<float>(),
                                            std::numeric_limits<float>::infinity(), 0.0f);
            }
        } catch (const GoalReached&) {
            found = distance[g];
        }
        reset_touched();
        return found;
    }
};

struct Ours {
    HexPathfinder pf;
    std::vector<int32_t> path;
    int64_t expansions = 0;
    explicit Ours(const Map& m) { pf.bind(&m); }
    float find(HexCoord start, HexCoord goal) {
        const PathResult r = pf.find(start, goal, TrackedCost{pf.map, -1}, path, 1 << 22, kH, kW);
        expansions += r.expansions;
        return r.found() ? r.cost : std::numeric_limits<float>::infinity();
    }
};

struct SideBySide {
    const Map& map = mixed_map();
    std::vector<Pair> pairs = fixed_pairs(map);
    Ours ours{map};
    Peer peer{map};

    SideBySide() {
        for (const Pair& p : pairs) {
            const float a = ours.find(p.start, p.goal);
            const float b = peer.find(p.start, p.goal, false);
            const float c = peer.find(p.start, p.goal, true);
            if (a != b || a != c) {
                std::fprintf(stderr, "costs differ from (%d, %d) to (%d, %d): ours %g, peer %g and %g\n",
                             p.start.col, p.start.row, p.goal.col, p.goal.row, double(a), double(b), double(c));
                std::abort();
            }
        }
    }
};

SideBySide& side_by_side() {
    static SideBySide s;
    return s;
}

void BM_OursFiftyPairs(benchmark::State& state) {
    SideBySide& s = side_by_side();
    s.ours.expansions = 0;
    for (auto _ : state)
        for (const Pair& p : s.pairs) benchmark::DoNotOptimize(s.ours.find(p.start, p.goal));
    state.counters["expansions/s"] = benchmark::Counter(double(s.ours.expansions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OursFiftyPairs)->Unit(benchmark::kMillisecond);

void BM_BglAstarFiftyPairs(benchmark::State& state) {
    SideBySide& s = side_by_side();
    const bool tree = state.range(0) != 0;
    s.peer.examined = 0;
    for (auto _ : state)
        for (const Pair& p : s.pairs) benchmark::DoNotOptimize(s.peer.find(p.start, p.goal, tree));
    state.counters["examined/s"] = benchmark::Counter(double(s.peer.examined), benchmark::Counter::kIsRate);
    state.SetLabel(tree ? "tree form" : "colour map");
}
BENCHMARK(BM_BglAstarFiftyPairs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both in one loop, alternating, so that a busy machine slows them alike: ratio = peer time / our time.
void BM_SideBySide(benchmark::State& state) {
    SideBySide& s = side_by_side();
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, colour{}, tree{};
    for (auto _ : state) {
        for (const Pair& p : s.pairs) {
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(s.ours.find(p.start, p.goal));
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize(s.peer.find(p.start, p.goal, false));
            const auto t2 = Clock::now();
            benchmark::DoNotOptimize(s.peer.find(p.start, p.goal, true));
            const auto t3 = Clock::now();
            ours += t1 - t0;
            colour += t2 - t1;
            tree += t3 - t2;
        }
    }
    const double best_peer = double(std::min(colour, tree).count());
    state.counters["ratio"] = best_peer / double(ours.count());
    state.counters["ratio_colour"] = double(colour.count()) / double(ours.count());
    state.counters["ratio_tree"] = double(tree.count()) / double(ours.count());
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kMillisecond);

}  // namespace
