// The game's panels on a game of 2,000 units: the order of battle and the statistics, as the
// binding works them out before it fills its dictionaries.

#include <benchmark/benchmark.h>

#include <vector>

#include "world/unit_views.h"
#include "world/world.h"

namespace {

using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;
using quarn::World;

constexpr size_t kUnits = 2000;

// The three-way scenario on a generated 4 x 4-chunk map (seed 1989) with the company reinforced up to 2,000 units in all: every type spread
// over 80 x 80 hexes round its HQ, every ninth one lost, and teams of six among them.
World& reinforced_game() {
    static World* game = [] {
        World* w = new World;
        w->generate(1989, 4, 4);
        w->setup_scenario(8, 1);
        const HexCoord centre = w->units[size_t(w->acting_commander(0))].hex;
        std::vector<int32_t> taken;
        std::vector<int32_t> team;
        uint32_t draw = 12345;
        for (int i = 0; w->units.size() < kUnits; ++i) {
            draw = draw * 1664525u + 1013904223u;
            const HexCoord at{centre.col + int32_t(draw >> 8) % 81 - 40, centre.row + int32_t(draw >> 20) % 81 - 40};
            const int32_t id = w->add_unit(0, Side::Company, UnitType(i % 7), "Extra", "3x T-55A", at, taken);
            if (id < 0) break;
            if (i % 9 == 4) {
                w->units[size_t(id)].alive = false;
                continue;
            }
            if (i % 7 == 0 || i % 7 == 6) continue;  // HQs and supply columns stay out of teams
            team.push_back(id);
            if (team.size() == 6) {
                w->create_group(team, team.front());
                team.clear();
            }
        }
        w->rebuild_buckets();
        return w;
    }();
    return *game;
}

void BM_order_of_battle(benchmark::State& state) {
    const World& w = reinforced_game();
    std::vector<quarn::OobEntry> rows;
    for (auto _ : state) {
        quarn::order_of_battle(w, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["units"] = double(w.units.size());
    state.counters["rows"] = double(rows.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}
BENCHMARK(BM_order_of_battle)->Unit(benchmark::kMicrosecond);

void BM_statistics(benchmark::State& state) {
    const World& w = reinforced_game();
    for (auto _ : state) {
        const quarn::StatsCounts counts = quarn::stats_counts(w);
        const double days = w.days_diesel() + w.days_ammo() + w.days_food();
        benchmark::DoNotOptimize(counts);
        benchmark::DoNotOptimize(days);
    }
    state.counters["units"] = double(w.units.size());
}
BENCHMARK(BM_statistics)->Unit(benchmark::kMicrosecond);

void BM_objectives(benchmark::State& state) {
    const World& w = reinforced_game();
    for (auto _ : state) {
        const quarn::ObjectivesView v = quarn::objectives_view(w);
        benchmark::DoNotOptimize(v);
    }
    state.counters["units"] = double(w.units.size());
}
BENCHMARK(BM_objectives)->Unit(benchmark::kMicrosecond);

}  // namespace
