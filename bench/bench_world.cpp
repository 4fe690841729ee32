// Region labelling on a 16 x 16-chunk map (1024 x 1024 hexes).

#include <benchmark/benchmark.h>

#include "map/random.h"
#include "world/world.h"

namespace {

// Land with about 45% of the hexes water at random: many small islands and ragged coasts, the
// hardest case for the fill.
void fill_scattered(quarn::Map& map) {
    uint64_t state = 0x1234567ULL;
    for (quarn::MapCell& c : map.cells) c.terrain = quarn::random_unit(state) < 0.45 ? 0 : 1;
}

// One large continent cut by a sea lane every 128 rows and a river-like channel every 100 columns.
void fill_continent(quarn::Map& map) {
    for (int32_t row = 0; row < map.rows(); ++row) {
        for (int32_t col = 0; col < map.cols(); ++col) {
            const bool water = row % 128 == 0 || col % 100 == 0;
            map.cell(col, row).terrain = water ? 0 : 2;
        }
    }
}

template <void (*Fill)(quarn::Map&)>
void BM_label_regions(benchmark::State& state) {
    quarn::World w;
    w.map.reset(16, 16);
    Fill(w.map);
    for (auto _ : state) {
        w.label_regions();
        benchmark::DoNotOptimize(w.derived.regions.data());
    }
    int32_t regions = 0;
    for (int32_t r : w.derived.regions) regions = r + 1 > regions ? r + 1 : regions;
    state.counters["regions"] = regions;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(w.map.cells.size()));
}

BENCHMARK(BM_label_regions<fill_scattered>)->Name("label_regions/scattered")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_label_regions<fill_continent>)->Name("label_regions/continent")->Unit(benchmark::kMillisecond);

}  // namespace
