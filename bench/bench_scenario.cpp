// Scenario set-up with few, many and the most armed bands, one tick of a freshly set-up game, and
// the zone update of the largest game, on a generated 4 x 4-chunk map (256 x 256 hexes).

#include <benchmark/benchmark.h>

#include "generated_world.h"
#include "world/world.h"

namespace {

using quarn_bench::generated_world;

void BM_setup_scenario(benchmark::State& state) {
    quarn::World& w = generated_world();
    const int32_t bands = int32_t(state.range(0));
    const int32_t kind = int32_t(state.range(1));
    for (auto _ : state) {
        w.setup_scenario(bands, kind);
        benchmark::DoNotOptimize(w.units.data());
    }
    state.counters["units"] = double(w.units.size());
    state.counters["forces"] = double(w.formations.size());
    state.counters["holdings"] = double(w.holdings.size());
}
BENCHMARK(BM_setup_scenario)->Args({8, 0})->Args({8, 1})->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_setup_scenario)->Args({4093, 0})->Args({4093, 1})->Iterations(3)->Unit(benchmark::kMillisecond);

// A tick at minute 360 + 4 = 364 and the next at 365, which rebuilds the buckets and the zones.
void BM_tick_fresh_game(benchmark::State& state) {
    quarn::World& w = generated_world();
    const int32_t bands = int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        w.setup_scenario(bands, 1);
        w.minute = 364;
        state.ResumeTiming();
        w.tick();
        benchmark::DoNotOptimize(w.stats.hot);
    }
    state.counters["units"] = double(w.units.size());
}
BENCHMARK(BM_tick_fresh_game)->Arg(8)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tick_fresh_game)->Arg(4093)->Iterations(3)->Unit(benchmark::kMillisecond);

// The zone update of a fifth minute with 4093 bands, most of them crowding round the towns.
void BM_zone_update(benchmark::State& state) {
    quarn::World& w = generated_world();
    w.setup_scenario(int32_t(state.range(0)), 1);
    w.rebuild_buckets();
    for (auto _ : state) {
        w.update_zones();
        benchmark::DoNotOptimize(w.stats.hot);
    }
    state.counters["units"] = double(w.units.size());
    state.counters["hot"] = double(w.stats.hot);
    state.counters["warm"] = double(w.stats.warm);
}
BENCHMARK(BM_zone_update)->Arg(4093)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
