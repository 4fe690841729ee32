// Unit path plans on a 16 x 16-chunk generated map with 200 known enemies, a tick that starts ten
// plans, and the unit snapshot with 300 own (in a block, or scattered) and 1000 hostile units.

#include <benchmark/benchmark.h>

#include <vector>

#include "map/random.h"
#include "support/test_world.h"
#include "world/unit_views.h"
#include "world/world.h"

namespace {

using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;
using quarn::World;

// Land hex in the region of `from` nearest in scan order to `want`, or `from` when none is found.
HexCoord land_near(const World& w, HexCoord from, HexCoord want) {
    for (int32_t r = 0; r < 200; ++r) {
        for (int32_t dr = -r; dr <= r; ++dr) {
            for (int32_t dc = -r; dc <= r; ++dc) {
                const HexCoord h{want.col + dc, want.row + dr};
                if (quarn::hex_distance(h, want) == r && w.same_region(from, h)) return h;
            }
        }
    }
    return from;
}

// The company and the remnant of a set-up game, 200 more hostile units scattered over the map,
// every one of them seen by the company now.
World& known_enemy_world() {
    static World w = [] {
        World world;
        world.generate(1989, 16, 16);
        world.setup_scenario(2, 0);
        uint64_t state = 0xBE4C4ULL;
        std::vector<int32_t> taken;
        const int32_t hostile = world.first_main_formation();
        for (int i = 0; i < 200; ++i) {
            const HexCoord h{int32_t(quarn::random_unit(state) * world.map.cols()),
                             int32_t(quarn::random_unit(state) * world.map.rows())};
            world.add_unit(hostile, Side::Hostile, UnitType::TankPlt, "Hostile", "3x T-72M", h, taken);
        }
        for (quarn::Unit& u : world.units) {
            if (u.side != Side::Company) u.visible_until[0] = world.minute + 100000;
        }
        world.rebuild_buckets();
        return world;
    }();
    return w;
}

int32_t first_company(const World& w, UnitType type) {
    for (const quarn::Unit& u : w.units) {
        if (u.side == Side::Company && u.type == type) return u.id;
    }
    return 0;
}

void BM_unit_path_plan(benchmark::State& state) {
    World& w = known_enemy_world();
    const int32_t tank = first_company(w, UnitType::TankPlt);
    const HexCoord start = w.units[size_t(tank)].hex;
    // About 300 hexes (150 km) away across the map.
    const HexCoord goal =
        land_near(w, start, HexCoord{start.col > 512 ? start.col - 300 : start.col + 300, start.row > 512 ? start.row - 150 : start.row + 150});
    size_t cells = 0;
    for (auto _ : state) {
        w.units[size_t(tank)].hex = start;
        w.scratch.path_plans = 0;
        w.start_path(w.units[size_t(tank)], goal, quarn::OrderKind::Move, false);
        cells = w.units[size_t(tank)].path.size();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["path_cells"] = double(cells);
    state.counters["hex_distance"] = quarn::hex_distance(start, goal);
}

void BM_tick_with_ten_plans(benchmark::State& state) {
    World& w = known_enemy_world();
    std::vector<int32_t> movers;
    for (const quarn::Unit& u : w.units) {
        if (u.side == Side::Company && u.type != UnitType::SupplyCol && u.alive) movers.push_back(u.id);
        if (movers.size() == 10) break;
    }
    std::vector<HexCoord> homes, goals;
    for (size_t i = 0; i < movers.size(); ++i) {
        const HexCoord h = w.units[size_t(movers[i])].hex;
        homes.push_back(h);
        goals.push_back(land_near(w, h, HexCoord{h.col + 40 + int32_t(i) * 7, h.row + 60 - int32_t(i) * 11}));
    }
    const int64_t minute = w.minute;
    int32_t plans = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.minute = minute;
        for (size_t i = 0; i < movers.size(); ++i) {
            quarn::Unit& u = w.units[size_t(movers[i])];
            u.hex = homes[i];
            u.path.clear();
            u.path_index = 0;
            u.route.clear();
            w.order_move(movers[i], goals[i], quarn::MoveMode::Hasty);
            u.due_at = minute + 1;
        }
        state.ResumeTiming();
        w.tick();
        plans = w.stats.last_path_plans;
    }
    state.counters["plans"] = plans;
}

// The company in a block of 40 x 8 hexes (every type in turn, so many posts lie at equal
// distances), or scattered at random over 400 x 400 hexes.
void run_units_snapshot(benchmark::State& state, bool scattered) {
    World w;
    quarn::test::make_test_world(w, 16, 16);
    w.minute = 600;
    std::vector<int32_t> taken;
    uint64_t draw = 0x5CA7ULL;
    w.add_unit(0, Side::Company, UnitType::HQ, "HQ", "", HexCoord{500, 500}, taken);
    for (int i = 1; i < 300; ++i) {
        const UnitType t = UnitType(1 + i % 5);
        HexCoord at{400 + i % 40, 400 + i / 40};
        if (scattered) {
            at = HexCoord{300 + int32_t(quarn::random_below(draw, 400)), 300 + int32_t(quarn::random_below(draw, 400))};
        }
        w.add_unit(0, Side::Company, t, "Own", "3x T-55A", at, taken);
    }
    for (int i = 0; i < 1000; ++i) {
        const int32_t id =
            w.add_unit(1, Side::Hostile, UnitType::MechPlt, "Hostile", "3x BMP-2", HexCoord{600 + i % 50, 300 + i / 50}, taken);
        quarn::Unit& u = w.units[size_t(id)];
        // A third seen now, a third remembered, a third unknown.
        if (i % 3 == 0) u.visible_until[0] = w.minute + 5;
        if (i % 3 == 1) u.last_seen[0] = w.minute - 30;
    }
    w.rebuild_buckets();
    std::vector<float> out(w.units.size() * quarn::kSnapshotStride);
    size_t listed = 0;
    for (auto _ : state) {
        listed = quarn::write_units_snapshot(w, false, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["listed"] = double(listed);
}

void BM_units_snapshot(benchmark::State& state) { run_units_snapshot(state, false); }
void BM_units_snapshot_scattered(benchmark::State& state) { run_units_snapshot(state, true); }

BENCHMARK(BM_unit_path_plan)->Name("unit_path_plan/16x16_chunks_200_known_enemies")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tick_with_ten_plans)->Name("tick/ten_unit_path_plans")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_units_snapshot)->Name("units_snapshot/300_own_1000_hostile")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_units_snapshot_scattered)
    ->Name("units_snapshot/300_own_scattered_1000_hostile")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
