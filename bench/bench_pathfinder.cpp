// Path searches on the 16 x 16-chunk mixed benchmark map.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "map/pathfinder.h"
#include "mixed_map.h"

namespace {

using namespace quarn;
using quarn_bench::mixed_map;
using quarn_bench::TrackedCost;

void report(benchmark::State& state, int64_t expansions, const PathResult& last) {
    state.counters["expansions"] = double(last.expansions);
    state.counters["expansions/s"] = benchmark::Counter(double(expansions), benchmark::Counter::kIsRate);
    state.counters["found"] = last.found ? 1.0 : 0.0;
    state.counters["cost"] = last.cost;
}

// A unit path plan across the whole map, corner to corner, with the plan's estimate and weight.
void BM_CrossMapSearch(benchmark::State& state) {
    const Map& m = mixed_map();
    HexPathfinder pf;
    pf.bind(&m);
    std::vector<int32_t> path;
    const TrackedCost cost{&m, -1};
    const float h = 0.8f * road_cost(kTracked);
    PathResult r;
    int64_t expansions = 0;
    for (auto _ : state) {
        r = pf.find({10, 12}, {1010, 1000}, cost, path, 1 << 22, h, 1.3f);
        expansions += r.expansions;
        benchmark::DoNotOptimize(path.data());
    }
    report(state, expansions, r);
    state.counters["path_hexes"] = double(path.size());
}
BENCHMARK(BM_CrossMapSearch)->Unit(benchmark::kMillisecond);

// A goal no step may enter: the search runs to the unit path plan's limit.
void BM_UnreachableGoalAtLimit(benchmark::State& state) {
    const Map& m = mixed_map();
    HexPathfinder pf;
    pf.bind(&m);
    std::vector<int32_t> path;
    const HexCoord goal{900, 900};
    const TrackedCost cost{&m, m.cell_index(goal)};
    const float h = 0.8f * road_cost(kTracked);
    PathResult r;
    int64_t expansions = 0;
    for (auto _ : state) {
        r = pf.find({100, 100}, goal, cost, path, 400000, h, 1.3f);
        expansions += r.expansions;
        benchmark::DoNotOptimize(path.data());
    }
    report(state, expansions, r);
}
BENCHMARK(BM_UnreachableGoalAtLimit)->Unit(benchmark::kMillisecond);

}  // namespace
