// Logistics on a generated 16 x 16-chunk map (1024 x 1024 hexes): the hourly upkeep with a
// holding at every settlement, and one minute of 20 convoys working their routes.

#include <benchmark/benchmark.h>

#include <vector>

#include "world/world.h"

namespace {

// A game with every settlement of the map a holding; every fourth one the company's.
void setup_game(quarn::World& w) {
    w.generate(1989, 16, 16);
    w.setup_scenario(8, 0);
    std::vector<uint8_t> taken(w.map.settlements.size(), 0);
    for (const quarn::Holding& h : w.holdings) taken[size_t(h.settlement)] = 1;
    for (size_t i = 0; i < w.map.settlements.size(); ++i) {
        if (taken[i] == 0) w.add_holding(taken, int32_t(i), quarn::HoldingKind::Town, int8_t(i % 4 == 0 ? 0 : -1), 60.0f);
    }
    w.rebuild_buckets();
}

void BM_hourly_upkeep(benchmark::State& state) {
    quarn::World w;
    setup_game(w);
    for (auto _ : state) {
        // Whole hours away from 06:00, so every run does the same hourly work.
        w.minute = w.minute % 1440 == 300 ? w.minute + 120 : w.minute + 60;
        w.hourly_upkeep();
        benchmark::DoNotOptimize(w.stores.personnel);
    }
    state.counters["holdings"] = double(w.holdings.size());
    state.counters["units"] = double(w.units.size());
}

// Twenty company holdings around home, each with a column working a route to the trains.
void BM_convoy_minute(benchmark::State& state) {
    quarn::World w;
    setup_game(w);
    const int32_t home = 0;
    const quarn::HexCoord base = w.holdings[size_t(home)].centre;
    std::vector<int32_t> taken;
    int32_t routes = 0;
    for (size_t i = 1; i < w.holdings.size() && routes < 20; ++i) {
        quarn::Holding& h = w.holdings[i];
        if (!w.same_region(h.centre, base) || quarn::hex_distance(h.centre, base) > 120) continue;
        h.owner = 0;
        h.diesel_l = 1e7;
        h.food_kg = 1e7;
        if (w.idle_supply_column(0) < 0) {
            w.add_unit(0, quarn::Side::Company, quarn::UnitType::SupplyCol, "Column", "6x Ural-375D", base, taken);
        }
        w.scratch.path_plans = 0;
        if (w.set_supply_route(int32_t(i), -1) >= 0) ++routes;
    }
    w.rebuild_buckets();
    for (auto _ : state) {
        ++w.minute;
        w.scratch.path_plans = 0;
        w.update_convoys();
        w.move_units();
        // The trains use what the convoys bring, so the routes never run dry of work.
        w.stores.diesel_l = 0.0;
        w.stores.food_kg = 0.0;
        if (w.minute % 5 == 0) w.rebuild_buckets();
    }
    state.counters["routes"] = routes;
    int32_t trips = 0;
    for (const quarn::SupplyRoute& r : w.supply_routes) trips += r.trips;
    state.counters["trips"] = trips;
}

BENCHMARK(BM_hourly_upkeep)->Name("hourly_upkeep/16x16_chunks")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_convoy_minute)->Name("convoy_minute/20_routes")->Unit(benchmark::kMicrosecond);

}  // namespace
