// The invariant check catches each broken rule it states, the state hash covers exactly the saved
// state, and a seeded game played twice ends in the same hash.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_world.h"
#include "world/check.h"
#include "world/world.h"

namespace quarn {
namespace {

// The shared test world with a team (leader and one member), a carrier and its dismount team, a
// hostile tank, a holding with its militia and a supply route between two holdings.
struct SoundWorld : ::testing::Test {
    World w;
    // Each id starts at -1 and SetUp replaces it with the index add_test_unit returns; the cases
    // index units by these ids.
    int32_t hq = -1, tank = -1, mech = -1, team = -1, enemy = -1;
    void SetUp() override {
        test::make_test_world(w);
        hq = test::add_test_unit(w, Side::Company, UnitType::HQ, {10, 10});
        tank = test::add_test_unit(w, Side::Company, UnitType::TankPlt, {12, 10});
        mech = test::add_test_unit(w, Side::Company, UnitType::MechPlt, {14, 10}, "Mech", "3x BMP-2");
        // add_dismounts creates the dismount team for the carrier; the next line reads the team's
        // index back from the carrier, and the two carrier/team cases below break one side of that
        // pairing.
        w.add_dismounts(mech);
        team = w.units[size_t(mech)].team;
        enemy = test::add_test_unit(w, Side::Hostile, UnitType::TankPlt, {40, 40});
        // One group led by hq with the tank as its only member; dx and dy hold one offset per
        // member, so each has one entry, and the "offsets per member" case breaks exactly that by
        // clearing dx.
        Group g;
        g.active = true;
        g.leader = hq;
        g.members = {tank};
        g.dx = {0.0f};
        g.dy = {0.0f};
        w.groups.push_back(g);
        // Leader and member both record group 0, which check_world matches against the group's
        // lists; the mech is left out so that setting its group is reported.
        w.units[size_t(hq)].group = 0;
        w.units[size_t(tank)].group = 0;
        // Two holdings make route 0 to 1 valid, so moving the route's dest to 2 is out of range;
        // holding 0 takes the tank as its militia.
        w.holdings.resize(2);
        w.holdings[0].militia_unit = tank;
        SupplyRoute r;
        r.source = 0;
        r.dest = 1;
        w.supply_routes.push_back(r);
        // Runs after every unit is placed, so the derived buckets and zone counts match the final
        // world and the bucket and zone cases start from a consistent baseline.
        w.rebuild_buckets();
        w.update_zones();
    }
};

// check_world returns an empty string when every rule holds, and otherwise a report naming each
// broken one.
TEST_F(SoundWorld, a_sound_world_passes) { EXPECT_EQ(check_world(w), ""); }

TEST_F(SoundWorld, each_broken_invariant_is_named) {
    struct Case {
        const char* name;
        std::function<void(World&)> breaks;
        const char* expected;
    };
    // Each case breaks one rule and names a fragment of the message it must cause; a substring is
    // matched, so other messages may appear in the same report.
    const std::vector<Case> cases = {
        {"unit id", [&](World& x) { x.units[1].id = 7; }, "unit 1: id is not its index"},
        {"formation index", [&](World& x) { x.units[size_t(enemy)].formation = 9; }, "formation out of range"},
        {"target index", [&](World& x) { x.units[0].target = 99; }, "target out of range"},
        {"holding index", [&](World& x) { x.units[0].holding = 2; }, "holding out of range"},
        {"carrier does not know its team", [&](World& x) { x.units[size_t(team)].carrier = hq; },
         "team has another carrier"},
        {"team does not know its carrier", [&](World& x) { x.units[size_t(hq)].carrier = enemy; },
         "carrier has another team"},
        {"live unit on water", [&](World& x) { x.map.cell(x.units[size_t(enemy)].hex).terrain = 0; },
         "alive off the map or on water"},
        {"live unit off the map", [&](World& x) { x.units[size_t(enemy)].hex = {-1, 3}; },
         "alive off the map or on water"},
        {"path off the map", [&](World& x) { x.units[0].path = {1 << 20}; }, "path cell off the map"},
        {"unit claims a group", [&](World& x) { x.units[size_t(mech)].group = 0; }, "its group does not list it"},
        {"member left the group", [&](World& x) { x.units[size_t(tank)].group = -1; }, "member is not in the group"},
        {"offsets per member", [&](World& x) { x.groups[0].dx.clear(); }, "offsets do not match the members"},
        {"formation loses a member", [&](World& x) { x.formations[0].members.pop_back(); },
         "not listed once by its formation"},
        {"member of another force", [&](World& x) { x.formations[1].members.push_back(hq); },
         "member of another formation"},
        {"militia index", [&](World& x) { x.holdings[1].militia_unit = 50; }, "militia unit out of range"},
        {"holding owner", [&](World& x) { x.holdings[1].owner = 3; }, "owner is no side"},
        {"route holding", [&](World& x) { x.supply_routes[0].dest = 2; }, "holding out of range"},
        {"route convoy", [&](World& x) { x.supply_routes[0].convoy = 50; }, "convoy out of range"},
        {"marking points", [&](World& x) { x.markings.push_back(Marking{MarkingKind::Note, "n", {1, 2, 3}}); },
         "odd number of coordinates"},
        {"civilian id", [&](World& x) { x.civilians.push_back(Civilian{}); }, "id out of creation order"},
        {"danger spot", [&](World& x) { x.danger_spots.push_back(DangerSpot{{500, 0}, 10}); }, "off the map"},
        {"zone counts", [&](World& x) { x.stats.hot += 1; }, "zone counts do not add up"},
        {"bucket entry", [&](World& x) { x.derived.buckets[0].push_back(77); }, "unit out of range"},
        {"trains holder", [&](World& x) { x.derived.trains_holder = 77; }, "trains holder out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own copy, so every case starts from the sound world and no breakage
        // carries over to the next.
        World broken = w;
        c.breaks(broken);
        const std::string found = check_world(broken);
        // The whole report is printed on failure, showing what was found instead.
        EXPECT_NE(found.find(c.expected), std::string::npos) << found;
    }
}

// Derived tables, scratch counters, statistics, the event list and a unit's waiting flag are all
// changed here, and none of them may move the hash.
TEST_F(SoundWorld, the_hash_ignores_what_a_save_does_not_hold) {
    const uint64_t h = hash_world(w);
    World other = w;
    other.derived.buckets.clear();
    other.derived.trains_holder = 2;
    other.derived.settlement_east = {1};
    other.scratch.path_plans = 9;
    other.scratch.stop_requested = true;
    other.stats.ticks = 12;
    other.stats.avg_tick_us = 3.5;
    other.events.push_back(Event{});
    other.units[0].waiting = true;
    EXPECT_EQ(hash_world(other), h);
}

// Each case changes one part of the save and must change the hash; the first field, a sighting and
// the last field of a unit are all tried, so the hashed part of a unit spans its whole saved
// record.
TEST_F(SoundWorld, the_hash_covers_every_table_of_the_save) {
    const uint64_t h = hash_world(w);
    struct Case {
        const char* name;
        std::function<void(World&)> change;
    };
    const std::vector<Case> cases = {
        {"map name", [](World& x) { x.map.name = "Other"; }},
        {"clock", [](World& x) { x.minute += 1; }},
        {"rng", [](World& x) { x.rng ^= 1; }},
        {"stores", [](World& x) { x.stores.ammo_tph = 0.5; }},
        {"standoff", [](World& x) { x.default_standoff = 3; }},
        {"formation", [](World& x) { x.formations[1].broken_announced = true; }},
        {"unit first field", [](World& x) { x.units[2].side = Side::Rival; }},
        {"unit sighting", [](World& x) { x.units[2].last_known[2] = {1, 1}; }},
        {"unit last field", [](World& x) { x.units[2].removed = true; }},
        {"unit route", [](World& x) { x.units[2].route.push_back(Waypoint{}); }},
        {"waypoint halt", [](World& x) { x.units[2].pending_route = {Waypoint{{3, 3}, MoveMode::Hasty, 5, -1}}; }},
        {"group trail", [](World& x) { x.groups[0].trail.push_back(5); }},
        {"holding levy", [](World& x) { x.holdings[1].next_levy[3] = 9; }},
        {"supply route", [](World& x) { x.supply_routes[0].suspended_at = 4; }},
        {"marking", [](World& x) { x.markings.push_back(Marking{}); }},
        {"switches", [](World& x) { x.civilians_on = false; }},
        {"civilian", [](World& x) { x.civilians.push_back(Civilian{}); }},
        {"active settlements", [](World& x) { x.active_settlements.push_back(0); }},
        {"danger spot", [](World& x) { x.danger_spots.push_back(DangerSpot{}); }},
        {"emergency scene", [](World& x) { x.emergency_scenes.push_back(EmergencyScene{}); }},
        {"scenario", [](World& x) { x.scenario = ScenarioKind::ThreeWay; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World changed = w;
        c.change(changed);
        // Only inequality with the one baseline is checked; two cases may still hash alike.
        EXPECT_NE(hash_world(changed), h);
    }
}

// A generated map, a set-up game, every company unit ordered towards the enemy and the enemy
// towards the company's home, then 300 minutes of play, checked after every tick.
uint64_t play_seeded_game(uint32_t seed) {
    World w;
    // The seed fixes the generated map, so both runs of the same seed start from the same world.
    w.generate(seed, 4, 4);
    w.setup_scenario(3, 0);
    // Checked once before any tick, so a broken setup is told apart from a broken tick.
    EXPECT_EQ(check_world(w), "");
    // The enemy target is the hex of the first member of the first main formation.
    const int32_t enemy_force = w.first_main_formation();
    const HexCoord enemy = w.units[size_t(w.formations[size_t(enemy_force)].members[0])].hex;
    const HexCoord home = w.map.settlements[size_t(w.home_settlement)].hex;
    // Company units head hasty for the enemy and the enemy formation road-marches for the
    // company's home, so the two sides meet; other units keep their setup orders.
    for (const Unit& u : w.units) {
        if (!u.alive) continue;
        if (u.side == Side::Company) {
            w.order_move(u.id, enemy, MoveMode::Hasty);
        } else if (u.formation == enemy_force) {
            w.order_move(u.id, home, MoveMode::RoadMarch);
        }
    }
    // Start hexes are kept by unit index; units created during play lie beyond start.size() and
    // are not counted as moved.
    std::vector<HexCoord> start;
    for (const Unit& u : w.units) start.push_back(u.hex);
    // Stops at the first broken invariant, reporting the minute, so one fault does not flood the
    // log for the remaining ticks.
    for (int i = 0; i < 300; ++i) {
        w.tick();
        const std::string broken = check_world(w);
        if (!broken.empty()) {
            ADD_FAILURE() << "minute " << w.minute << ": " << broken;
            break;
        }
    }
    size_t moved = 0;
    // Adds one for each unit standing on a different hex than at the start.
    for (size_t i = 0; i < start.size(); ++i) moved += w.units[i].hex != start[i];
    EXPECT_GT(moved, 10u);  // the game played, not only the clock
    return hash_world(w);
}

// The same seed and orders must end in the same hash; a different seed must not, so the hash is
// not constant.
TEST(Determinism, the_same_seed_and_orders_give_the_same_game) {
    const uint64_t first = play_seeded_game(1989);
    EXPECT_EQ(play_seeded_game(1989), first);
    EXPECT_NE(play_seeded_game(77), first);
}

}  // namespace
}  // namespace quarn
