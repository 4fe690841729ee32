// Placing 1,000 units one by one in a sandbox game on a generated 4 x 4-chunk map (256 x 256
// hexes): each placement gathers the taken cells, numbers the unit and rebuilds the buckets and
// the zones, so the cost of a placement grows with the units already placed.

#include <benchmark/benchmark.h>

#include "generated_world.h"
#include "world/world.h"

namespace {

using quarn_bench::generated_world;

// Both sides, every placeable kind, spread over the map in a 20-hex lattice.
void BM_sandbox_place_1000(benchmark::State& state) {
    quarn::World& w = generated_world();
    int64_t placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.setup_scenario(8, 0);
        w.sandbox = true;
        placed = 0;
        state.ResumeTiming();
        for (int32_t i = 0; i < 1000; ++i) {
            const int32_t side = i % 2;
            const int32_t kind = side == 1 ? i % 6 : i % 7;
            const quarn::HexCoord hex{8 + (i * 20) % 240, 8 + ((i * 20) / 240) * 3 % 240};
            if (w.sandbox_place(side, kind, hex) >= 0) ++placed;
        }
        benchmark::DoNotOptimize(w.units.data());
    }
    state.counters["placed"] = double(placed);
    state.counters["units"] = double(w.units.size());
}
BENCHMARK(BM_sandbox_place_1000)->Unit(benchmark::kMillisecond);

}  // namespace
