// The whole map generator at 4 x 4, 8 x 8 and 16 x 16 chunks, with the phase times of each run
// averaged into counters (milliseconds), and the two noise primitives on their own.

#include <benchmark/benchmark.h>

#include "map/generator.h"
#include "map/noise.h"

namespace {

void BM_generate(benchmark::State& state) {
    const int32_t chunks = int32_t(state.range(0));
    quarn::Map map;
    quarn::GenStats sum;
    for (auto _ : state) {
        const quarn::GenStats s = quarn::generate_map(quarn::GenParams{1989, chunks, chunks}, map);
        benchmark::DoNotOptimize(map.cells.data());
        sum.ms_total += s.ms_total;
        sum.ms_terrain += s.ms_terrain;
        sum.ms_rivers += s.ms_rivers;
        sum.ms_settlements += s.ms_settlements;
        sum.ms_roads += s.ms_roads;
        sum.ms_rail += s.ms_rail;
        sum.settlements = s.settlements;
        sum.road_hexes = s.road_hexes;
    }
    const double n = double(state.iterations());
    state.counters["ms_total"] = sum.ms_total / n;
    state.counters["ms_terrain"] = sum.ms_terrain / n;
    state.counters["ms_rivers"] = sum.ms_rivers / n;
    state.counters["ms_settlements"] = sum.ms_settlements / n;
    state.counters["ms_roads"] = sum.ms_roads / n;
    state.counters["ms_rail"] = sum.ms_rail / n;
    // Terrain time per cell, and per lattice hash at 4 hashes an octave and 41 octaves a cell.
    const double cells = double(map.cells.size());
    state.counters["ns_terrain_cell"] = sum.ms_terrain / n * 1e6 / cells;
    state.counters["ns_per_hash"] = sum.ms_terrain / n * 1e6 / (cells * 41 * 4);
    state.counters["settlements"] = sum.settlements;
    state.counters["road_hexes"] = sum.road_hexes;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(map.cells.size()));
}
BENCHMARK(BM_generate)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_value_noise(benchmark::State& state) {
    double x = 0.123;
    double acc = 0.0;
    for (auto _ : state) {
        acc += quarn::value_noise(x, x * 0.7, 99u);
        x += 0.0137;
    }
    benchmark::DoNotOptimize(acc);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_value_noise);

void BM_fbm5(benchmark::State& state) {
    double x = 0.123;
    double acc = 0.0;
    for (auto _ : state) {
        acc += quarn::fbm(x, x * 0.7, 99u, 5);
        x += 0.0137;
    }
    benchmark::DoNotOptimize(acc);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_fbm5);

}  // namespace
