// The unit panel of one moving unit: its view worked out while the unit marches a long path across
// an 8 x 8-chunk map, in a company of 40 units with a battery (whose panel walks the whole force for
// its fire-support counts).

#include <benchmark/benchmark.h>

#include <vector>

#include "world/unit_views.h"
#include "world/world.h"

namespace {

using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;
using quarn::World;

constexpr int32_t kCompanyUnits = 40;

// Farmland with a road along row 40; the tank at the west end, sent to the far south-east corner.
World long_path_world(int32_t& tank, int32_t& battery) {
    World w;
    w.map.reset(8, 8);
    for (quarn::MapCell& c : w.map.cells) c.terrain = 2;
    for (int32_t c = 10; c < 500; ++c) w.map.link(HexCoord{c, 40}, HexCoord{c + 1, 40}, quarn::kLinkRoad);
    w.on_map_changed();
    w.minute = 360;
    quarn::Formation company;
    company.name = "Company Quarn";
    company.side = Side::Company;
    w.formations.push_back(company);
    std::vector<int32_t> taken;
    w.add_unit(0, Side::Company, UnitType::HQ, "HQ", "2x UAZ-469", HexCoord{12, 42}, taken);
    battery = w.add_unit(0, Side::Company, UnitType::ArtyBty, "Battery", "6x 2S1", HexCoord{14, 44}, taken);
    tank = w.add_unit(0, Side::Company, UnitType::TankPlt, "1st Tank", "4x T-55A", HexCoord{10, 40}, taken);
    for (int32_t i = 3; i < kCompanyUnits; ++i) {
        const UnitType type = i % 3 == 0 ? UnitType::RiflePlt : i % 3 == 1 ? UnitType::MechPlt : UnitType::ReconSect;
        w.add_unit(0, Side::Company, type, "Platoon", "3x BMP-1", HexCoord{10 + 4 * i, 50 + (i % 7) * 5}, taken);
    }
    w.rebuild_buckets();
    w.start_path(w.units[size_t(tank)], HexCoord{500, 500}, quarn::OrderKind::Move, false);
    return w;
}

// The panel of the marching tank (its path estimate) or of the battery (its force's fire-support links).
void BM_UnitPanel(benchmark::State& state, bool battery_panel) {
    int32_t tank = -1;
    int32_t battery = -1;
    const World w = long_path_world(tank, battery);
    const quarn::Unit& u = w.units[size_t(battery_panel ? battery : tank)];
    for (auto _ : state) {
        quarn::UnitPanel p = quarn::unit_panel(w, u);
        benchmark::DoNotOptimize(p);
    }
    state.counters["path_cells"] = double(u.path.size());
}
BENCHMARK_CAPTURE(BM_UnitPanel, long_path, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_UnitPanel, battery, true)->Unit(benchmark::kMicrosecond);

}  // namespace
