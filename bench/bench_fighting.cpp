// The fighting: one tick with 100 company units in contact with 100 hostile ones (spotting, fire,
// suppression, morale and stand-off all at work), and the hexes a Recon Sect sees by day.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "world/world.h"

// Counts every allocation of the program, so the benchmarks can show that sight tests make none.
namespace {
std::atomic<int64_t> allocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;
using quarn::World;

// A flat 4 x 4-chunk map of open ground with scattered 15 m woods: two lines of 100 platoons
// each, 10 x 10 blocks 4 hexes apart, every unit Hot and every enemy seen, at 06:00.
World contact_world() {
    World w;
    w.map.reset(4, 4);
    for (int32_t row = 0; row < w.map.rows(); ++row) {
        for (int32_t col = 0; col < w.map.cols(); ++col) {
            if ((row * 3 + col * 5) % 11 == 0) {
                w.map.cell(col, row).terrain = uint8_t(quarn::TerrainClass::Forest);
                w.map.cell(col, row).cover = 15;
            }
        }
    }
    w.on_map_changed();
    w.minute = 361;
    w.formations.resize(2);
    w.formations[0].side = Side::Company;
    w.formations[1].side = Side::Hostile;
    const UnitType types[4] = {UnitType::TankPlt, UnitType::MechPlt, UnitType::RiflePlt, UnitType::ReconSect};
    std::vector<int32_t> taken;
    for (int i = 0; i < 100; ++i) {
        const int32_t col = 100 + (i % 10) * 2;
        const int32_t row = 100 + (i / 10) * 2;
        w.add_unit(0, Side::Company, types[i % 4], "Company", "", HexCoord{col, row}, taken);
        w.add_unit(1, Side::Hostile, types[(i + 1) % 4], "Hostile", "", HexCoord{col + 4, row + 1}, taken);
    }
    w.rebuild_buckets();
    w.update_zones();
    for (quarn::Unit& u : w.units) {
        u.visible_until = {w.minute + 5, w.minute + 5, w.minute + 5};
        u.last_seen = {w.minute, w.minute, w.minute};
    }
    return w;
}

void BM_tick_in_contact(benchmark::State& state) {
    const World start = contact_world();
    World w = start;
    int32_t los = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w = start;
        state.ResumeTiming();
        w.tick();
        los = w.stats.los_checks;
        benchmark::DoNotOptimize(w.rng);
    }
    state.counters["los_checks"] = los;
    state.counters["units"] = double(start.units.size());
}

void BM_visible_hexes_recon_by_day(benchmark::State& state) {
    World w = contact_world();
    int32_t recon = -1;
    for (const quarn::Unit& u : w.units) {
        if (u.side == Side::Company && u.type == UnitType::ReconSect) recon = u.id;
    }
    std::vector<HexCoord> hexes;
    w.visible_hexes(recon, hexes);  // grows the list and the world's sight line once
    const int64_t before = allocations.load();
    w.scratch.los_tests = 0;
    for (auto _ : state) {
        w.visible_hexes(recon, hexes);
        benchmark::DoNotOptimize(hexes.data());
    }
    const double calls = double(state.iterations());
    state.counters["hexes"] = double(hexes.size());
    state.counters["sight_tests"] = double(w.scratch.los_tests) / calls;
    state.counters["allocs_per_call"] = double(allocations.load() - before) / calls;
}

BENCHMARK(BM_tick_in_contact)->Name("tick/100_against_100_in_contact")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_visible_hexes_recon_by_day)->Name("visible_hexes/recon_by_day")->Unit(benchmark::kMicrosecond);

}  // namespace
