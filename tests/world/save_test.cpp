#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map/random.h"
#include "support/little_endian.h"
#include "support/test_world.h"
#include "world/check.h"
#include "world/save.h"
#include "world/world.h"

// The memory guard below watches the largest single allocation made while a load runs: through
// the sanitizer's allocation hook where AddressSanitizer owns the allocator, else by replacing the
// global allocation functions.
namespace {
thread_local bool g_watch_allocations = false;
thread_local size_t g_largest_allocation = 0;
void note_allocation(size_t n) {
    if (g_watch_allocations && n > g_largest_allocation) g_largest_allocation = n;
}
}  // namespace

#include "../support/sanitizer.h"

#ifdef QUARN_TEST_ASAN
#include <sanitizer/allocator_interface.h>
namespace {
void on_malloc(const volatile void*, size_t n) { note_allocation(n); }
void on_free(const volatile void*) {}
const int g_hooks_installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
}  // namespace
#else
// The replacements pair malloc with free themselves; GCC sees only the language's pairing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
void* allocate(size_t n) {
    note_allocation(n);
    return std::malloc(n == 0 ? 1 : n);
}
}  // namespace
void* operator new(size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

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
        test::make_test_world(w);
        w.map.settlements.push_back(Settlement{"Korin", HexCoord{10, 10}, 2000, 1});
        w.map.settlements.push_back(Settlement{"Mogawa", HexCoord{40, 30}, 1500, 1});
        w.minute = 480;
        w.home_settlement = 0;
        w.formations[0].settlement = 0;
        test::add_test_unit(w, Side::Company, UnitType::HQ, HexCoord{10, 10}, "Quarn HQ", "UAZ-469");
        test::add_test_unit(w, Side::Company, UnitType::TankPlt, HexCoord{12, 10}, "1st Tank", "4x T-55A");
        test::add_test_unit(w, Side::Hostile, UnitType::MechPlt, HexCoord{40, 30}, "Remnant Mech", "3x BMP-1");
        w.units[0].group = 0;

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
        route.trips = 3;  // its convoy was lost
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
        w.rebuild_civilian_counts();
        w.stats.civilian_count = 1;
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

// Offsets of the unit record's later items, summed by hand from the item table with every text and
// list empty: 428 bytes in all.
TEST(SaveFormat, unit_record_tail_items_sit_at_their_table_offsets) {
    FreshWorld fresh;
    World& w = fresh.w;
    w.formations = {Formation{}};
    Unit u = new_unit(0, 0, 0, Side::Company, UnitType::HQ, "", "", HexCoord{1, 1});
    u.target = 0x01020304;
    u.strength = 0.5f;
    u.fire_cooldown = 0x0A0B0C0D;
    u.team = 0x11121314;
    u.visible_until = {0x21, 0x22, 0x23};
    u.last_known[2] = HexCoord{0x31, 0x32};
    u.holding = 0x41424344;
    u.cargo_l = 2.0;
    u.loaded_at = 0x51;
    u.removed = true;
    w.units = {u};
    const std::vector<uint8_t> bytes = save_world(w);
    const size_t formation_bytes = 4 + 1 + 4 + 1 + 8 + 4 + 1 + 8 + 8 + 8 + 4 + 1;
    const size_t unit_at = kFormationCountAt + 4 + formation_bytes + 4;
    ASSERT_EQ(bytes.size(), 197u + formation_bytes + 428u);
    EXPECT_EQ(read_u32_at(bytes, unit_at + 177), 0x01020304u);  // target
    EXPECT_EQ(read_u32_at(bytes, unit_at + 195), 0x3F000000u);  // strength
    EXPECT_EQ(read_u32_at(bytes, unit_at + 224), 0x0A0B0C0Du);  // fire_cooldown
    EXPECT_EQ(read_u32_at(bytes, unit_at + 266), 0x11121314u);  // team
    EXPECT_EQ(read_u32_at(bytes, unit_at + 297), 0x21u);        // visible_until, side 0
    EXPECT_EQ(read_u32_at(bytes, unit_at + 313), 0x23u);        // visible_until, side 2
    EXPECT_EQ(read_u32_at(bytes, unit_at + 345 + 16), 0x31u);   // last_known, side 2, column
    EXPECT_EQ(read_u32_at(bytes, unit_at + 345 + 20), 0x32u);   // last_known, side 2, row
    EXPECT_EQ(read_u32_at(bytes, unit_at + 378), 0x41424344u);  // holding
    EXPECT_EQ(read_u32_at(bytes, unit_at + 387 + 4), 0x40000000u);  // cargo_l, high word of 2.0
    EXPECT_EQ(read_u32_at(bytes, unit_at + 419), 0x51u);        // loaded_at
    EXPECT_EQ(bytes[unit_at + 427], 1u);                        // removed, the record's last byte
}

TEST(SaveRoundTrip, every_record_of_a_small_game_comes_back_field_for_field) {
    SmallGame source;
    ASSERT_EQ(check_world(source.w), "");
    const std::vector<uint8_t> bytes = save_world(source.w);
    SmallGame target;
    target.w.units.clear();
    target.w.minute = 5;
    ASSERT_EQ(load(target.w, bytes), "");
    EXPECT_EQ(save_world(target.w), bytes);
    EXPECT_EQ(hash_world(target.w), hash_world(source.w));
    EXPECT_EQ(check_world(target.w), "");
    const Unit& tank = target.w.units[1];
    EXPECT_EQ(tank.name, "1st Tank");
    ASSERT_EQ(tank.route.size(), 2u);
    EXPECT_EQ(tank.route[1].hex, (HexCoord{20, 12}));
    EXPECT_EQ(tank.route[1].shape, 2);
    EXPECT_EQ(tank.route[0].halt, 10);
    EXPECT_EQ(tank.path, source.w.units[1].path);
    EXPECT_EQ(target.w.groups[0].dy, std::vector<float>{-250.0f});
    EXPECT_EQ(target.w.holdings[1].kind, HoldingKind::FuelDepot);
    EXPECT_EQ(target.w.supply_routes[0].trips, 3);
    EXPECT_EQ(target.w.markings[0].points, (std::vector<int32_t>{1000, 2000}));
    EXPECT_EQ(target.w.civilians[0].id, 7);
    EXPECT_EQ(target.w.emergency_scenes[0].minute, 481);
    EXPECT_EQ(target.w.minute, 480);
    EXPECT_FALSE(tank.waiting);
}

TEST(SaveRoundTrip, saving_twice_gives_identical_bytes_and_changes_nothing) {
    SmallGame g;
    const uint64_t hash = hash_world(g.w);
    const std::vector<uint8_t> first = save_world(g.w);
    const std::vector<uint8_t> second = save_world(g.w);
    EXPECT_EQ(first, second);
    EXPECT_EQ(hash_world(g.w), hash);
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
    g.formation = -1;  // the world has no forces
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

TEST(SaveReader, claimed_million_units_in_200_bytes_are_refused_without_allocating_them) {
    std::vector<uint8_t> bytes = golden_fresh_save(1989);
    bytes.insert(bytes.end(), {0, 0, 0});
    ASSERT_EQ(bytes.size(), 200u);
    test::patch_u32(bytes, kUnitCountAt, 1000000);
    FreshWorld fresh;
    g_largest_allocation = 0;
    g_watch_allocations = true;
    std::string message;
    const bool ok = load_world(fresh.w, bytes.data(), bytes.size(), &message);
    g_watch_allocations = false;
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, kSaveTruncatedOrCorrupt);
    EXPECT_LT(g_largest_allocation, 4096u);
}

TEST(SaveReader, counts_that_the_bytes_left_could_hold_are_still_capped) {
    // 4097 formations would fit in no save this small, but the cap refuses them whatever follows.
    std::vector<uint8_t> bytes = golden_fresh_save(1989);
    test::patch_u32(bytes, kFormationCountAt, 4097);
    FreshWorld fresh;
    EXPECT_EQ(load(fresh.w, bytes), kSaveTruncatedOrCorrupt);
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
    for (int32_t i = 0; i < ticks; ++i) {
        w.tick();
        ASSERT_EQ(check_world(w), "") << "after the tick to minute " << w.minute;
    }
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
    EXPECT_EQ(hash_world(g.b), hash_world(g.a));
    EXPECT_EQ(check_world(g.b), "");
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
    EXPECT_EQ(hash_world(g.b), hash_world(g.a));
}

// A game loaded 200 minutes before the latest clock a save may hold plays up to it, and every save it
// writes on the way loads again.
TEST(SavedGame, a_game_near_the_latest_clock_plays_on_and_its_saves_load) {
    TwoWorlds g(1989, 2, 2);
    g.a.setup_scenario(3, 0);
    uint64_t draw = 5;
    give_orders(g.a, draw);
    run(g.a, 30);
    g.a.minute = kSaveLatestClock - 200;
    ASSERT_EQ(load(g.b, save_world(g.a)), "");
    for (int i = 0; i < 200; ++i) {
        g.b.tick();
        ASSERT_EQ(check_world(g.b), "") << "tick " << i;
        if (i % 20 == 19) {
            ASSERT_EQ(load(g.a, save_world(g.b)), "") << "tick " << i;
        }
    }
    EXPECT_EQ(g.b.minute, kSaveLatestClock);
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
                    ASSERT_EQ(hash_world(g.b), hash_world(g.a));
                    ASSERT_EQ(check_world(g.b), "");
                }
            }
        }
    }
}


// Saves `a` and loads it into `b`: answers the refusal, or "differs" when the load is not the same game.
std::string loads_as_itself(const World& a, World& b) {
    const std::vector<uint8_t> saved = save_world(a);
    const std::string refused = load(b, saved);
    if (!refused.empty()) return refused;
    return hash_world(b) == hash_world(a) && save_world(b) == saved ? "" : "differs";
}

// A supply column on a route to the trains, saved and loaded at every minute through each of its six
// legs: out to the home town, loading, back to the trains, unloading, and, once the route is
// cancelled, home to the trains and with them again.
TEST(SavedGame, a_convoy_saved_on_every_leg_loads_back) {
    TwoWorlds g(1989, 2, 2);
    g.a.setup_scenario(3, 0);
    const int32_t route = g.a.set_supply_route(0, -1);
    ASSERT_GE(route, 0);
    const int32_t column = g.a.supply_routes[size_t(route)].convoy;
    ASSERT_GE(column, 0);
    uint64_t draw = 11;
    std::set<int> legs;
    bool cancelled = false;
    for (int minute = 0; minute < 3000 && legs.size() < 6; ++minute) {
        if (minute % 60 == 0) give_orders(g.a, draw);  // the company burns what the column brings
        const ConvoyState leg = g.a.units[size_t(column)].convoy_state;
        if (!cancelled && leg == ConvoyState::ToSource && legs.count(int(ConvoyState::Unloading)) != 0) {
            ASSERT_TRUE(g.a.cancel_supply_route(route));
            cancelled = true;
        }
        g.a.tick();
        ASSERT_EQ(check_world(g.a), "") << "minute " << g.a.minute;
        ASSERT_EQ(loads_as_itself(g.a, g.b), "") << "minute " << g.a.minute;
        legs.insert(int(g.b.units[size_t(column)].convoy_state));
    }
    EXPECT_EQ(legs, (std::set<int>{0, 1, 2, 3, 4, 5}));
}

// Games decided every way the outcome check decides them, each saved and loaded after its outcome:
// the company worn down (defeat), the remnant broken (two-sided victory) and both main forces
// broken (three-way victory). The forces are taken off the map in the sandbox, which is then left.
TEST(SavedGame, decided_games_load_back_with_their_outcome) {
    struct Case {
        const char* name;
        int32_t kind;
        Side cleared;
        Outcome outcome;
    };
    for (const Case& c : {Case{"defeat", 0, Side::Company, Outcome::Defeat},
                          Case{"two-sided victory", 0, Side::Hostile, Outcome::Victory},
                          Case{"three-way victory", 1, Side::Hostile, Outcome::Victory}}) {
        SCOPED_TRACE(c.name);
        TwoWorlds g(1989, 2, 2);
        g.a.setup_scenario(2, c.kind);
        g.a.sandbox = true;
        for (const Unit& u : g.a.units) {
            // A three-way game is won only once the rival's main force is broken too.
            const bool rival = c.kind == 1 && c.cleared == Side::Hostile && u.side == Side::Rival;
            if (u.side == c.cleared || rival) g.a.sandbox_remove(u.id);
        }
        g.a.sandbox = false;
        for (int i = 0; i < 5 && g.a.outcome == Outcome::Ongoing; ++i) run(g.a, 1);
        ASSERT_EQ(g.a.outcome, c.outcome);
        ASSERT_FALSE(g.a.outcome_text.empty());
        run(g.a, 3);
        ASSERT_EQ(loads_as_itself(g.a, g.b), "");
        EXPECT_EQ(g.b.outcome, c.outcome);
        EXPECT_EQ(g.b.outcome_text, g.a.outcome_text);
    }
}

// ---------------------------------------------------------------------------------------------
// Refusals: each case spoils a valid save, either byte by byte or by giving a record a value the
// reader must refuse, and loads it into a world in play, which must stay exactly as it was.

struct Refusal {
    const char* name;
    std::function<void(World&)> spoil_world;              // before saving
    std::function<void(std::vector<uint8_t>&)> spoil_bytes;  // after saving
    const char* text;                                     // nullptr: the save loads
};

void set_name_byte(std::vector<uint8_t>& b) { b[12] = 'p'; }  // "procedural"

const Refusal kRefusals[] = {
    {"seven_bytes", nullptr, [](auto& b) { b.resize(7); }, kSaveNotQuarn},
    {"other_first_letter", nullptr, [](auto& b) { b[0] = 'X'; }, kSaveNotQuarn},
    {"eight_bytes_other_first_letter", nullptr, [](auto& b) { b.resize(8); b[0] = 'q'; }, kSaveNotQuarn},
    {"version_B", nullptr, [](auto& b) { b[7] = 'B'; }, kSaveOlderVersion},
    {"magic_alone", nullptr, [](auto& b) { b.resize(8); }, kSaveTruncated},
    {"name_cut_short", nullptr, [](auto& b) { b.resize(15); }, kSaveTruncated},
    {"rows_cut_short", nullptr, [](auto& b) { b.resize(28); }, kSaveTruncated},
    {"name_longer_than_65536", nullptr, [](auto& b) { test::patch_u32(b, 8, 65537); b.resize(8 + 4 + 65537 + 8, 0); },
     kSaveTruncated},
    {"other_name_same_size", nullptr, set_name_byte, kSaveOtherMap},
    {"other_columns", nullptr, [](auto& b) { test::patch_u32(b, 22, 128); }, kSaveOtherMap},
    {"other_rows", nullptr, [](auto& b) { test::patch_u32(b, 26, 128); }, kSaveOtherMap},
    {"last_byte_cut", nullptr, [](auto& b) { b.pop_back(); }, kSaveTruncatedOrCorrupt},
    {"cut_inside_the_units", nullptr, [](auto& b) { b.resize(400); }, kSaveTruncatedOrCorrupt},
    {"bytes_appended", nullptr, [](auto& b) { b.push_back(9); }, nullptr},
    {"formation_count_4097", nullptr, [](auto& b) { test::patch_u32(b, kFormationCountAt, 4097); },
     kSaveTruncatedOrCorrupt},
    {"route_of_17_waypoints", [](World& w) { w.units[1].route.resize(17, w.units[1].route[0]); }, nullptr,
     kSaveTruncatedOrCorrupt},
    // First checks: reported like a short save.
    {"active_settlement_outside", [](World& w) { w.active_settlements.push_back(2); }, nullptr, kSaveTruncatedOrCorrupt},
    {"active_settlement_negative", [](World& w) { w.active_settlements.push_back(-1); }, nullptr,
     kSaveTruncatedOrCorrupt},
    {"civilian_kind_7", [](World& w) { w.civilians[0].kind = CivilianType(7); }, nullptr, kSaveTruncatedOrCorrupt},
    {"civilian_state_6", [](World& w) { w.civilians[0].state = CivilianState(6); }, nullptr, kSaveTruncatedOrCorrupt},
    {"civilian_off_map", [](World& w) { w.civilians[0].hex = HexCoord{64, 0}; }, nullptr, kSaveTruncatedOrCorrupt},
    {"civilian_home_outside", [](World& w) { w.civilians[0].home = 2; }, nullptr, kSaveTruncatedOrCorrupt},
    {"civilian_dest_outside", [](World& w) { w.civilians[0].dest = 2; }, nullptr, kSaveTruncatedOrCorrupt},
    {"civilian_home_negative", [](World& w) { w.civilians[0].home = -3; }, nullptr, nullptr},
    {"civilian_path_pos_past_end", [](World& w) { w.civilians[0].path_pos = 2; }, nullptr, kSaveTruncatedOrCorrupt},
    {"civilian_path_pos_negative", [](World& w) { w.civilians[0].path_pos = -1; }, nullptr, kSaveTruncatedOrCorrupt},
    {"civilian_path_cell_outside", [](World& w) { w.civilians[0].path.push_back(4096); }, nullptr,
     kSaveTruncatedOrCorrupt},
    // Cross-checks.
    {"scenario_2", nullptr, [](auto& b) { b.back() = 2; }, kSaveCorrupt},
    {"formation_side_3", [](World& w) { w.formations[1].side = Side(3); }, nullptr, kSaveCorrupt},
    {"formation_settlement_outside", [](World& w) { w.formations[0].settlement = 2; }, nullptr, kSaveCorrupt},
    {"formation_settlement_negative", [](World& w) { w.formations[0].settlement = -4; }, nullptr, nullptr},
    {"formation_member_outside", [](World& w) { w.formations[1].members.push_back(3); }, nullptr, kSaveCorrupt},
    {"formation_member_negative", [](World& w) { w.formations[1].members.push_back(-1); }, nullptr, kSaveCorrupt},
    {"holding_owner_3", [](World& w) { w.holdings[0].owner = 3; }, nullptr, kSaveCorrupt},
    {"holding_owner_seen_minus_2", [](World& w) { w.holdings[0].owner_seen = -2; }, nullptr, kSaveCorrupt},
    {"holding_settlement_outside", [](World& w) { w.holdings[0].settlement = 2; }, nullptr, kSaveCorrupt},
    {"holding_settlement_negative", [](World& w) { w.holdings[0].settlement = -1; }, nullptr, kSaveCorrupt},
    {"holding_centre_off_map", [](World& w) { w.holdings[0].centre = HexCoord{0, -1}; }, nullptr, kSaveCorrupt},
    {"holding_kind_4", [](World& w) { w.holdings[0].kind = HoldingKind(4); }, nullptr, kSaveCorrupt},
    {"holding_militia_outside", [](World& w) { w.holdings[0].militia_unit = 3; }, nullptr, kSaveCorrupt},
    {"holding_radius_6", [](World& w) { w.holdings[0].radius = 6; }, nullptr, kSaveCorrupt},
    {"holding_radius_negative", [](World& w) { w.holdings[0].radius = -1; }, nullptr, kSaveCorrupt},
    // A holding takes its settlement's radius class, and 1 where that is 0: no game holds one of 0.
    {"holding_radius_0", [](World& w) { w.holdings[0].radius = 0; }, nullptr, kSaveCorrupt},
    {"holding_radius_5", [](World& w) { w.holdings[1].radius = 5; }, nullptr, nullptr},
    {"marking_note_with_two_points", [](World& w) { w.markings[0].points = {1, 2, 3, 4}; }, nullptr, kSaveCorrupt},
    {"marking_beyond_the_east_edge", [](World& w) { w.markings[0].points = {32251, 10}; }, nullptr, kSaveCorrupt},
    {"route_source_outside", [](World& w) { w.supply_routes[0].source = 2; }, nullptr, kSaveCorrupt},
    {"route_dest_outside", [](World& w) { w.supply_routes[0].dest = 2; }, nullptr, kSaveCorrupt},
    {"route_convoy_outside", [](World& w) { w.supply_routes[0].convoy = 3; }, nullptr, kSaveCorrupt},
    {"active_route_without_source", [](World& w) { w.supply_routes[0].source = -1; }, nullptr, kSaveCorrupt},
    {"inactive_route_without_source",
     [](World& w) {
         w.supply_routes[0].active = false;
         w.supply_routes[0].source = -1;
     },
     nullptr, nullptr},
    {"active_group_leader_outside", [](World& w) { w.groups[0].leader = 9999; }, nullptr, kSaveCorrupt},
    {"inactive_group_leader_9999", [](World& w) { w.groups[1].leader = 9999; }, nullptr, nullptr},
    {"inactive_group_leader_minus_3", [](World& w) { w.groups[1].leader = -3; }, nullptr, nullptr},
    {"group_offsets_short", [](World& w) { w.groups[0].dx.clear(); }, nullptr, kSaveCorrupt},
    {"group_member_outside", [](World& w) { w.groups[0].members = {3}; }, nullptr, kSaveCorrupt},
    {"inactive_group_trail_outside", [](World& w) { w.groups[1].trail = {-1}; }, nullptr, kSaveCorrupt},
    {"group_spacing_0", [](World& w) { w.groups[0].spacing = 0; }, nullptr, kSaveCorrupt},
    {"group_spacing_9", [](World& w) { w.groups[1].spacing = 9; }, nullptr, kSaveCorrupt},
    {"group_spacing_8", [](World& w) { w.groups[0].spacing = 8; }, nullptr, nullptr},
    {"group_side_3", [](World& w) { w.groups[0].side = Side(3); }, nullptr, kSaveCorrupt},
    {"group_side_rival", [](World& w) { w.groups[1].side = Side::Rival; }, nullptr, nullptr},
    {"group_shape_4", [](World& w) { w.groups[0].shape = GroupShape(4); }, nullptr, kSaveCorrupt},
    {"group_shape_wedge", [](World& w) { w.groups[0].shape = GroupShape::Wedge; }, nullptr, nullptr},
    // A dissolved team is a fresh record again, whose side and shape lie in their tables too.
    {"inactive_group_side_255", [](World& w) { w.groups[1].side = Side(255); }, nullptr, kSaveCorrupt},
    {"inactive_group_shape_9", [](World& w) { w.groups[1].shape = GroupShape(9); }, nullptr, kSaveCorrupt},
    {"unit_group_outside", [](World& w) { w.units[0].group = 2; }, nullptr, kSaveCorrupt},
    {"unit_group_minus_5", [](World& w) { w.units[2].group = -5; }, nullptr, nullptr},
    {"unit_holding_minus_5", [](World& w) { w.units[0].holding = -5; }, nullptr, nullptr},
    {"unit_holding_outside", [](World& w) { w.units[0].holding = 2; }, nullptr, kSaveCorrupt},
    {"unit_id_not_its_index", [](World& w) { w.units[2].id = 1; }, nullptr, kSaveCorrupt},
    {"unit_formation_outside", [](World& w) { w.units[2].formation = 2; }, nullptr, kSaveCorrupt},
    {"unit_formation_negative", [](World& w) { w.units[2].formation = -1; }, nullptr, kSaveCorrupt},
    {"unit_off_map", [](World& w) { w.units[2].hex = HexCoord{-1, 3}; }, nullptr, kSaveCorrupt},
    {"unit_side_3", [](World& w) { w.units[2].side = Side(3); }, nullptr, kSaveCorrupt},
    {"unit_type_7", [](World& w) { w.units[2].type = UnitType(7); }, nullptr, kSaveCorrupt},
    {"unit_path_index_past_path", [](World& w) { w.units[1].path_index = 3; }, nullptr, kSaveCorrupt},
    {"unit_path_index_at_end", [](World& w) { w.units[1].path_index = 2; }, nullptr, nullptr},
    {"unit_elements_max_0",
     [](World& w) {
         w.units[2].elements_max = 0;
         w.units[2].elements_active = 0;
     },
     nullptr, kSaveCorrupt},
    {"unit_elements_active_over_max", [](World& w) { w.units[2].elements_active = w.units[2].elements_max + 1; }, nullptr,
     kSaveCorrupt},
    // Fire draws for every element each minute: a save of a unit no game makes must not stall the game.
    {"unit_elements_over_any_unit",
     [](World& w) {
         w.units[2].elements_max = kMaxElements + 1;
         w.units[2].elements_active = kMaxElements + 1;
     },
     nullptr, kSaveCorrupt},
    {"unit_elements_at_the_most_a_unit_has",
     [](World& w) {
         w.units[2].elements_max = kMaxElements;
         w.units[2].elements_active = kMaxElements;
     },
     nullptr, nullptr},
    {"unit_elements_active_negative", [](World& w) { w.units[2].elements_active = -1; }, nullptr, kSaveCorrupt},
    {"unit_carrier_minus_2", [](World& w) { w.units[0].carrier = -2; }, nullptr, kSaveCorrupt},
    {"unit_carrier_outside", [](World& w) { w.units[0].carrier = 3; }, nullptr, kSaveCorrupt},
    {"unit_team_minus_2", [](World& w) { w.units[0].team = -2; }, nullptr, kSaveCorrupt},
    {"unit_team_outside", [](World& w) { w.units[0].team = 3; }, nullptr, kSaveCorrupt},
    {"unit_convoy_route_outside", [](World& w) { w.units[1].convoy_route = 1; }, nullptr, kSaveCorrupt},
    {"unit_path_cell_outside", [](World& w) { w.units[1].path.push_back(4096); }, nullptr, kSaveCorrupt},
    {"unit_path_cell_negative", [](World& w) { w.units[1].path.push_back(-1); }, nullptr, kSaveCorrupt},
    {"unit_wp_index_past_route", [](World& w) { w.units[1].wp_index = 3; }, nullptr, kSaveCorrupt},
    {"unit_wp_index_negative", [](World& w) { w.units[1].wp_index = -1; }, nullptr, kSaveCorrupt},
    {"unit_wp_index_at_end", [](World& w) { w.units[1].wp_index = 2; }, nullptr, nullptr},
    {"route_waypoint_off_map", [](World& w) { w.units[1].route[1].hex = HexCoord{64, 0}; }, nullptr, kSaveCorrupt},
    {"pending_waypoint_off_map",
     [](World& w) { w.units[1].pending_route = {Waypoint{HexCoord{3, 64}, MoveMode::Hasty, 0, -1}}; }, nullptr,
     kSaveCorrupt},
    // What the simulation would otherwise take as an index or a table key unchecked.
    {"unit_slot_negative", [](World& w) { w.units[2].slot = -1; }, nullptr, kSaveCorrupt},
    {"unit_target_outside", [](World& w) { w.units[1].target = 3; }, nullptr, kSaveCorrupt},
    {"unit_target_negative", [](World& w) { w.units[1].target = -7; }, nullptr, nullptr},
    {"unit_last_target_outside", [](World& w) { w.units[1].last_target = 3; }, nullptr, kSaveCorrupt},
    {"unit_move_mode_4", [](World& w) { w.units[1].move_mode = MoveMode(4); }, nullptr, kSaveCorrupt},
    {"unit_order_8", [](World& w) { w.units[1].order = OrderKind(8); }, nullptr, kSaveCorrupt},
    {"unit_pending_kind_8", [](World& w) { w.units[1].pending_kind = OrderKind(8); }, nullptr, kSaveCorrupt},
    {"unit_pending_mode_4", [](World& w) { w.units[1].pending_mode = MoveMode(4); }, nullptr, kSaveCorrupt},
    {"unit_roe_3", [](World& w) { w.units[1].roe = Roe(3); }, nullptr, kSaveCorrupt},
    {"unit_break_contact_3", [](World& w) { w.units[1].break_contact = BreakContact(3); }, nullptr, kSaveCorrupt},
    // A pending stance becomes the unit's own as it stands, so it holds only values a stance can take.
    {"unit_pending_roe_3", [](World& w) { w.units[1].pending_roe = 3; }, nullptr, kSaveCorrupt},
    {"unit_pending_break_contact_3", [](World& w) { w.units[1].pending_break_contact = 3; }, nullptr, kSaveCorrupt},
    {"unit_pending_stance_at_the_top_of_its_tables",
     [](World& w) {
         w.units[1].stance_pending = true;
         w.units[1].pending_roe = uint8_t(Roe::HoldFire);
         w.units[1].pending_break_contact = uint8_t(BreakContact::Never);
     },
     nullptr, nullptr},
    // The convoy phase steps a column through six leg states and no other.
    {"unit_convoy_state_6", [](World& w) { w.units[1].convoy_state = ConvoyState(6); }, nullptr, kSaveCorrupt},
    {"unit_convoy_state_returning",
     [](World& w) { w.units[1].convoy_state = ConvoyState::ReturningToTrains; }, nullptr, nullptr},
    {"unit_zone_3", [](World& w) { w.units[1].zone = Zone(3); }, nullptr, kSaveCorrupt},
    {"unit_standoff_21", [](World& w) { w.units[1].standoff_setting = 21; }, nullptr, kSaveCorrupt},
    {"unit_standoff_253", [](World& w) { w.units[1].standoff_setting = 253; }, nullptr, kSaveCorrupt},
    {"unit_standoff_weapon_range", [](World& w) { w.units[1].standoff_setting = 254; }, nullptr, nullptr},
    {"unit_pending_standoff_100", [](World& w) { w.units[1].pending_standoff = 100; }, nullptr, kSaveCorrupt},
    {"world_default_standoff_255", [](World& w) { w.default_standoff = 255; }, nullptr, kSaveCorrupt},
    {"world_default_standoff_20", [](World& w) { w.default_standoff = 20; }, nullptr, nullptr},
    {"waypoint_mode_4", [](World& w) { w.units[1].route[0].mode = MoveMode(4); }, nullptr, kSaveCorrupt},
    {"waypoint_halt_61", [](World& w) { w.units[1].route[0].halt = 61; }, nullptr, kSaveCorrupt},
    {"waypoint_halt_negative", [](World& w) { w.units[1].route[0].halt = -1; }, nullptr, kSaveCorrupt},
    {"waypoint_shape_4", [](World& w) { w.units[1].route[0].shape = 4; }, nullptr, kSaveCorrupt},
    // A shape is -1 (none) or a team shape: no other negative is "none" too, since a save writes it back.
    {"waypoint_shape_minus_1", [](World& w) { w.units[1].route[0].shape = -1; }, nullptr, nullptr},
    {"waypoint_shape_minus_2", [](World& w) { w.units[1].route[0].shape = -2; }, nullptr, kSaveCorrupt},
    {"waypoint_shape_minus_128", [](World& w) { w.units[1].route[0].shape = -128; }, nullptr, kSaveCorrupt},
    {"passed_waypoint_shape_minus_5",
     [](World& w) {
         w.units[1].wp_index = 1;
         w.units[1].route[0].shape = -5;
     },
     nullptr, kSaveCorrupt},
    {"pending_waypoint_shape_minus_2",
     [](World& w) { w.units[1].pending_route = {Waypoint{HexCoord{3, 3}, MoveMode::Hasty, 0, -2}}; }, nullptr,
     kSaveCorrupt},
    {"pending_waypoint_shape_3",
     [](World& w) { w.units[1].pending_route = {Waypoint{HexCoord{3, 3}, MoveMode::Hasty, 0, 3}}; }, nullptr, nullptr},
    {"pending_waypoint_halt_61",
     [](World& w) { w.units[1].pending_route = {Waypoint{HexCoord{3, 3}, MoveMode::Hasty, 61, -1}}; }, nullptr,
     kSaveCorrupt},
    {"unit_strength_nan", [](World& w) { w.units[1].strength = std::nanf(""); }, nullptr, kSaveCorrupt},
    {"unit_cargo_infinite", [](World& w) { w.units[1].cargo_l = HUGE_VAL; }, nullptr, kSaveCorrupt},
    {"group_offset_infinite", [](World& w) { w.groups[0].dx[0] = -HUGE_VALF; }, nullptr, kSaveCorrupt},
    {"holding_loyalty_nan", [](World& w) { w.holdings[0].loyalty = std::nanf(""); }, nullptr, kSaveCorrupt},
    {"civilian_progress_nan", [](World& w) { w.civilians[0].progress = std::nanf(""); }, nullptr, kSaveCorrupt},
    {"stores_cash_infinite", [](World& w) { w.stores.cash = HUGE_VAL; }, nullptr, kSaveCorrupt},
    {"route_delivery_nan", [](World& w) { w.supply_routes[0].delivered_t = std::nan(""); }, nullptr, kSaveCorrupt},
    {"minute_negative", [](World& w) { w.minute = -1; }, nullptr, kSaveCorrupt},
    // Rules subtract saved minutes from the clock and add to it: none may lie so far off that a sum overflows.
    {"last_hit_at_the_dawn_of_int64", [](World& w) { w.units[1].last_hit = INT64_MIN + 1000; }, nullptr, kSaveCorrupt},
    {"minute_at_the_end_of_int64", [](World& w) { w.minute = INT64_MAX - 5; }, nullptr, kSaveCorrupt},
    {"scene_minute_just_beyond_the_far_bound",
     [](World& w) { w.emergency_scenes[0].minute = kSaveFarMinutes + 1; }, nullptr, kSaveCorrupt},
    // A clock near the far bound would store minutes past it a tick later.
    {"clock_a_hundred_minutes_short_of_the_far_bound", [](World& w) { w.minute = kSaveFarMinutes - 106; }, nullptr,
     kSaveCorrupt},
    {"clock_just_past_the_latest", [](World& w) { w.minute = kSaveLatestClock + 1; }, nullptr, kSaveCorrupt},
    {"levy_minute_at_the_far_bound", [](World& w) { w.holdings[0].next_levy[2] = -kSaveFarMinutes; }, nullptr,
     nullptr},
    // Hexes that are neither checked against the map nor used as indices stay near it: rules do sums on them.
    {"objective_far_off_the_map", [](World& w) { w.formations[1].objective = HexCoord{INT32_MIN, 3}; }, nullptr,
     kSaveCorrupt},
    {"last_known_a_map_height_below", [](World& w) { w.units[2].last_known[0] = HexCoord{3, 128}; }, nullptr,
     kSaveCorrupt},
    {"danger_spot_a_map_width_west", [](World& w) { w.danger_spots[0].hex = HexCoord{-65, 0}; }, nullptr, kSaveCorrupt},
    // What a game between ticks keeps (check_world), which the reader holds a staged game to.
    {"unit_team_names_another_carrier", [](World& w) { w.units[0].team = 1; }, nullptr, kSaveCorrupt},
    {"unit_carrier_whose_team_is_another", [](World& w) { w.units[1].carrier = 0; }, nullptr, kSaveCorrupt},
    {"unit_carrier_and_team_paired", [](World& w) { w.units[0].team = 1; w.units[1].carrier = 0; }, nullptr, nullptr},
    {"unit_alive_and_removed", [](World& w) { w.units[2].removed = true; std::erase(w.formations[1].members, 2); },
     nullptr, kSaveCorrupt},
    {"unit_in_a_group_that_does_not_list_it", [](World& w) { w.units[2].group = 0; }, nullptr, kSaveCorrupt},
    {"unit_in_a_dissolved_group", [](World& w) { w.units[2].group = 1; }, nullptr, kSaveCorrupt},
    {"formation_lists_a_unit_of_another", [](World& w) { w.formations[0].members.push_back(2); }, nullptr, kSaveCorrupt},
    {"unit_left_off_its_formation_list", [](World& w) { std::erase(w.formations[1].members, 2); }, nullptr,
     kSaveCorrupt},
    {"unit_listed_twice_by_its_formation", [](World& w) { w.formations[1].members.push_back(2); }, nullptr,
     kSaveCorrupt},
    {"group_formation_outside", [](World& w) { w.groups[1].formation = 2; }, nullptr, kSaveCorrupt},
    {"group_formation_none", [](World& w) { w.groups[1].formation = -1; }, nullptr, nullptr},
    {"group_trail_of_201_cells", [](World& w) { w.groups[0].trail.assign(201, w.groups[0].trail[0]); }, nullptr,
     kSaveCorrupt},
    {"group_trail_of_200_cells", [](World& w) { w.groups[0].trail.assign(200, w.groups[0].trail[0]); }, nullptr,
     nullptr},
    {"group_leader_not_in_the_group", [](World& w) { w.units[0].group = -1; }, nullptr, kSaveCorrupt},
    {"group_member_not_in_the_group", [](World& w) { w.units[1].group = -1; }, nullptr, kSaveCorrupt},
    {"dissolved_group_over_the_member_cap",
     [](World& w) { w.groups[1].members.assign(kMaxGroupMembers + 1, 1); }, nullptr, kSaveCorrupt},
    {"holding_loyalty_over_100", [](World& w) { w.holdings[0].loyalty = 100.5f; }, nullptr, kSaveCorrupt},
    {"holding_loyalty_negative", [](World& w) { w.holdings[0].loyalty = -0.5f; }, nullptr, kSaveCorrupt},
    {"holding_training_progress_1", [](World& w) { w.holdings[0].training_progress = 1.0f; }, nullptr, kSaveCorrupt},
    {"holding_training_in_a_company_town", [](World& w) { w.holdings[0].training = true; }, nullptr, nullptr},
    {"holding_training_at_a_hostile_depot", [](World& w) { w.holdings[1].training = true; }, nullptr, kSaveCorrupt},
    {"holding_manpower_negative", [](World& w) { w.holdings[0].manpower = -1; }, nullptr, kSaveCorrupt},
    {"holding_militia_removed",
     [](World& w) {
         w.units[2].alive = false;
         w.units[2].removed = true;
         std::erase(w.formations[1].members, 2);
         w.holdings[1].militia_unit = 2;
     },
     nullptr, kSaveCorrupt},
    {"removed_unit_still_aboard",
     [](World& w) {
         w.units[2].alive = false;
         w.units[2].removed = true;
         w.units[2].aboard = true;
         std::erase(w.formations[1].members, 2);
     },
     nullptr, kSaveCorrupt},
    {"removed_unit_tied_to_nothing",
     [](World& w) {
         w.units[2].alive = false;
         w.units[2].removed = true;
         std::erase(w.formations[1].members, 2);
     },
     nullptr, nullptr},
    {"unit_on_a_route_but_no_column", [](World& w) { w.units[1].convoy_route = 0; }, nullptr, kSaveCorrupt},
    {"unit_cargo_negative", [](World& w) { w.units[1].cargo_t = -1.0; }, nullptr, kSaveCorrupt},
    {"civilian_id_not_below_the_next", [](World& w) { w.next_civilian_id = 7; }, nullptr, kSaveCorrupt},
    {"civilian_ids_out_of_creation_order",
     [](World& w) {
         Civilian earlier = w.civilians[0];
         earlier.id = 3;
         w.civilians.push_back(earlier);
     },
     nullptr, kSaveCorrupt},
    {"danger_spot_off_the_map", [](World& w) { w.danger_spots[0].hex = HexCoord{-1, 0}; }, nullptr, kSaveCorrupt},
    {"scene_just_off_the_map", [](World& w) { w.emergency_scenes[0].hex = HexCoord{-64, 127}; }, nullptr, kSaveCorrupt},
    {"home_settlement_outside", [](World& w) { w.home_settlement = 2; }, nullptr, kSaveCorrupt},
    {"kills_negative", [](World& w) { w.kills = -1; }, nullptr, kSaveCorrupt},
    {"outcome_3", [](World& w) { w.outcome = Outcome(3); }, nullptr, kSaveCorrupt},
    {"outcome_defeat",
     [](World& w) {
         w.outcome = Outcome::Defeat;
         w.outcome_text = "Company Quarn is no longer combat effective.";
     },
     nullptr, nullptr},
    {"losses_over_the_units", [](World& w) { w.losses = 4; }, nullptr, kSaveCorrupt},
    {"losses_every_unit", [](World& w) { w.losses = 3; }, nullptr, nullptr},
    // The rules open no more than 64 emergency scenes: a save with more is spoilt.
    {"scenes_over_the_rules_cap",
     [](World& w) {
         w.emergency_scenes.assign(kMaxEmergencyScenes + 1, EmergencyScene{HexCoord{30, 31}, 481, true});
     },
     nullptr, kSaveTruncatedOrCorrupt},
    {"scenes_at_the_rules_cap",
     [](World& w) { w.emergency_scenes.assign(kMaxEmergencyScenes, EmergencyScene{HexCoord{30, 31}, 481, true}); },
     nullptr, nullptr},
    {"objective_just_inside_the_far_bound", [](World& w) { w.formations[1].objective = HexCoord{-64, 127}; },
     nullptr, nullptr},
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class SaveRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SaveRefusal, answers_its_text_and_leaves_the_world_as_it_was) {
    const Refusal& c = GetParam();
    SmallGame source;
    if (c.spoil_world) c.spoil_world(source.w);
    std::vector<uint8_t> bytes = save_world(source.w);
    if (c.spoil_bytes) c.spoil_bytes(bytes);

    SmallGame target;  // a world in play on the same map, with pending events
    target.w.minute = 600;
    target.w.units[0].strength = 55.0f;
    target.w.post_event(EventKind::Info, -1, false, "pending");
    target.w.stats.ticks = 77;
    target.w.stats.hot = 2;
    target.w.derived.settlement_east = {1, 255};
    target.w.scratch.stop_requested = true;
    target.w.phase_trace = [](World&, const char*) {};
    target.w.rebuild_civilian_counts();
    const std::vector<uint8_t> before = save_world(target.w);
    const uint64_t hash = hash_world(target.w);
    // What no save holds, kept as copies (and the map's storage by address) to compare after.
    const World& t = target.w;
    const auto cells = t.map.cells.data();
    const std::vector<int32_t> regions = t.derived.regions;
    const std::vector<std::vector<int32_t>> buckets = t.derived.buckets;
    const std::unordered_map<int32_t, int32_t> on_cell = t.derived.civilians_on_cell;
    const int32_t holder = t.derived.trains_holder;
    ASSERT_TRUE(t.derived.pathfinder.bound_to(t.map));

    std::string message = "untouched";
    const bool ok = load_world(target.w, bytes.data(), bytes.size(), &message);
    if (c.text == nullptr) {
        EXPECT_TRUE(ok) << message;
        EXPECT_EQ(message, "untouched");
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, c.text);
    EXPECT_EQ(target.w.minute, 600);
    ASSERT_EQ(target.w.units.size(), 3u);
    EXPECT_EQ(target.w.units[0].strength, 55.0f);
    ASSERT_EQ(target.w.events.size(), 1u);
    EXPECT_EQ(target.w.events[0].text, "pending");
    EXPECT_EQ(save_world(target.w), before);
    EXPECT_EQ(hash_world(target.w), hash);
    EXPECT_EQ(t.map.cells.data(), cells);
    EXPECT_EQ(t.map.settlements.size(), 2u);
    EXPECT_TRUE(t.derived.pathfinder.bound_to(t.map));
    EXPECT_EQ(t.derived.regions, regions);
    EXPECT_EQ(t.derived.buckets, buckets);
    EXPECT_EQ(t.derived.civilians_on_cell, on_cell);
    EXPECT_EQ(t.derived.settlement_east, (std::vector<uint8_t>{1, 255}));
    EXPECT_EQ(t.derived.trains_holder, holder);
    EXPECT_EQ(t.stats.ticks, 77u);
    EXPECT_EQ(t.stats.hot, 2);
    EXPECT_TRUE(t.scratch.stop_requested);
    EXPECT_NE(t.phase_trace, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The map is not saved: a unit that is sound on the map it was saved on is unsound on water.
TEST(SaveReader, a_live_unit_on_water_of_the_map_is_refused) {
    SmallGame source;
    const std::vector<uint8_t> bytes = save_world(source.w);
    SmallGame target;
    target.w.map.cell(source.w.units[2].hex).terrain = 0;
    const std::vector<uint8_t> before = save_world(target.w);
    EXPECT_EQ(load(target.w, bytes), kSaveCorrupt);
    EXPECT_EQ(save_world(target.w), before);
    EXPECT_EQ(target.w.map.cell(source.w.units[2].hex).terrain, 0);

    source.w.units[2].alive = false;  // a wreck may lie anywhere on the map
    EXPECT_EQ(load(target.w, save_world(source.w)), "");
}

// A refused load hands back everything the staged game borrowed; a load keeps it.
TEST(SaveInstall, the_map_caches_and_tick_scratch_stay_with_the_world) {
    SmallGame source;
    const std::vector<uint8_t> good = save_world(source.w);
    std::vector<uint8_t> bad = good;
    bad.back() = 2;
    SmallGame target;
    target.w.scratch.plain_scan = true;
    target.w.phase_trace = [](World&, const char*) {};
    target.w.derived.settlement_east = {1, 0};
    const Map* map = &target.w.map;
    const MapCell* cells = target.w.map.cells.data();
    for (const std::vector<uint8_t>* bytes : {&std::as_const(bad), &good}) {
        load(target.w, *bytes);
        EXPECT_EQ(&target.w.map, map);
        EXPECT_EQ(target.w.map.cells.data(), cells);
        EXPECT_EQ(target.w.map.settlements.size(), 2u);
        EXPECT_TRUE(target.w.scratch.plain_scan);
        EXPECT_NE(target.w.phase_trace, nullptr);
        EXPECT_EQ(target.w.derived.settlement_east, (std::vector<uint8_t>{1, 0}));
        EXPECT_TRUE(target.w.derived.pathfinder.bound_to(target.w.map));
    }
    EXPECT_EQ(check_world(target.w), "");
}

TEST(SaveReader, refusal_without_a_message_target_still_refuses) {
    SmallGame g;
    std::vector<uint8_t> bytes = save_world(g.w);
    bytes.back() = 2;
    EXPECT_FALSE(load_world(g.w, bytes.data(), bytes.size(), nullptr));
    EXPECT_FALSE(load_world(g.w, nullptr, 0, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Installation

TEST(SaveInstall, stored_zero_random_states_are_replaced) {
    SmallGame g;
    g.w.rng = 0;
    g.w.civ_rng = 0;
    const std::vector<uint8_t> bytes = save_world(g.w);
    SmallGame target;
    ASSERT_EQ(load(target.w, bytes), "");
    EXPECT_EQ(target.w.rng, 0x9E3779B97F4A7C15ULL);
    EXPECT_EQ(target.w.civ_rng, 0x9E3779B97F4A7C15ULL);
}

TEST(SaveInstall, events_are_emptied_and_untouched_state_stays) {
    SmallGame g;
    const std::vector<uint8_t> bytes = save_world(g.w);
    SmallGame target;
    target.w.post_event(EventKind::Info, -1, true, "old");
    target.w.stats.ticks = 1234;
    target.w.stats.avg_tick_us = 17.5;
    target.w.stats.hot = 4;
    ASSERT_EQ(load(target.w, bytes), "");
    EXPECT_TRUE(target.w.events.empty());
    EXPECT_EQ(target.w.stats.ticks, 1234u);
    EXPECT_EQ(target.w.stats.avg_tick_us, 17.5);
    EXPECT_EQ(target.w.stats.hot, 4);
    EXPECT_TRUE(target.w.scratch.stop_requested);  // the pause request is the running game's, not the save's
}

TEST(SaveInstall, trains_holder_is_the_acting_commander_unless_an_hq) {
    SmallGame g;
    SmallGame target;
    ASSERT_EQ(load(target.w, save_world(g.w)), "");
    EXPECT_EQ(target.w.derived.trains_holder, -1);  // the HQ lives: the trains travel with it, no holder

    // The HQ died more than an hour before the last full hour: the tank commands and carries them.
    g.w.units[0].alive = false;
    g.w.units[0].last_hit = 300;
    ASSERT_EQ(load(target.w, save_world(g.w)), "");
    EXPECT_EQ(target.w.derived.trains_holder, 1);

    // Hit at 421, so within the hour before 480 nobody commands.
    g.w.units[0].last_hit = 421;
    ASSERT_EQ(load(target.w, save_world(g.w)), "");
    EXPECT_EQ(target.w.derived.trains_holder, -1);
}

TEST(SaveInstall, civilian_counts_are_rebuilt_from_the_moving_vehicles) {
    SmallGame g;
    Civilian parked = g.w.civilians[0];
    parked.id = 8;
    parked.state = CivilianState::Parked;
    Civilian pulled_over = g.w.civilians[0];
    pulled_over.id = 9;
    pulled_over.state = CivilianState::PulledOver;
    Civilian done = g.w.civilians[0];
    done.id = 10;
    done.path_pos = 1;
    Civilian to_scene = g.w.civilians[0];
    to_scene.id = 11;
    to_scene.kind = CivilianType::Ambulance;
    to_scene.state = CivilianState::ToScene;
    Civilian dead = g.w.civilians[0];
    dead.id = 12;
    dead.alive = false;
    g.w.civilians.insert(g.w.civilians.end(), {parked, pulled_over, done, to_scene, dead});
    g.w.next_civilian_id = 13;
    SmallGame target_game;
    World& target = target_game.w;
    target.stats.civilian_count = 99;
    ASSERT_EQ(load(target, save_world(g.w)), "");
    EXPECT_EQ(target.stats.civilian_count, 6u);
    ASSERT_EQ(target.derived.civilians_on_cell.size(), 1u);
    EXPECT_EQ(target.civilians_at(target.map.cell_index(HexCoord{11, 10})), 2);
}

TEST(SaveInstall, a_load_replaces_every_table_with_the_saved_ones) {
    FreshWorld source;
    SmallGame target;
    ASSERT_EQ(load(target.w, save_world(source.w)), "");
    EXPECT_TRUE(target.w.units.empty());
    EXPECT_TRUE(target.w.formations.empty());
    EXPECT_TRUE(target.w.groups.empty());
    EXPECT_TRUE(target.w.holdings.empty());
    EXPECT_TRUE(target.w.supply_routes.empty());
    EXPECT_TRUE(target.w.markings.empty());
    EXPECT_TRUE(target.w.civilians.empty());
    EXPECT_TRUE(target.w.active_settlements.empty());
    EXPECT_TRUE(target.w.danger_spots.empty());
    EXPECT_TRUE(target.w.emergency_scenes.empty());
    EXPECT_TRUE(target.w.derived.civilians_on_cell.empty());
    EXPECT_EQ(target.w.home_settlement, -1);
}

}  // namespace
}  // namespace quarn
