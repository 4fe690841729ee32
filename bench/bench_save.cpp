// Saving and loading a large game: 10,000 units with long paths and full routes, 1,000 civilians.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "world/save.h"
#include "world/world.h"

namespace {

constexpr int32_t kUnits = 10000;
constexpr int32_t kCivilians = 1000;
// Each unit's path holds 300 cell indices, taken modulo the map's cell count so every entry stays
// a valid index.
constexpr int32_t kPathCells = 300;

// A 4 x 4-chunk map and a game laid out on it directly, every record valid for the reader.
std::unique_ptr<quarn::World> large_game() {
    auto w = std::make_unique<quarn::World>();
    w->map.reset(4, 4);
    w->map.settlements.push_back(quarn::Settlement{"Korin", {10, 10}, 4000, 2});
    w->map.settlements.push_back(quarn::Settlement{"Mogawa", {200, 200}, 3000, 1});
    w->on_map_changed();
    w->minute = 600;
    const int32_t cols = w->map.cols();
    quarn::Formation f;
    f.name = "Company Quarn";
    for (int32_t i = 0; i < kUnits; ++i) {
        // Units fill the map row by row and wrap back to the top: with 256 columns, unit 300 lands
        // at (44, 1).
        const quarn::HexCoord hex{i % cols, (i / cols) % w->map.rows()};
        quarn::Unit u = quarn::new_unit(i, 0, i, quarn::Side::Company, quarn::UnitType::TankPlt,
                                        "Unit " + std::to_string(i), "4x T-55A", hex);
        u.path.reserve(kPathCells);
        for (int32_t k = 0; k < kPathCells; ++k) u.path.push_back((i * 7 + k) % int32_t(w->map.cells.size()));
        // Every unit carries the full number of waypoints, columns wrapped at the map edge, and a
        // pending route copied from them.
        for (int32_t k = 0; k < quarn::kMaxWaypoints; ++k) {
            u.route.push_back(quarn::Waypoint{{(hex.col + k) % cols, hex.row}, quarn::MoveMode::RoadMarch, 5, -1});
        }
        u.pending_route = u.route;
        f.members.push_back(i);
        w->units.push_back(std::move(u));
    }
    w->formations.push_back(std::move(f));
    for (int32_t i = 0; i < kCivilians; ++i) {
        quarn::Civilian c;
        c.id = i;
        c.hex = {(i * 3) % cols, (i * 5) % w->map.rows()};
        c.prev_hex = c.hex;
        c.path_target = c.hex;
        // Home 0 and destination 1 stay within the two settlements added above.
        c.home = 0;
        c.dest = 1;
        for (int32_t k = 0; k < 100; ++k) c.path.push_back((i * 11 + k) % int32_t(w->map.cells.size()));
        w->civilians.push_back(std::move(c));
    }
    // Civilian ids run from 0 to 999, so the next free id is the count.
    w->next_civilian_id = kCivilians;
    return w;
}

void BM_save_large_game(benchmark::State& state) {
    // The game is built once, outside the loop, so only saving is timed.
    const std::unique_ptr<quarn::World> w = large_game();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> saved = quarn::save_world(*w);
        bytes = saved.size();
        benchmark::DoNotOptimize(saved.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["save_mb"] = double(bytes) / 1e6;
}
BENCHMARK(BM_save_large_game)->Unit(benchmark::kMillisecond);

void BM_load_large_game(benchmark::State& state) {
    const std::unique_ptr<quarn::World> source = large_game();
    // One save, made before timing, is read on every iteration.
    const std::vector<uint8_t> saved = quarn::save_world(*source);
    // The target is a full game too, so each load replaces an existing world, not an empty one.
    std::unique_ptr<quarn::World> target = large_game();
    for (auto _ : state) {
        // A refused save ends the benchmark with an error instead of reporting timings.
        if (!quarn::load_world(*target, saved.data(), saved.size(), nullptr)) {
            state.SkipWithError("the save was refused");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(saved.size()));
    state.counters["save_mb"] = double(saved.size()) / 1e6;
}
BENCHMARK(BM_load_large_game)->Unit(benchmark::kMillisecond);

}  // namespace
