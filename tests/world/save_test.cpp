#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "map/random.h"
#include "support/little_endian.h"
#include "world/save.h"
#include "world/world.h"

namespace quarn {
namespace {

using test::LittleEndianBytes;

LittleEndianBytes& u64(LittleEndianBytes& b, uint64_t v) { return b.u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
LittleEndianBytes& str(LittleEndianBytes& b, const std::string& s) { return b.u32(uint32_t(s.size())).raw(s); }

uint32_t read_u32_at(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// The save of a fresh world on a 1 x 1-chunk map named "Procedural", encoded here from the item table:
// header, the scalars at their constructor values and a zero count for every table.
std::vector<uint8_t> golden_fresh_save(uint32_t seed) {
    LittleEndianBytes b;
    b.raw("QUARNSVC");
    str(b, "Procedural").u32(64).u32(64);
    // Clock and seeds.
    u64(b, 0).u32(seed).i32(-1);
    u64(b, 0x1F15F14000468E48ULL);
    // Company stores.
    b.f64(30000.0).f64(60.0).f64(6000.0).i32(0).f64(20000.0).i32(0).f64(0.0).f64(0.0);
    // Hour and score: issued, kills, losses, outcome, outcome text, default stand-off.
    b.f64(0.0).f64(0.0).i32(0).i32(0).u8(0);
    str(b, "").u8(0);
    // Formations, units, groups, holdings, supply routes, markings.
    for (int i = 0; i < 6; ++i) b.u32(0);
    // Switches: sandbox, hostile AI, clock started, civilians on, civilian state, next civilian id.
    b.u8(0).u8(1).u8(0).u8(1);
    u64(b, 0x5830920757D41153ULL).i32(0);
    // Civilians, active settlements, danger spots, emergency scenes; the scenario byte.
    for (int i = 0; i < 4; ++i) b.u32(0);
    b.u8(0);
    return b.b;
}

// Where the sections of a save of a world without formations start.
constexpr size_t kFormationCountAt = 140;
constexpr size_t kUnitCountAt = 144;
constexpr size_t kGroupCountAt = 148;

// A world with a 1 x 1-chunk map and nothing else; a struct, so the world never moves away from
// the map its pathfinder is bound to.
struct FreshWorld {
    World w;
    FreshWorld() {
        w.map.reset(1, 1);
        w.on_map_changed();
    }
};

std::string load(World& w, const std::vector<uint8_t>& bytes) {
    std::string message = "untouched";
    const bool ok = load_world(w, bytes.data(), bytes.size(), &message);
    EXPECT_EQ(ok, message == "untouched") << message;
    return ok ? std::string() : message;
}

TEST(SaveFormat, fresh_world_saves_as_header_scalars_and_zero_counts_in_197_bytes) {
    const FreshWorld fresh;
    const std::vector<uint8_t> expected = golden_fresh_save(1989);
    ASSERT_EQ(expected.size(), 197u);
    EXPECT_EQ(save_world(fresh.w), expected);
}

TEST(SaveFormat, fresh_save_loads_back_with_every_scalar) {
    FreshWorld fresh;
    World& w = fresh.w;
    w.minute = 77;
    w.rng = 5;
    w.events.push_back(Event{});
    EXPECT_EQ(load(w, golden_fresh_save(31)), "");
    EXPECT_EQ(w.minute, 0);
    EXPECT_EQ(w.seed, 31u);
    EXPECT_EQ(w.rng, 0x1F15F14000468E48ULL);
    EXPECT_EQ(w.civ_rng, 0x5830920757D41153ULL);
    EXPECT_TRUE(w.events.empty());
    EXPECT_TRUE(w.hostile_ai);
    EXPECT_TRUE(w.civilians_on);
    EXPECT_EQ(w.stores.cash, 20000.0);
}

// A hand-built game with a record in every table, on a 1 x 1-chunk map with two settlements.
struct SmallGame {
    World w;

    SmallGame() {
        w.map.reset(1, 1);
        w.map.settlements.push_back(Settlement{"Korin", HexCoord{10, 10}, 2000, 1});
        w.map.settlements.push_back(Settlement{"Mogawa", HexCoord{40, 30}, 1500, 1});
        w.on_map_changed();
        w.minute = 480;
        w.home_settlement = 0;

        Formation company;
        company.name = "Company Quarn";
        company.settlement = 0;
        Formation hostile;
        hostile.name = "7th Guards Remnant";
        hostile.side = Side::Hostile;
        hostile.main = true;
        w.formations = {company, hostile};
        std::vector<int32_t> taken;
        w.add_unit(0, Side::Company, UnitType::HQ, "Quarn HQ", "UAZ-469", HexCoord{10, 10}, taken);
        w.add_unit(0, Side::Company, UnitType::TankPlt, "1st Tank", "4x T-55A", HexCoord{12, 10}, taken);
        w.add_unit(1, Side::Hostile, UnitType::MechPlt, "Remnant Mech", "3x BMP-1", HexCoord{40, 30}, taken);

        Unit& tank = w.units[1];
        tank.path = {w.map.cell_index(HexCoord{13, 10}), w.map.cell_index(HexCoord{14, 10})};
        tank.destination = HexCoord{14, 10};
        tank.route = {Waypoint{HexCoord{14, 10}, MoveMode::RoadMarch, 10, -1},
                      Waypoint{HexCoord{20, 12}, MoveMode::Deliberate, 0, 2}};
        tank.order = OrderKind::Move;
        tank.target = 2;
        tank.group = 0;

        Group team;
        team.active = true;
        team.name = "Team A";
        team.leader = 0;
        team.members = {1};
        team.dx = {500.0f};
        team.dy = {-250.0f};
        team.trail = {w.map.cell_index(HexCoord{10, 10})};
        Group dissolved;
        dissolved.name = "Team B";
        w.groups = {team, dissolved};

        Holding home;
        home.settlement = 0;
        home.name = "Korin";
        home.centre = HexCoord{10, 10};
        home.owner = 0;
        home.owner_seen = 0;
        Holding depot;
        depot.settlement = 1;
        depot.name = "Mogawa";
        depot.centre = HexCoord{40, 30};
        depot.kind = HoldingKind::FuelDepot;
        depot.owner = 1;
        w.holdings = {home, depot};

        SupplyRoute route;
        route.active = true;
        route.source = 0;
        route.dest = -1;
        route.convoy = 1;
        w.supply_routes = {route};

        Marking note;
        note.name = "Bridge";
        note.points = {1000, 2000};
        w.markings = {note};

        Civilian car;
        car.id = 7;
        car.hex = HexCoord{11, 10};
        car.prev_hex = car.hex;
        car.home = 0;
        car.dest = 1;
        car.path = {w.map.cell_index(HexCoord{12, 10})};
        car.step_cost = 0.75f;
        w.civilians = {car};
        w.next_civilian_id = 8;
        w.active_settlements = {0, 1};
        w.danger_spots = {DangerSpot{HexCoord{30, 30}, 495}};
        w.emergency_scenes = {EmergencyScene{HexCoord{30, 31}, 481, true}};
        w.rebuild_buckets();
    }
};

TEST(SaveFormat, unit_route_and_path_items_sit_where_the_item_table_puts_them) {
    FreshWorld fresh;
    World& w = fresh.w;
    Formation f;
    f.name = "F";
    f.members = {0};
    w.formations = {f};
    Unit u = new_unit(0, 0, 0, Side::Company, UnitType::TankPlt, "Ab", "xyz", HexCoord{3, 4});
    u.path = {w.map.cell_index(HexCoord{4, 4}), w.map.cell_index(HexCoord{5, 4}), 77};
    u.pending_route = {Waypoint{HexCoord{6, 7}, MoveMode::Assault, 5, 1}};
    u.route = {Waypoint{HexCoord{5, 4}, MoveMode::RoadMarch, 10, -1}, Waypoint{HexCoord{9, 2}, MoveMode::Deliberate, 60, 3}};
    w.units = {u};
    const std::vector<uint8_t> bytes = save_world(w);

    // One formation: name (4 + 1), side, settlement, main, dwell, members (4 + 4), has objective,
    // objective, objective minute, next target, start effective, broken announced.
    const size_t formation_bytes = 5 + 1 + 4 + 1 + 8 + 8 + 1 + 8 + 8 + 8 + 4 + 1;
    const size_t unit_at = kFormationCountAt + 4 + formation_bytes + 4;
    ASSERT_EQ(read_u32_at(bytes, kFormationCountAt), 1u);
    ASSERT_EQ(read_u32_at(bytes, unit_at - 4), 1u);
    // id, side, type, name (4 + 2), equipment (4 + 3), formation, slot, hex, previous hex, destination.
    const size_t path_at = unit_at + 4 + 1 + 1 + 6 + 7 + 4 + 4 + 8 + 8 + 8;
    EXPECT_EQ(read_u32_at(bytes, path_at), 3u);
    EXPECT_EQ(read_u32_at(bytes, path_at + 4), uint32_t(w.map.cell_index(HexCoord{4, 4})));
    EXPECT_EQ(read_u32_at(bytes, path_at + 12), 77u);
    // path index, step progress, step cost, order, pending, pending kind, pending target, issued, due,
    // pending mode.
    const size_t pending_route_at = path_at + 4 + 12 + 8 + 4 + 4 + 1 + 1 + 1 + 8 + 8 + 8 + 1;
    EXPECT_EQ(read_u32_at(bytes, pending_route_at), 1u);
    const std::vector<uint8_t> pending_waypoint = {6, 0, 0, 0, 7, 0, 0, 0, 3, 5, 0, 1};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(pending_route_at + 4), bytes.begin() + long(pending_route_at + 16)),
              pending_waypoint);
    // pending adjust, then the route.
    const size_t route_at = pending_route_at + 4 + 12 + 1;
    EXPECT_EQ(read_u32_at(bytes, route_at), 2u);
    const std::vector<uint8_t> route = {5, 0, 0, 0, 4, 0, 0, 0, 1, 10, 0, 0xFF, 9, 0, 0, 0, 2, 0, 0, 0, 2, 60, 0, 3};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + long(route_at + 4), bytes.begin() + long(route_at + 28)), route);
    // wp_index follows the route.
    EXPECT_EQ(read_u32_at(bytes, route_at + 28), 0u);
}

TEST(SaveFormat, unit_with_empty_path_and_routes_writes_three_zero_counts) {
    FreshWorld fresh;
    World& w = fresh.w;
    Formation f;
    f.name = "";
    w.formations = {f};
    w.units = {new_unit(0, 0, 0, Side::Company, UnitType::HQ, "", "", HexCoord{1, 1})};
    const std::vector<uint8_t> bytes = save_world(w);
    const size_t unit_at = kFormationCountAt + 4 + (4 + 1 + 4 + 1 + 8 + 4 + 1 + 8 + 8 + 8 + 4 + 1) + 4;
    const size_t path_at = unit_at + 4 + 1 + 1 + 4 + 4 + 4 + 4 + 8 + 8 + 8;
    EXPECT_EQ(read_u32_at(bytes, path_at), 0u);
    const size_t pending_route_at = path_at + 4 + 8 + 4 + 4 + 1 + 1 + 1 + 8 + 8 + 8 + 1;
    EXPECT_EQ(read_u32_at(bytes, pending_route_at), 0u);
    EXPECT_EQ(read_u32_at(bytes, pending_route_at + 4 + 1), 0u);
}

TEST(SaveRoundTrip, every_record_of_a_small_game_comes_back_field_for_field) {
    SmallGame source;
    const std::vector<uint8_t> bytes = save_world(source.w);
    SmallGame target;
    target.w.units.clear();
    target.w.minute = 5;
    ASSERT_EQ(load(target.w, bytes), "");
    EXPECT_EQ(save_world(target.w), bytes);
    const Unit& tank = target.w.units[1];
    EXPECT_EQ(tank.name, "1st Tank");
    ASSERT_EQ(tank.route.size(), 2u);
    EXPECT_EQ(tank.route[1].hex, (HexCoord{20, 12}));
    EXPECT_EQ(tank.route[1].shape, 2);
    EXPECT_EQ(tank.route[0].halt, 10);
    EXPECT_EQ(tank.path, source.w.units[1].path);
    EXPECT_EQ(target.w.groups[0].dy, std::vector<float>{-250.0f});
    EXPECT_EQ(target.w.holdings[1].kind, HoldingKind::FuelDepot);
    EXPECT_EQ(target.w.supply_routes[0].convoy, 1);
    EXPECT_EQ(target.w.markings[0].points, (std::vector<int32_t>{1000, 2000}));
    EXPECT_EQ(target.w.civilians[0].id, 7);
    EXPECT_EQ(target.w.emergency_scenes[0].minute, 481);
    EXPECT_EQ(target.w.minute, 480);
    EXPECT_FALSE(tank.waiting);
}

TEST(SaveRoundTrip, saving_twice_gives_identical_bytes_and_changes_nothing) {
    SmallGame g;
    const uint64_t rng = g.w.rng;
    const std::vector<uint8_t> first = save_world(g.w);
    const std::vector<uint8_t> second = save_world(g.w);
    EXPECT_EQ(first, second);
    EXPECT_EQ(g.w.rng, rng);
    EXPECT_EQ(g.w.units.size(), 3u);
}

TEST(SaveReader, extra_bytes_after_the_trailer_are_ignored) {
    SmallGame g;
    std::vector<uint8_t> bytes = save_world(g.w);
    const std::vector<uint8_t> clean = bytes;
    bytes.push_back(0xAB);
    bytes.push_back(0xCD);
    SmallGame target;
    ASSERT_EQ(load(target.w, bytes), "");
    EXPECT_EQ(save_world(target.w), clean);
}

TEST(SaveReader, float_list_over_65536_reads_as_empty_and_reading_goes_on) {
    FreshWorld fresh;
    World& w = fresh.w;
    Group g;
    g.name = "Team A";
    w.groups = {g};
    std::vector<uint8_t> bytes = save_world(w);
    // Group 0: active, name (4 + 6), side, formation, leader, members (4): then the dx count.
    const size_t dx_at = kGroupCountAt + 4 + 1 + 10 + 1 + 4 + 4 + 4;
    ASSERT_EQ(read_u32_at(bytes, kGroupCountAt), 1u);
    ASSERT_EQ(read_u32_at(bytes, dx_at), 0u);
    test::patch_u32(bytes, dx_at, 65537);
    FreshWorld target;
    ASSERT_EQ(load(target.w, bytes), "");
    ASSERT_EQ(target.w.groups.size(), 1u);
    EXPECT_TRUE(target.w.groups[0].dx.empty());
    EXPECT_EQ(target.w.groups[0].name, "Team A");
}

// ---------------------------------------------------------------------------------------------
// Games in play: set up, ordered about, run, saved and loaded into a second world on the same map.

struct TwoWorlds {
    World a;
    World b;
    TwoWorlds(uint32_t seed, int32_t chunks_x, int32_t chunks_y) {
        a.generate(seed, chunks_x, chunks_y);
        b.generate(seed, chunks_x, chunks_y);
    }
};

// Moves every third company unit towards a hex drawn from its own small generator, so paths,
// pending orders and routes are in the save.
void give_orders(World& w, uint64_t& draw) {
    for (size_t i = 0; i < w.units.size(); i += 3) {
        const Unit& u = w.units[i];
        if (u.side != Side::Company || !u.alive) continue;
        const HexCoord goal{int32_t(u.hex.col + int64_t(random_below(draw, 21)) - 10),
                            int32_t(u.hex.row + int64_t(random_below(draw, 21)) - 10)};
        w.order_move(int32_t(i), goal, MoveMode(random_below(draw, 4)));
    }
}

void run(World& w, int32_t ticks) {
    for (int32_t i = 0; i < ticks; ++i) w.tick();
}

TEST(SavedGame, loaded_game_saves_identically_and_goes_on_as_the_original) {
    TwoWorlds g(1989, 2, 2);
    g.a.setup_scenario(3, 0);
    uint64_t draw = 42;
    give_orders(g.a, draw);
    run(g.a, 40);
    ASSERT_EQ(g.a.minute % 5, 0);
    size_t moving = 0;
    for (const Unit& u : g.a.units) moving += !u.halted() || !u.route.empty();
    ASSERT_GT(moving, 0u);
    const std::vector<uint8_t> saved = save_world(g.a);
    g.b.setup_scenario(1, 1);  // another game in the second world first: the load replaces it whole
    run(g.b, 3);
    ASSERT_EQ(load(g.b, saved), "");
    EXPECT_EQ(save_world(g.b), saved);
    EXPECT_EQ(g.b.minute, g.a.minute);
    EXPECT_EQ(g.b.rng, g.a.rng);
    EXPECT_EQ(g.b.civ_rng, g.a.civ_rng);

    // Both get the same orders at the same minute, then run on alike.
    uint64_t draw_b = draw;
    give_orders(g.a, draw);
    give_orders(g.b, draw_b);
    run(g.a, 95);
    run(g.b, 95);
    EXPECT_EQ(save_world(g.b), save_world(g.a));
}

// Seeded games of both kinds and several band counts: no save the game writes is ever refused, and
// each one loads back to the same bytes.
TEST(SavedGame, no_save_of_a_game_in_play_is_refused) {
    for (uint32_t seed : {7u, 2024u}) {
        TwoWorlds g(seed, 2, 2);
        for (int32_t kind : {0, 1}) {
            for (int32_t bands : {0, 2, 6}) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << " kind " << kind << " bands " << bands);
                g.a.setup_scenario(bands, kind);
                uint64_t draw = seed * 7u + uint64_t(bands);
                for (int round = 0; round < 3; ++round) {
                    give_orders(g.a, draw);
                    run(g.a, 17 + round * 13);
                    const std::vector<uint8_t> saved = save_world(g.a);
                    ASSERT_EQ(load(g.b, saved), "");
                    ASSERT_EQ(save_world(g.b), saved);
                }
            }
        }
    }
}


}  // namespace
}  // namespace quarn
