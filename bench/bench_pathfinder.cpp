// Path searches on the 16 x 16-chunk mixed benchmark map, and the open heap of one of them alone.

#include <benchmark/benchmark.h>

#include <algorithm>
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
    state.counters["found"] = last.found() ? 1.0 : 0.0;
    state.counters["stopped"] = last.status == PathStatus::StoppedAtLimit ? 1.0 : 0.0;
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

// The heap alone: one real cross-map search's exact sequence of pushes and pops, recorded once by a plain
// search that keeps its open list in the pathfinder's own heap, then replayed on that heap with nothing else.
// Its rate over the search's expansions bounds what the search can reach with this heap.
struct HeapTrace {
    std::vector<HexPathfinder::OpenEntry> pushes;
    std::vector<uint32_t> pushes_before_pop;  // by pop, the pushes made before it
    std::vector<int32_t> popped;              // by pop, the cell that came out
    int32_t expansions = 0;
};

// The search of BM_CrossMapSearch written plainly around the heap, recording each heap operation.
HeapTrace record_cross_map_heap(const Map& m, HexCoord start, HexCoord goal, const TrackedCost& cost, float hw,
                                PathResult& result, std::vector<int32_t>& path) {
    HeapTrace trace;
    HexPathfinder heap;  // only its heap is used
    const size_t n = m.cells.size();
    std::vector<float> g(n, 0.0f);
    std::vector<int32_t> came_from(n, -1);
    std::vector<uint8_t> opened(n, 0), closed(n, 0);
    const int32_t s = m.cell_index(start), t = m.cell_index(goal);
    auto push = [&](float f, int32_t cell) {
        trace.pushes.push_back({f, cell});
        heap.heap_push({f, cell});
    };
    opened[size_t(s)] = 1;
    push(hw * float(hex_distance(start, goal)), s);
    result = PathResult{};
    path.clear();
    while (!heap.open_heap.empty()) {
        trace.pushes_before_pop.push_back(uint32_t(trace.pushes.size()));
        const int32_t c = heap.heap_pop().cell;
        trace.popped.push_back(c);
        if (closed[size_t(c)]) continue;
        closed[size_t(c)] = 1;
        if (c == t) {
            for (int32_t at = t; at != s; at = came_from[size_t(at)]) path.push_back(at);
            std::reverse(path.begin(), path.end());
            result.status = PathStatus::Found;
            result.cost = g[size_t(t)];
            break;
        }
        ++trace.expansions;
        const HexCoord here = m.index_to_hex(c);
        for (int d = 0; d < 6; ++d) {
            const HexCoord nh = hex_neighbour(here, d);
            if (!m.in_bounds(nh)) continue;
            const int32_t nc = m.cell_index(nh);
            if (closed[size_t(nc)]) continue;
            const float step = cost(c, nc);
            if (step < 0.0f) continue;
            const float ng = g[size_t(c)] + step;
            if (!opened[size_t(nc)] || ng < g[size_t(nc)]) {
                opened[size_t(nc)] = 1;
                g[size_t(nc)] = ng;
                came_from[size_t(nc)] = c;
                push(ng + hw * float(hex_distance(nh, goal)), nc);
            }
        }
    }
    result.expansions = trace.expansions;
    return trace;
}

// Replays the trace on the heap the search uses; returns a sum of the popped cells.
uint64_t replay(HexPathfinder& heap, const HeapTrace& trace, std::vector<int32_t>* popped) {
    heap.open_heap.clear();
    const HexPathfinder::OpenEntry* push = trace.pushes.data();
    const HexPathfinder::OpenEntry* pushed = push;
    uint64_t sum = 0;
    for (uint32_t before : trace.pushes_before_pop) {
        for (const HexPathfinder::OpenEntry* end = push + before; pushed != end; ++pushed) heap.heap_push_bits(*pushed);
        const int32_t c = heap.heap_pop_bits().cell;
        sum += uint32_t(c);
        if (popped != nullptr) popped->push_back(c);
    }
    return sum;
}

void BM_CrossMapHeapAlone(benchmark::State& state) {
    const Map& m = mixed_map();
    const HexCoord start{10, 12}, goal{1010, 1000};
    const TrackedCost cost{&m, -1};
    const float hw = 0.8f * road_cost(kTracked) * 1.3f;
    PathResult traced;
    std::vector<int32_t> traced_path;
    const HeapTrace trace = record_cross_map_heap(m, start, goal, cost, hw, traced, traced_path);
    // The recording must be the search itself, and the replay must give back every pop it recorded.
    HexPathfinder pf;
    pf.bind(&m);
    std::vector<int32_t> path;
    const PathResult r = pf.find(start, goal, cost, path, 1 << 22, 0.8f * road_cost(kTracked), 1.3f);
    std::vector<int32_t> popped;
    HexPathfinder heap;
    replay(heap, trace, &popped);
    if (r.status != traced.status || r.cost != traced.cost || r.expansions != traced.expansions || path != traced_path ||
        popped != trace.popped) {
        state.SkipWithError("the recorded heap operations are not those of the search");
        return;
    }
    int64_t expansions = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(replay(heap, trace, nullptr));
        expansions += trace.expansions;
    }
    state.counters["expansions"] = double(trace.expansions);
    state.counters["pushes"] = double(trace.pushes.size());
    state.counters["pops"] = double(trace.popped.size());
    state.counters["expansions/s"] = benchmark::Counter(double(expansions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrossMapHeapAlone)->Unit(benchmark::kMillisecond);

}  // namespace
