// The civilian phase with 250 vehicles and 1000 units on a 16 x 16-chunk generated map under heavy
// fire (1000 register_combat calls a minute), and the civilian snapshot of 250 vehicles.

#include <benchmark/benchmark.h>

#include <vector>

#include "map/random.h"
#include "world/world.h"

namespace {

using quarn::Civilian;
using quarn::CivilianType;
using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;
using quarn::World;

constexpr int kVehicles = 250;
constexpr int kUnits = 1000;
constexpr int kShotsPerMinute = 1000;  // register_combat calls

// A set-up game topped up to 1000 units around the company, with 250 vehicles driving between the
// active towns.
struct TrafficWorld {
    World w;
    std::vector<Civilian> vehicles;    // the 250 as planned, put back whenever traffic thins out
    std::vector<HexCoord> fight_hexes;  // where the shots land, beside units

    TrafficWorld() {
        w.generate(1989, 16, 16);
        w.setup_scenario(8, 0);
        uint64_t state = 0xC1F1ULL;
        std::vector<int32_t> taken;
        const int32_t hostile = w.first_main_formation();
        const HexCoord centre = w.units.empty() ? HexCoord{512, 512} : w.units[0].hex;
        while (w.units.size() < size_t(kUnits)) {
            const HexCoord h{centre.col + int32_t(quarn::random_below(state, 161)) - 80,
                             centre.row + int32_t(quarn::random_below(state, 161)) - 80};
            const bool own = quarn::random_below(state, 3) == 0;
            w.add_unit(own ? 0 : hostile, own ? Side::Company : Side::Hostile, UnitType::RiflePlt, "Unit", "",
                       h, taken);
        }
        w.rebuild_buckets();
        w.update_active_settlements();
        w.update_emergency_vehicles();
        for (int tries = 0; int(vehicles.size()) < kVehicles && tries < 20000; ++tries) {
            const int32_t s = w.active_settlements[quarn::random_below(state, w.active_settlements.size())];
            const HexCoord from = w.map.settlements[size_t(s)].hex;
            const int32_t dest = w.pick_destination(s, from);
            if (dest < 0) continue;
            const int32_t i = w.add_civilian(CivilianType(quarn::random_below(state, 4)), s, from);
            w.civilians[size_t(i)].dest = dest;
            w.scratch.civ_path_searches = 0;
            if (w.civ_path(w.civilians[size_t(i)], w.map.settlements[size_t(dest)].hex)) {
                vehicles.push_back(w.civilians[size_t(i)]);
            }
            w.civilians.pop_back();
        }
        for (Civilian& c : w.civilians) vehicles.push_back(c);  // the parked emergency vehicles
        w.civilians = vehicles;
        for (size_t i = 0; i < w.units.size(); i += 10) fight_hexes.push_back(w.units[i].hex);
        w.minute = 12 * 60;
    }

    // Fighting as fire resolution registers it; every tenth call may open a scene, as hits do.
    void fire(uint64_t& state) {
        for (int i = 0; i < kShotsPerMinute; ++i) {
            w.register_combat(fight_hexes[quarn::random_below(state, fight_hexes.size())], i % 10 == 0);
        }
    }
};

TrafficWorld& traffic_world() {
    static TrafficWorld t;
    return t;
}

void BM_tick_civilians(benchmark::State& st) {
    TrafficWorld& t = traffic_world();
    uint64_t state = 0xF12EULL;
    size_t vehicles = 0;
    for (auto _ : st) {
        st.PauseTiming();
        ++t.w.minute;
        t.fire(state);
        if (t.w.civilians.size() < t.vehicles.size() * 9 / 10) t.w.civilians = t.vehicles;
        vehicles += t.w.civilians.size();
        st.ResumeTiming();
        t.w.tick_civilians();
    }
    st.counters["vehicles"] = benchmark::Counter(double(vehicles) / double(st.iterations()));
    st.counters["spots"] = double(t.w.danger_spots.size());
}

// The hourly minute alone: active towns, emergency vehicles and the despawning of distant traffic.
void BM_tick_civilians_hourly(benchmark::State& st) {
    TrafficWorld& t = traffic_world();
    uint64_t state = 0x40C7ULL;
    for (auto _ : st) {
        st.PauseTiming();
        t.w.minute = (t.w.minute / 60 + 1) * 60;
        t.fire(state);
        t.w.civilians = t.vehicles;
        st.ResumeTiming();
        t.w.tick_civilians();
    }
    st.counters["towns"] = double(t.w.map.settlements.size());
    st.counters["active"] = double(t.w.active_settlements.size());
}

void BM_civilians_snapshot(benchmark::State& st) {
    TrafficWorld& t = traffic_world();
    World& w = t.w;
    w.civilians = t.vehicles;
    w.civilians.resize(kVehicles);
    for (Civilian& c : w.civilians) c.seen = true;
    std::vector<float> out(w.civilians.size() * quarn::kCivilianSnapshotStride);
    for (auto _ : st) {
        benchmark::DoNotOptimize(w.write_civilians_snapshot(false, out.data()));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_tick_civilians)->Name("tick_civilians/250_vehicles_1000_units_1000_shots_a_minute")
    ->Unit(benchmark::kMicrosecond)->Iterations(600);
BENCHMARK(BM_tick_civilians_hourly)->Name("tick_civilians/hourly_minute_250_vehicles_1000_units")
    ->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_civilians_snapshot)->Name("civilians_snapshot/250_vehicles")->Unit(benchmark::kMicrosecond);
