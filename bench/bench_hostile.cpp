// The hostile AI in a running game on a generated 4 x 4-chunk map (256 x 256 hexes): one minute
// tick of a three-way game with 50 armed bands, and a whole game day of the two-sided game with
// 8 bands.

#include <benchmark/benchmark.h>

#include "world/world.h"

namespace {

// A map of its own for each benchmark: generating it takes some milliseconds, once.
struct Game {
    quarn::World w;
    Game() { w.generate(1989, 4, 4); }

    // Set up and played for an hour, so units are on their way and objectives are set.
    void start(int32_t bands, int32_t kind) {
        w.setup_scenario(bands, kind);
        for (int i = 0; i < 60; ++i) w.tick();
    }
};

void count_units(benchmark::State& state, const quarn::World& w) {
    int32_t alive = 0;
    for (const quarn::Unit& u : w.units) alive += u.alive ? 1 : 0;
    state.counters["units"] = double(w.units.size());
    state.counters["alive"] = double(alive);
}

// Every iteration is the game's next minute, so the figure averages over the game as it goes on.
void BM_tick_three_way_50_bands(benchmark::State& state) {
    Game game;
    game.start(50, 1);
    quarn::World& w = game.w;
    for (auto _ : state) {
        w.tick();
        benchmark::DoNotOptimize(w.rng);
    }
    count_units(state, w);
    state.counters["minute"] = double(w.minute);
}
BENCHMARK(BM_tick_three_way_50_bands)->Unit(benchmark::kMicrosecond);

// 1440 ticks from 06:00 of a fresh two-sided game with 8 bands; pauses do not stop it.
void BM_game_day_8_bands(benchmark::State& state) {
    Game game;
    quarn::World& w = game.w;
    for (auto _ : state) {
        state.PauseTiming();
        w.setup_scenario(8, 0);
        state.ResumeTiming();
        for (int i = 0; i < 1440; ++i) w.tick();
        benchmark::DoNotOptimize(w.rng);
    }
    count_units(state, w);
}
BENCHMARK(BM_game_day_8_bands)->Unit(benchmark::kMillisecond);

}  // namespace
