// Terrain analysis of the map view on a generated map of 16 x 16 chunks: every plan overlay, a
// viewshed of the map view's radius, and profiles of 1,000 points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "map/hex_line.h"
#include "map/viewshed.h"
#include "world/world.h"

namespace {

using quarn::HexCoord;
using quarn::World;

World& world() {
    static World* w = [] {
        auto* made = new World;
        made->generate(1989, 16, 16);
        return made;
    }();
    return *w;
}

// Modes 1 to 5: going for tracked, wheeled and foot units, cover, slope.
void BM_PlanImage(benchmark::State& state) {
    const World& w = world();
    const int32_t mode = int32_t(state.range(0));
    std::vector<uint8_t> image;
    for (auto _ : state) {
        w.build_plan_image(mode, image);
        benchmark::DoNotOptimize(image.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w.map.cols() * w.map.rows());
}
BENCHMARK(BM_PlanImage)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);

// Radius 24 around hexes in the middle of the map: up to 1801 sight tests each.
void BM_Viewshed(benchmark::State& state) {
    const World& w = world();
    quarn::Viewshed view;
    int32_t k = 0;
    for (auto _ : state) {
        const HexCoord centre{400 + 37 * (k % 7), 400 + 41 * (k % 5)};
        ++k;
        w.compute_viewshed(centre, quarn::kViewshedRadius, view, 2.0f, quarn::kViewshedTargetHeight);
        benchmark::DoNotOptimize(view.seen);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1801);
}
BENCHMARK(BM_Viewshed)->Unit(benchmark::kMicrosecond);

// A straight line of 1,000 hexes across the map with its sight test.
void BM_ProfileBetween(benchmark::State& state) {
    const World& w = world();
    quarn::TerrainProfile profile;
    for (auto _ : state) {
        w.profile_between(HexCoord{10, 500}, HexCoord{1009, 520}, profile, 2.0f, 2.5f);
        benchmark::DoNotOptimize(profile.climb);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(profile.points.size()));
}
BENCHMARK(BM_ProfileBetween)->Unit(benchmark::kMicrosecond);

// A drawn polyline of 1,000 hexes, no sight test.
void BM_ProfilePolyline(benchmark::State& state) {
    const World& w = world();
    std::vector<HexCoord> hexes;
    quarn::hex_line(HexCoord{10, 100}, HexCoord{1009, 900}, hexes);
    hexes.resize(1000);
    quarn::TerrainProfile profile;
    for (auto _ : state) {
        w.profile_polyline(hexes, profile);
        benchmark::DoNotOptimize(profile.climb);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(profile.points.size()));
}
BENCHMARK(BM_ProfilePolyline)->Unit(benchmark::kMicrosecond);

}  // namespace
