// A tick with 8 teams of a leader and 6 members each marching along long roads, in column (the
// members follow the leader's trail) and in wedge (their places move with the leader's hex).

#include <benchmark/benchmark.h>

#include <vector>

#include "world/world.h"

namespace {

using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;
using quarn::World;

constexpr int32_t kTeams = 8;
constexpr int32_t kMembers = 6;
constexpr int32_t kRoadWest = 10;
constexpr int32_t kRoadEast = 500;
// Ticks after which the march starts again from the same minute, well before any leader arrives.
constexpr int64_t kMarchTicks = 240;

// A flat 8 x 8-chunk map of farmland with one east-west road every 60 rows, a team at the west
// end of each, ordered to the east end and already on the move.
World marching_world(quarn::GroupShape shape) {
    World w;
    w.map.reset(8, 8);
    for (quarn::MapCell& c : w.map.cells) c.terrain = 2;
    w.on_map_changed();
    w.minute = 360;
    quarn::Formation company;
    company.side = Side::Company;
    w.formations.push_back(company);
    std::vector<int32_t> taken;
    std::vector<int32_t> groups;
    for (int32_t t = 0; t < kTeams; ++t) {
        const int32_t row = 30 + 60 * t;
        for (int32_t c = kRoadWest; c < kRoadEast; ++c) w.map.link(HexCoord{c, row}, HexCoord{c + 1, row}, quarn::kLinkRoad);
        std::vector<int32_t> ids;
        for (int32_t m = 0; m <= kMembers; ++m) {
            const UnitType type = m % 2 == 0 ? UnitType::TankPlt : UnitType::MechPlt;
            ids.push_back(w.add_unit(0, Side::Company, type, "Unit", "4x T-55A",
                                     HexCoord{kRoadWest + 2 * (kMembers - m), row + (m % 2)}, taken));
        }
        const int32_t gid = w.create_group(ids, ids.front());
        w.set_group_shape(gid, int32_t(shape), 2);
        groups.push_back(gid);
    }
    w.rebuild_buckets();
    for (int32_t t = 0; t < kTeams; ++t) {
        w.order_group_move(groups[size_t(t)], HexCoord{kRoadEast, 30 + 60 * t}, quarn::MoveMode::RoadMarch);
    }
    // Until every order is carried out and the columns have formed up.
    for (int i = 0; i < 40; ++i) w.tick();
    return w;
}

void BM_team_march_tick(benchmark::State& state) {
    const World start = marching_world(quarn::GroupShape(state.range(0)));
    World w = start;
    int64_t ticks = 0;
    int64_t plans = 0;
    int64_t waiting = 0;
    for (auto _ : state) {
        if (ticks == kMarchTicks) {
            state.PauseTiming();
            w = start;
            ticks = 0;
            state.ResumeTiming();
        }
        w.tick();
        ++ticks;
        plans += w.stats.last_path_plans;
        for (const quarn::Group& g : w.groups) waiting += w.units[size_t(g.leader)].waiting ? 1 : 0;
    }
    state.counters["plans_per_tick"] = double(plans) / double(state.iterations());
    state.counters["waiting_leaders_per_tick"] = double(waiting) / double(state.iterations());
}

BENCHMARK(BM_team_march_tick)->Arg(1)->Name("tick/8_teams_of_6_column")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_team_march_tick)->Arg(3)->Name("tick/8_teams_of_6_wedge")->Unit(benchmark::kMicrosecond);

}  // namespace
