// Scenario set-up with few, many and the most armed bands, one tick of a freshly set-up game, ticks
// of the largest game in the thick of its fighting, and the zone update of the largest game, on a
// generated 4 x 4-chunk map (256 x 256 hexes).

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

// A tick of the largest game while its bands fight: the world as it stands after minute `minute - 1`
// is copied back before each tick (untimed), so every iteration times the same minute. Minute 369
// is a minute of fire; 370 is a fifth minute, with the bucket rebuild, the zones and the Warm looks.
void BM_tick_largest_game(benchmark::State& state) {
    static quarn::World* start = nullptr;
    static int64_t start_minute = -1;
    const int64_t minute = state.range(0);
    if (start == nullptr || start_minute != minute - 1) {
        delete start;
        start = new quarn::World(generated_world());
        start->setup_scenario(4093, 1);
        start->minute = 364;
        while (start->minute < minute - 1) start->tick();
        start_minute = start->minute;
    }
    quarn::World w;
    for (auto _ : state) {
        state.PauseTiming();
        w = *start;
        state.ResumeTiming();
        w.tick();
        benchmark::DoNotOptimize(w.stats.hot);
    }
    state.counters["units"] = double(w.units.size());
    state.counters["hot"] = double(w.stats.hot);
    state.counters["los_checks"] = double(w.stats.los_checks);
}
BENCHMARK(BM_tick_largest_game)->Arg(369)->Arg(370)->Iterations(3)->Unit(benchmark::kMillisecond);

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
