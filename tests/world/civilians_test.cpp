// Civilian traffic: step costs, path searches and their budget, destinations, movement, spawning,
// the border side of towns, removal and the civilian phase.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "map/projection.h"
#include "map/random.h"
#include "world/check.h"
#include "world/traffic_fixture.h"

namespace quarn::test {
namespace {

// Exercises World's civilian traffic one method at a time: each test builds a small map through
// the Traffic fixture (roads, water, towns, units, vehicles), calls one civilian method such as
// civ_edge_cost, move_civilians, civ_path, pick_destination or spawn_traffic directly, and
// compares exact values. Random behaviour is checked by replaying the same next_random and
// random_unit calls on a copy of civ_rng, so the outcome and the number and order of draws must
// all match. The helpers main_road, expected_destination, SpawnField and grid_of build the shared
// setups. The last tests run the whole civilian phase, including on a generated game, and check
// consistency with check_world after each tick.
TEST(CivilianNames, KindAndStateTextsWithQuestionMarkOutOfRange) {
    const char* const kinds[] = {"car", "bus", "tractor", "lorry", "police car", "fire engine", "ambulance"};
    for (int32_t k = 0; k < 7; ++k) EXPECT_STREQ(civilian_type_name(k), kinds[k]);
    const char* const states[] = {"driving",    "parked",    "pulled over", "on its way to a scene",
                                  "at a scene", "going home"};
    for (int32_t s = 0; s < 6; ++s) EXPECT_STREQ(civilian_state_name(s), states[s]);
    // The smallest int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int; type names cover 0 to 6, so 7 is the first bad index.
    for (int32_t bad : {-1, 7, 255, -2147483647 - 1}) EXPECT_STREQ(civilian_type_name(bad), "?");
    // State names stop at index 5, so 6 is already out of range.
    for (int32_t bad : {-1, 6, 1000}) EXPECT_STREQ(civilian_state_name(bad), "?");
}

// Links the two hexes and flags both ends as major road; the step-cost cases show the major-road
// factor applies only when both cells carry the flag.
void main_road(Traffic& f, HexCoord x, HexCoord y) {
    f.road({x, y});
    f.cell(x).flags |= kFlagMajorRoad;
    f.cell(y).flags |= kFlagMajorRoad;
}

// Expected costs follow one formula: a linked road step costs 0.9, times 0.8 on a major road;
// otherwise 2.0 times a terrain factor (4 on open ground, 10 for terrain 3), plus 60 into a river
// whether bridged or not; water gives -1. The result is divided by the kind's speed: car 1.2, bus
// 0.9, lorry 0.85, tractor 0.45, ambulance 1.1, while the fire engine's road cost stays 0.9. Each
// expected value is the same float expression, so EXPECT_EQ can compare exactly.
TEST(CivilianStepCost, TableInSinglePrecision) {
    Traffic t;
    const HexCoord a{10, 10}, b{11, 10};
    struct Case {
        const char* name;
        CivilianType kind;
        void (*setup)(Traffic&, HexCoord, HexCoord);
        float expected;
    };
    const Case cases[] = {
        {"car on a road", CivilianType::Car, [](Traffic& f, HexCoord x, HexCoord y) { f.road({x, y}); },
         0.9f / 1.2f},
        {"car on a main road", CivilianType::Car,
         main_road,
         0.9f * 0.8f / 1.2f},
        {"main road on one end only counts as a road", CivilianType::Car,
         [](Traffic& f, HexCoord x, HexCoord y) {
             f.road({x, y});
             f.cell(x).flags |= kFlagMajorRoad;
         },
         0.9f / 1.2f},
        {"car on open ground", CivilianType::Car, [](Traffic&, HexCoord, HexCoord) {}, 2.0f * 4.0f / 1.2f},
        {"car into forest", CivilianType::Car, [](Traffic& f, HexCoord, HexCoord y) { f.cell(y).terrain = 3; },
         2.0f * 10.0f / 1.2f},
        {"car into a river off the road, bridge or not", CivilianType::Car,
         [](Traffic& f, HexCoord, HexCoord y) { f.cell(y).flags |= kFlagRiver | kFlagBridge; },
         (2.0f * 4.0f + 60.0f) / 1.2f},
        {"road flags without a link between the two", CivilianType::Car,
         [](Traffic& f, HexCoord x, HexCoord y) {
             // Road flags on both cells without a road link between them fall back to the
             // open-ground cost.
             f.cell(x).flags |= kFlagRoad;
             f.cell(y).flags |= kFlagRoad;
         },
         2.0f * 4.0f / 1.2f},
        {"car into water", CivilianType::Car, [](Traffic& f, HexCoord, HexCoord y) { f.water(y); }, -1.0f},
        {"car into water on a road", CivilianType::Car,
         [](Traffic& f, HexCoord x, HexCoord y) {
             f.road({x, y});
             f.water(y);
         },
         -1.0f},
        {"tractor on a road", CivilianType::Tractor, [](Traffic& f, HexCoord x, HexCoord y) { f.road({x, y}); },
         0.9f / 0.45f},
        {"bus on open ground", CivilianType::Bus, [](Traffic&, HexCoord, HexCoord) {}, 2.0f * 4.0f / 0.9f},
        {"lorry on a road", CivilianType::Lorry, [](Traffic& f, HexCoord x, HexCoord y) { f.road({x, y}); },
         0.9f / 0.85f},
        {"fire engine on a road", CivilianType::FireEngine,
         [](Traffic& f, HexCoord x, HexCoord y) { f.road({x, y}); }, 0.9f},
        {"ambulance on a main road", CivilianType::Ambulance,
         main_road,
         0.9f * 0.8f / 1.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Traffic f;
        // A fresh fixture per case keeps one case's flags and terrain from leaking into the next.
        c.setup(f, a, b);
        Civilian& v = f.vehicle(c.kind, a);
        // The cost is asked for the step from a's cell index to b's; in every case the terrain,
        // river or water is set on the destination cell b.
        EXPECT_EQ(f.w.civ_edge_cost(v, f.index(a), f.index(b)), c.expected);
    }
    // A car thus drives a road hex in 0.75 minutes and a tractor in 2.
    EXPECT_NEAR(0.9f / 1.2f, 0.75f, 1e-6f);
}

TEST(CivilianMovement, CarOnRoadMovesOneOneTwoHexesThenLeavesOnArrival) {
    Traffic t;
    // row_line(10, 16, 10) gives the seven hexes of row 10 from column 10 to 16; the car starts on
    // the first and gets the other six as its path.
    const std::vector<HexCoord> line = Traffic::row_line(10, 16, 10);
    t.road(line);
    Civilian& car = t.vehicle(CivilianType::Car, line[0]);
    t.drive(car, std::vector<HexCoord>(line.begin() + 1, line.end()));
    const int32_t expected_col[] = {11, 12, 14};
    // Each call adds one minute to progress and steps while progress covers the step cost of about
    // 0.75: minute 1 reaches column 11 with about 0.25 left, minute 2 reaches 12 with 0.5, and
    // minute 3's 1.5 pays for two steps, to 13 and 14.
    for (int m = 0; m < 3; ++m) {
        t.w.move_civilians();
        EXPECT_EQ(t.w.civilians[0].hex, (HexCoord{expected_col[m], 10})) << "minute " << m + 1;
    }
    // prev_hex is the hex left by the last step, 13 after the double step.
    EXPECT_EQ(t.w.civilians[0].prev_hex, (HexCoord{13, 10}));
    EXPECT_TRUE(t.w.civilians[0].alive);
    // 3 more minutes at 0.75 a hex reach the end of the 6-hex path: the car leaves play.
    t.w.move_civilians();
    t.w.move_civilians();
    EXPECT_EQ(t.w.civilians[0].hex, (HexCoord{16, 10}));
    EXPECT_FALSE(t.w.civilians[0].alive);
    EXPECT_EQ(t.w.civilians[0].progress, 0.0f);
}

TEST(CivilianMovement, SlowStepGathersMinutes) {
    Traffic t;
    Civilian& tractor = t.vehicle(CivilianType::Tractor, HexCoord{10, 10});
    // Open ground: 2 x 4 / 0.45 = 17.8 minutes a hex.
    t.drive(tractor, {HexCoord{11, 10}, HexCoord{12, 10}});
    // Progress keeps gathering whole minutes until it reaches the step cost of about 17.78, so
    // after 17 minutes the tractor is still on its start hex.
    for (int m = 0; m < 17; ++m) t.w.move_civilians();
    EXPECT_EQ(t.w.civilians[0].hex, (HexCoord{10, 10}));
    EXPECT_EQ(t.w.civilians[0].progress, 17.0f);
    t.w.move_civilians();
    EXPECT_EQ(t.w.civilians[0].hex, (HexCoord{11, 10}));
    // The 18th minute pays for one step and leaves 18 minus the step cost, about 0.22, written as
    // the same float expression for an exact compare.
    EXPECT_EQ(t.w.civilians[0].progress, 18.0f - 2.0f * 4.0f / 0.45f);
}

TEST(CivilianMovement, ArrivalByStateAndCutRoad) {
    struct Case {
        const char* name;
        CivilianType kind;
        CivilianState state;
        bool cut;  // the last cell of the path turns to water after planning
        CivilianState expected_state;
        bool expected_alive;
        int64_t expected_wait;
    };
    const Case cases[] = {
        {"to a scene becomes at a scene for an hour", CivilianType::Ambulance, CivilianState::ToScene, false,
         CivilianState::AtScene, true, 360 + 60},
        {"going home becomes parked", CivilianType::PoliceCar, CivilianState::GoingHome, false,
         CivilianState::Parked, true, 0},
        {"driving leaves play", CivilianType::Car, CivilianState::Driving, false, CivilianState::Driving, false, 0},
        {"a cut road ends a normal vehicle", CivilianType::Car, CivilianState::Driving, true,
         CivilianState::Driving, false, 0},
        {"a cut road parks a vehicle going home where it is", CivilianType::FireEngine, CivilianState::GoingHome,
         true, CivilianState::Parked, true, 0},
    };
    // Each case plans a three-step road path with the given state, optionally floods its last hex
    // afterwards, and then runs four minutes, which the expected hexes show is enough to reach the
    // end of the road.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Traffic t;
        const std::vector<HexCoord> line = Traffic::row_line(10, 13, 10);
        t.road(line);
        Civilian& v = t.vehicle(c.kind, line[0]);
        t.drive(v, {line[1], line[2], line[3]}, c.state);
        // The water comes after drive, so the planned path still runs through it; the vehicle is
        // expected to stop on line[2], the last land cell.
        if (c.cut) t.water(line[3]);
        for (int m = 0; m < 4; ++m) t.w.move_civilians();
        const Civilian& after = t.w.civilians[0];
        EXPECT_EQ(after.state, c.expected_state);
        EXPECT_EQ(after.alive, c.expected_alive);
        // Only reaching a scene sets a wait; the other four outcomes expect wait_until to stay 0.
        EXPECT_EQ(after.wait_until, c.expected_wait);
        EXPECT_EQ(after.hex, c.cut ? line[2] : line[3]);
    }
}

TEST(CivilianMovement, StandingStatesDoNotMove) {
    // Parked, PulledOver and AtScene hold still even with a planned path: no step, no progress
    // gathered and no change of state.
    for (CivilianState s : {CivilianState::Parked, CivilianState::PulledOver, CivilianState::AtScene}) {
        // The state's own name labels any failure.
        SCOPED_TRACE(civilian_state_name(int32_t(s)));
        Traffic t;
        t.road(Traffic::row_line(10, 12, 10));
        Civilian& v = t.vehicle(CivilianType::Ambulance, HexCoord{10, 10});
        t.drive(v, {HexCoord{11, 10}, HexCoord{12, 10}}, s);
        t.w.move_civilians();
        EXPECT_EQ(t.w.civilians[0].hex, (HexCoord{10, 10}));
        EXPECT_EQ(t.w.civilians[0].progress, 0.0f);
        EXPECT_EQ(t.w.civilians[0].state, s);
    }
}

// scratch.civ_path_searches counts the searches run in the current tick, and civ_path refuses to
// search once the count has reached 3.
TEST(CivilianPath, BudgetOfThreeSearchesATick) {
    Traffic t;
    const std::vector<HexCoord> line = Traffic::row_line(5, 20, 10);
    t.road(line);
    Civilian& car = t.vehicle(CivilianType::Car, line[0]);
    // Targets line[5], line[10] and line[15] each replace the path, so only the third search's
    // result remains.
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(t.w.civ_path(t.w.civilians[0], line[size_t(5 * i)])) << "search " << i;
        EXPECT_EQ(t.w.scratch.civ_path_searches, i);
    }
    // The path holds the cell indices of line[1] to line[15], 15 entries without the start hex,
    // and step_cost is the road step cost of 0.9 / 1.2.
    EXPECT_EQ(car.path.size(), 15u);
    EXPECT_EQ(car.path.back(), t.index(line[15]));
    EXPECT_EQ(car.step_cost, 0.9f / 1.2f);
    EXPECT_EQ(car.path_target, line[15]);
    // The fourth is refused and leaves the planned path as it was.
    car.path_pos = 2;
    car.progress = 0.5f;
    const std::vector<int32_t> before = car.path;
    EXPECT_FALSE(t.w.civ_path(car, line[4]));
    EXPECT_EQ(t.w.scratch.civ_path_searches, 3);
    EXPECT_EQ(car.path, before);
    EXPECT_EQ(car.path_pos, 2);
    EXPECT_EQ(car.progress, 0.5f);
    EXPECT_EQ(car.path_target, line[15]);
    // The own hex needs no search, even with the budget spent, and leaves nothing to drive.
    EXPECT_TRUE(t.w.civ_path(car, car.hex));
    EXPECT_TRUE(car.path.empty());
    EXPECT_EQ(car.path_pos, 0);
    EXPECT_EQ(car.progress, 0.0f);
    EXPECT_EQ(t.w.scratch.civ_path_searches, 3);
}

// Each refusal comes before any search, so the counter stays 0 and the path stays empty.
TEST(CivilianPath, RefusedAtOnceWithoutSpendingTheBudget) {
    Traffic t;
    // A north-south lake splits the map: columns 30 and 31.
    for (int32_t r = 0; r < 64; ++r) {
        t.water(HexCoord{30, r});
        t.water(HexCoord{31, r});
    }
    // relabel recomputes the land regions after the water change; civ_path consults them to refuse
    // targets on the far side.
    t.relabel();
    Civilian& car = t.vehicle(CivilianType::Car, HexCoord{10, 10});
    struct Case {
        const char* name;
        HexCoord target;
    };
    // Column 64 is one past the last column of the default 64-column map.
    const Case cases[] = {
        {"water", HexCoord{30, 10}},     {"another land region", HexCoord{40, 10}},
        {"off the map", HexCoord{64, 10}}, {"negative column", HexCoord{-1, 10}},
        {"negative row", HexCoord{10, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(t.w.civ_path(car, c.target));
        EXPECT_EQ(t.w.scratch.civ_path_searches, 0);
        EXPECT_TRUE(car.path.empty());
    }
}

TEST(CivilianPath, FailedSearchKeepsTheOldPath) {
    Traffic t;
    // A land hex walled in by water is in its own region: same_region refuses. Fill a whole ring
    // and make the target reachable only through water by marking the region the same by hand.
    const HexCoord island{40, 40};
    for (int d = 0; d < 6; ++d) t.water(hex_neighbour(island, d));
    t.relabel();
    // Copying the region label of (10, 10) onto the island lets the target pass the region check,
    // so the search itself must run and fail.
    t.w.derived.regions[size_t(t.index(island))] = t.w.derived.regions[size_t(t.index(HexCoord{10, 10}))];
    const std::vector<HexCoord> line = Traffic::row_line(10, 14, 10);
    t.road(line);
    Civilian& car = t.vehicle(CivilianType::Car, line[0]);
    // This successful search is number 1, so the failing one below brings the count to 2.
    ASSERT_TRUE(t.w.civ_path(car, line[4]));
    const std::vector<int32_t> before = car.path;
    EXPECT_FALSE(t.w.civ_path(car, island));
    EXPECT_EQ(t.w.scratch.civ_path_searches, 2);  // the search ran and found nothing
    EXPECT_EQ(car.path, before);
    EXPECT_EQ(car.path_target, line[4]);
}

// The settlement pick_destination must choose, reckoned apart: reservoir choice over those within 50.
int32_t expected_destination(const std::vector<int32_t>& distances, int32_t home, uint64_t& rng) {
    // best and best_d track the nearest other settlement for the fallback; best_d starts at 1 <<
    // 30 so any real distance replaces it, and the strict < keeps the first of equal distances.
    int32_t chosen = -1, best = -1, best_d = 1 << 30;
    uint64_t count = 0;
    for (size_t i = 0; i < distances.size(); ++i) {
        // The home is skipped by its index, not its distance, so another settlement on the same
        // hex is still a candidate.
        if (int32_t(i) == home) continue;
        if (distances[i] < best_d) {
            best_d = distances[i];
            best = int32_t(i);
        }
        // Reservoir choice: the k-th candidate within 50 replaces chosen when a draw modulo k is
        // 0, a 1 in k chance, which leaves every candidate equally likely at one draw per
        // candidate; with four candidates the last replaces with probability 1/4.
        if (distances[i] <= 50) {
            ++count;
            if (next_random(rng) % count == 0) chosen = int32_t(i);
        }
    }
    // Draws happen only for candidates, so the fallback to the nearest within 100, or -1, uses no
    // randomness.
    return count > 0 ? chosen : (best_d <= 100 ? best : -1);
}

// Traffic(4, 1) gives a 256-column map, and towns on row 30 lie as far apart as their column
// difference.
TEST(CivilianDestination, OneDrawPerSettlementWithinFifty) {
    Traffic t(4, 1);
    const HexCoord from{100, 30};
    t.town(from, 3000);                 // 0: home
    t.town(HexCoord{120, 30}, 3000);    // 1: 20 hexes
    t.town(HexCoord{150, 30}, 3000);    // 2: 50
    t.town(HexCoord{151, 30}, 3000);    // 3: 51
    t.town(HexCoord{90, 30}, 3000);     // 4: 10
    t.town(HexCoord{100, 30}, 3000);    // 5: 0, the same hex as home
    const std::vector<int32_t> distances = {0, 20, 50, 51, 10, 0};
    bool seen[6] = {};
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        // Multiplying the seed by a fixed constant spreads the 60 seeds across the generator's
        // state.
        t.w.civ_rng = seed * 0x9E3779B97F4A7C15ULL;
        // The expected answer is replayed on a copy, so the real civ_rng is first advanced by
        // pick_destination.
        uint64_t expected_rng = t.w.civ_rng;
        const int32_t expected = expected_destination(distances, 0, expected_rng);
        const int32_t got = t.w.pick_destination(0, from);
        EXPECT_EQ(got, expected);
        // Four draws: settlements 1, 2, 4 and 5; never the home, never the one at 51.
        uint64_t four = seed * 0x9E3779B97F4A7C15ULL;
        for (int i = 0; i < 4; ++i) next_random(four);
        EXPECT_EQ(t.w.civ_rng, four);
        if (got >= 0) seen[got] = true;
    }
    // Over 60 seeds every candidate within 50 must win at least once, while the home and the town
    // at 51 never do.
    EXPECT_TRUE(seen[1] && seen[2] && seen[4] && seen[5]);
    EXPECT_FALSE(seen[0] || seen[3]);
}

TEST(CivilianDestination, FallbackWithoutDraws) {
    struct Case {
        const char* name;
        std::vector<int32_t> cols;  // towns on row 30; the first is home at column 10
        int32_t expected;
    };
    // In the first case the others lie 130, 60, 101 and 51 hexes away: none is within 50, so the
    // nearest within 100, index 4 at 51, is chosen; two towns at 60 give the first of them, index
    // 1.
    const Case cases[] = {
        {"nearest between 51 and 100", {10, 140, 70, 111, 61}, 4},
        {"first of equal distances", {10, 70, 70}, 1},
        {"101 hexes away", {10, 111}, -1},
        {"no other settlement", {10}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Traffic t(4, 1);
        for (int32_t col : c.cols) t.town(HexCoord{col, 30}, 3000);
        const uint64_t before = t.w.civ_rng;
        EXPECT_EQ(t.w.pick_destination(0, HexCoord{10, 30}), c.expected);
        // The fallback makes no draw, so civ_rng must be unchanged.
        EXPECT_EQ(t.w.civ_rng, before);
    }
    Traffic empty;
    const uint64_t before = empty.w.civ_rng;
    // A map without settlements and a home of -1 yield -1, also without a draw.
    EXPECT_EQ(empty.w.pick_destination(-1, HexCoord{10, 10}), -1);
    EXPECT_EQ(empty.w.civ_rng, before);
}

// Two towns joined by a road, a unit beside the first, the first active.
struct SpawnField : Traffic {
    // Settlement indices of the source and target towns, set by the constructor.
    int32_t from = -1;
    int32_t to = -1;
    // Towns at columns 10 and 30 of row 20 are 20 hexes apart on a road; the company unit at (12,
    // 22) stands near the source, the clock reads 23:00 for night or noon otherwise, and only the
    // source is in active_settlements.
    SpawnField(int32_t population, bool night = false) {
        const std::vector<HexCoord> line = row_line(10, 30, 20);
        road(line);
        from = town(line.front(), population, "Source");
        to = town(line.back(), 2000, "Target");
        add(Side::Company, UnitType::RiflePlt, HexCoord{12, 22});
        w.minute = night ? 23 * 60 : 12 * 60;
        w.active_settlements = {from};
    }
    void own_vehicles(int32_t count) {
        // Owned vehicles are cars homed at the source and placed on its hex, so they count against
        // the town's quota.
        for (int32_t i = 0; i < count; ++i) vehicle(CivilianType::Car, w.map.settlements[size_t(from)].hex, from);
    }
    // Counts by home, so vehicles added without a home are left out.
    size_t spawned_from_source() const {
        size_t n = 0;
        for (const Civilian& c : w.civilians) n += c.home == from ? 1 : 0;
        return n;
    }
};

TEST(CivilianSpawning, ChanceByTownSizeOwnVehiclesAndNight) {
    struct Case {
        const char* name;
        int32_t population;
        bool night;
        int32_t own;
        double p;
        bool draws;
    };
    // The cases pin a cap on a town's own vehicles: 1 at 1000 inhabitants, 5 at 10000 by day but 2
    // at night, 12 at 30000. Below the cap a spawn takes one random_unit draw under 0.5; at the
    // cap no draw is made at all.
    const Case cases[] = {
        {"1000 inhabitants without a vehicle", 1000, false, 0, 0.5, true},
        {"1000 inhabitants with one", 1000, false, 1, 0.0, false},
        {"30000 with 11", 30000, false, 11, 0.5, true},
        {"30000 capped at 12", 30000, false, 12, 0.0, false},
        {"10000 at night with 1", 10000, true, 1, 0.5, true},
        {"10000 at night with 2", 10000, true, 2, 0.0, false},
        {"10000 by day with 4", 10000, false, 4, 0.5, true},
        {"10000 by day with 5", 10000, false, 5, 0.0, false},
        {"no inhabitants: a draw that never spawns", 0, false, 0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int spawned = 0, skipped = 0;
        // Each seed rebuilds the field, so vehicle counts and ids start afresh.
        for (uint64_t seed = 1; seed <= 24; ++seed) {
            SpawnField f(c.population, c.night);
            f.own_vehicles(c.own);
            f.w.civ_rng = seed * 0xD1B54A32D192ED03ULL;
            uint64_t r = f.w.civ_rng;
            // The spawn draw is replayed on a copy; with p of 0 no spawn is expected, whether or
            // not a draw happens.
            const bool expect_spawn = c.p > 0.0 && random_unit(r) < c.p;
            f.w.spawn_traffic();
            EXPECT_EQ(f.spawned_from_source(), size_t(c.own + (expect_spawn ? 1 : 0)));
            if (!c.draws) {
                // Cases at their cap must leave civ_rng untouched.
                EXPECT_EQ(f.w.civ_rng, seed * 0xD1B54A32D192ED03ULL);
            }
            expect_spawn ? ++spawned : ++skipped;
            if (expect_spawn) {
                const Civilian& v = f.w.civilians.back();
                EXPECT_EQ(v.dest, f.to);
                EXPECT_EQ(v.state, CivilianState::Driving);
                EXPECT_EQ(v.path.back(), f.index(f.w.map.settlements[size_t(f.to)].hex));
                // Ids run from 0, so the new vehicle's id equals the number of own vehicles
                // created before it.
                EXPECT_EQ(v.id, c.own);
            }
        }
        // With 24 seeds at even odds, both outcomes are expected to occur.
        if (c.p > 0.0) {
            EXPECT_TRUE(spawned > 0 && skipped > 0);
        }
    }
}

TEST(CivilianSpawning, KindByTownSize) {
    // 5000 and 4999 sit on either side of the size at which the kind table changes.
    for (int32_t population : {5000, 4999}) {
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(population);
            SpawnField f(population);
            f.w.civ_rng = seed * 0x9E3779B97F4A7C15ULL;
            uint64_t r = f.w.civ_rng;
            // Seeds that draw no spawn are skipped, since no kind is drawn for them.
            if (!(random_unit(r) < 0.5)) continue;
            next_random(r);  // the one settlement within 50 hexes
            // The third draw picks the kind from cumulative thresholds: in a town of 5000 or more,
            // 0.2 gives a lorry and 0.35 a tractor; in a smaller town 0.2 gives a lorry and 0.5 a
            // tractor, and no bus is possible.
            const double k = random_unit(r);
            CivilianType expected;
            if (population >= 5000) {
                expected = k < 0.15   ? CivilianType::Bus
                           : k < 0.32 ? CivilianType::Lorry
                           : k < 0.38 ? CivilianType::Tractor
                                      : CivilianType::Car;
            } else {
                expected = k < 0.32 ? CivilianType::Lorry : k < 0.55 ? CivilianType::Tractor : CivilianType::Car;
            }
            f.w.spawn_traffic();
            ASSERT_EQ(f.w.civilians.size(), 1u);
            EXPECT_EQ(f.w.civilians[0].kind, expected);
        }
    }
}

TEST(CivilianSpawning, NothingAtTheTotalOf250) {
    SpawnField f(30000);
    for (int i = 0; i < 250; ++i) f.vehicle(CivilianType::Lorry, HexCoord{40, 40});  // homeless count too
    const uint64_t before = f.w.civ_rng;
    // At 250 normal vehicles spawn_traffic makes no draw, so civ_rng is unchanged.
    f.w.spawn_traffic();
    EXPECT_EQ(f.w.civilians.size(), 250u);
    EXPECT_EQ(f.w.civ_rng, before);
    // Emergency vehicles do not count towards the 250.
    SpawnField g(30000);
    for (int i = 0; i < 249; ++i) g.vehicle(CivilianType::Lorry, HexCoord{40, 40});
    for (int i = 0; i < 5; ++i) g.vehicle(CivilianType::Ambulance, HexCoord{40, 40});
    // Seeds are tried, up to 49, until one spawns; the loop stops as soon as the count leaves 254.
    for (uint64_t seed = 1; g.w.civilians.size() == 254u && seed < 50; ++seed) {
        g.w.civ_rng = seed * 0x9E3779B97F4A7C15ULL;
        g.w.spawn_traffic();
    }
    // The five ambulances leave the normal count at 249, so one more vehicle is allowed.
    EXPECT_EQ(g.w.civilians.size(), 255u);
}

TEST(CivilianSpawning, NeverBeyondTheCivilianLimit) {
    SpawnField f(1000);
    // Emergency vehicles do not count towards the 250 normal ones, but towards the limit.
    f.w.civilians.resize(size_t(kMaxCivilians), Civilian{});
    for (Civilian& c : f.w.civilians) c.kind = CivilianType::Ambulance;
    for (uint64_t seed = 1; seed < 20; ++seed) {
        f.w.civ_rng = seed * 0x9E3779B97F4A7C15ULL;
        f.w.spawn_traffic();
    }
    EXPECT_EQ(f.w.civilians.size(), size_t(kMaxCivilians));
}

TEST(CivilianSpawning, FailedPathGivesTheIdBackAndSpentBudgetEndsThePass) {
    SpawnField f(1000);
    // Starting ids at 7 shows that a failed spawn hands its id back.
    f.w.next_civilian_id = 7;
    // The target town stands on an island of its own region.
    const HexCoord target = f.w.map.settlements[size_t(f.to)].hex;
    // Water on all six neighbours gives the target town's hex a region of its own, so the spawned
    // vehicle's path is refused.
    for (int d = 0; d < 6; ++d) f.water(hex_neighbour(target, d));
    f.relabel();
    bool tried = false;
    // Seeds are tried until one draws a spawn; that pass must end with no vehicle and the id
    // counter back at 7.
    for (uint64_t seed = 1; seed < 20 && !tried; ++seed) {
        f.w.civ_rng = seed * 0x9E3779B97F4A7C15ULL;
        uint64_t r = f.w.civ_rng;
        tried = random_unit(r) < 0.5;
        f.w.spawn_traffic();
    }
    ASSERT_TRUE(tried);
    EXPECT_TRUE(f.w.civilians.empty());
    EXPECT_EQ(f.w.next_civilian_id, 7);

    // With the budget spent, the first failure ends the pass: the second town never draws.
    SpawnField g(1000);
    const int32_t second = g.town(HexCoord{12, 20}, 1000, "Second");
    g.w.active_settlements = {g.from, second};
    // Presetting the counter to 3 spends the tick's search budget before the pass starts.
    g.w.scratch.civ_path_searches = 3;
    for (uint64_t seed = 1; seed < 20; ++seed) {
        g.w.civ_rng = seed * 0x9E3779B97F4A7C15ULL;
        uint64_t r = g.w.civ_rng;
        if (!(random_unit(r) < 0.5)) continue;
        next_random(r);  // destination: Target and Second both lie within 50
        next_random(r);
        random_unit(r);  // kind
        // The expected rng is r: the source's spawn draw, two destination draws and the kind draw,
        // after which the refused path ends the pass, so the second town makes no draw of its own.
        g.w.spawn_traffic();
        EXPECT_TRUE(g.w.civilians.empty());
        EXPECT_EQ(g.w.civ_rng, r);
        // One drawing seed is enough; the FAIL below catches a run where none of the 19 seeds
        // spawns.
        return;
    }
    FAIL() << "no seed drew a spawn";
}

TEST(CivilianBorder, GeneratedMapsSplitAtTheMiddleColumn) {
    Traffic t(4, 1);  // 256 columns
    const int32_t west = t.town(HexCoord{127, 10}, 100);
    const int32_t east = t.town(HexCoord{128, 10}, 100);
    // Column 127 is west of the middle of 256 columns, and 128 is east.
    EXPECT_FALSE(t.w.settlement_side(west));
    EXPECT_TRUE(t.w.settlement_side(east));
    // An index of -1 or one past the two settlements reads as west.
    EXPECT_FALSE(t.w.settlement_side(-1));
    EXPECT_FALSE(t.w.settlement_side(2));
    // settlement_east holds one entry per settlement, computed when the town is added.
    ASSERT_EQ(t.w.derived.settlement_east.size(), 2u);
    EXPECT_EQ(t.w.derived.settlement_east[0], 0);
    EXPECT_EQ(t.w.derived.settlement_east[1], 1);
    // Worked out once: the stored answer holds even if the town were moved.
    t.w.map.settlements[0].hex.col = 200;
    EXPECT_FALSE(t.w.settlement_side(west));
    // A vehicle takes its home's side at creation.
    EXPECT_TRUE(t.vehicle(CivilianType::PoliceCar, HexCoord{128, 10}, east).east);
    EXPECT_FALSE(t.vehicle(CivilianType::PoliceCar, HexCoord{128, 10}, -1).east);
}

// Grid easting and northing of a longitude and latitude, by Newton steps on the grid's inverse.
void grid_of(double lon, double lat, double& e, double& n) {
    // Fixed starting guess for the iteration.
    e = 4321000.0;
    n = 3210000.0;
    // Fifty steps are run with no convergence test.
    for (int i = 0; i < 50; ++i) {
        double lo, la, lo_e, la_e, lo_n, la_n;
        laea_to_lonlat(e, n, lo, la);
        // The partial derivatives come from moving one unit in easting and in northing; a, b, c
        // and d form the 2 by 2 Jacobian of longitude and latitude against e and n.
        laea_to_lonlat(e + 1.0, n, lo_e, la_e);
        laea_to_lonlat(e, n + 1.0, lo_n, la_n);
        const double a = lo_e - lo, b = lo_n - lo, c = la_e - la, d = la_n - la;
        const double det = a * d - b * c;
        const double dl = lon - lo, dp = lat - la;
        // The correction solves that Jacobian against the remaining longitude and latitude error
        // by Cramer's rule, dividing by det.
        e += (d * dl - b * dp) / det;
        n += (a * dp - c * dl) / det;
    }
}

TEST(CivilianBorder, GridMapsFollowTheBorderLine) {
    struct Case {
        double lon, lat;
        bool east;
    };
    // Each pair straddles, by 0.01 degrees either way, the border longitude given for its
    // latitude.
    const Case cases[] = {
        {14.49, 53.0, false}, {14.51, 53.0, true},    // border at 14.5
        {14.19, 54.5, false}, {14.21, 54.5, true},    // north of the line: 14.2
        {14.99, 50.5, false}, {15.01, 50.5, true},    // south of it: 15.0
        {14.64, 52.3, false}, {14.66, 52.3, true},    // between 52.6 and 52.0: 14.65
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lon << " " << c.lat);
        Traffic t;
        // With this epsg, settlement_side follows the border line by longitude and latitude
        // instead of the middle column.
        t.w.map.epsg = 3035;
        const int32_t s = t.town(HexCoord{20, 20}, 100);
        double e, n;
        grid_of(c.lon, c.lat, e, n);
        const Point2 centre = hex_center(HexCoord{20, 20});
        // The origin is chosen so the centre of hex (20, 20) lands on the wanted easting and
        // northing; the centre's y is added to northing because northing runs opposite to hex y.
        t.w.map.grid_e0 = e - centre.x;
        t.w.map.grid_n0 = n + centre.y;
        double lon, lat;
        // Projecting the centre back must reproduce the wanted position to 1e-7 degrees before the
        // side is judged.
        laea_to_lonlat(t.w.map.grid_e0 + centre.x, t.w.map.grid_n0 - centre.y, lon, lat);
        ASSERT_NEAR(lon, c.lon, 1e-7);
        ASSERT_NEAR(lat, c.lat, 1e-7);
        EXPECT_EQ(t.w.settlement_side(s), c.east);
    }
}

TEST(CivilianCounts, OnlyMovingVehiclesWithAPathCountOnTheirCell) {
    Traffic t;
    t.road(Traffic::row_line(10, 14, 10));
    const HexCoord at{10, 10};
    struct Case {
        CivilianType kind;
        CivilianState state;
        bool path;
        bool alive;
        bool counts;
    };
    // Only alive Driving, ToScene and GoingHome vehicles with a path count; an empty path, a dead
    // vehicle or a standing state does not.
    const Case cases[] = {
        {CivilianType::Car, CivilianState::Driving, true, true, true},
        {CivilianType::Ambulance, CivilianState::ToScene, true, true, true},
        {CivilianType::PoliceCar, CivilianState::GoingHome, true, true, true},
        {CivilianType::Car, CivilianState::Driving, false, true, false},
        {CivilianType::Car, CivilianState::Driving, true, false, false},
        {CivilianType::Car, CivilianState::PulledOver, true, true, false},
        {CivilianType::FireEngine, CivilianState::Parked, true, true, false},
        {CivilianType::Ambulance, CivilianState::AtScene, true, true, false},
    };
    int32_t expected = 0;
    for (const Case& c : cases) {
        Civilian& v = t.vehicle(c.kind, at);
        // drive sets the state along with the path; the next line sets it again for the vehicle
        // left without a path.
        if (c.path) t.drive(v, {HexCoord{11, 10}}, c.state);
        v.state = c.state;
        v.alive = c.alive;
        expected += c.counts ? 1 : 0;
    }
    // The counts are rebuilt from the civilian list.
    t.w.rebuild_civilian_counts();
    EXPECT_EQ(t.w.civilians_at(t.index(at)), expected);
    // Three of the eight count, all on the start hex, and the map holds an entry only for that one
    // occupied cell.
    EXPECT_EQ(t.w.derived.civilians_on_cell.size(), 1u);
    EXPECT_EQ(t.w.civilians_at(t.index(HexCoord{11, 10})), 0);
    // A cell without an entry, or a negative index, reads as 0.
    EXPECT_EQ(t.w.civilians_at(-5), 0);
}

TEST(CivilianLookup, FindsTheFirstAliveWithTheIdNotTheIndex) {
    Traffic t;
    t.vehicle(CivilianType::Car, HexCoord{1, 1});
    t.vehicle(CivilianType::Bus, HexCoord{2, 2});
    // Both vehicles get id 9, so the lookup must go by alive and list order; id 0 then belongs to
    // no vehicle.
    t.w.civilians[0].id = 9;
    t.w.civilians[1].id = 9;
    EXPECT_EQ(t.w.find_civilian(9), &t.w.civilians[0]);
    t.w.civilians[0].alive = false;
    EXPECT_EQ(t.w.find_civilian(9), &t.w.civilians[1]);
    EXPECT_EQ(t.w.find_civilian(0), nullptr);
    EXPECT_EQ(t.w.find_civilian(-1), nullptr);
}

TEST(CivilianCreation, CreationValues) {
    Traffic t;
    // Column 50 lies east of the middle of the default 64-column map, so the home's side is east.
    const int32_t home = t.town(HexCoord{50, 5}, 4000);
    t.w.next_civilian_id = 41;
    // add_civilian returns the new vehicle's index in civilians and takes its id from
    // next_civilian_id before incrementing it.
    const int32_t i = t.w.add_civilian(CivilianType::Tractor, home, HexCoord{7, 8});
    ASSERT_EQ(i, 0);
    const Civilian& c = t.w.civilians[0];
    EXPECT_EQ(c.id, 41);
    EXPECT_EQ(t.w.next_civilian_id, 42);
    EXPECT_EQ(c.kind, CivilianType::Tractor);
    EXPECT_EQ(c.state, CivilianState::Driving);
    EXPECT_TRUE(c.east);  // column 50 of 64
    EXPECT_TRUE(c.alive);
    EXPECT_FALSE(c.seen);
    EXPECT_FALSE(c.fleeing);
    EXPECT_EQ(c.hex, (HexCoord{7, 8}));
    EXPECT_EQ(c.prev_hex, (HexCoord{7, 8}));
    // hex, prev_hex and path_target all start on the given hex, so a new vehicle has moved nowhere
    // and planned nothing.
    EXPECT_EQ(c.path_target, (HexCoord{7, 8}));
    EXPECT_EQ(c.home, home);
    EXPECT_EQ(c.dest, -1);
    EXPECT_TRUE(c.path.empty());
    EXPECT_EQ(c.path_pos, 0);
    EXPECT_EQ(c.progress, 0.0f);
    EXPECT_EQ(c.step_cost, 0.0f);
    EXPECT_EQ(c.wait_until, 0);
}

TEST(CivilianRemoval, SandboxOnlyKeepsTheOrderAndRecounts) {
    Traffic t;
    t.road(Traffic::row_line(10, 12, 10));
    for (int i = 0; i < 3; ++i) t.drive(t.vehicle(CivilianType::Car, HexCoord{10, 10}), {HexCoord{11, 10}});
    t.w.rebuild_civilian_counts();
    t.w.stats.civilian_count = 3;
    // Outside sandbox mode removal is refused and nothing changes.
    EXPECT_FALSE(t.w.remove_civilian(1));
    EXPECT_EQ(t.w.civilians.size(), 3u);
    EXPECT_EQ(t.w.civilians_at(t.index(HexCoord{10, 10})), 3);
    t.w.sandbox = true;
    // Index 3 is past the three vehicles.
    EXPECT_FALSE(t.w.remove_civilian(3));
    t.w.civilians[2].alive = false;
    EXPECT_FALSE(t.w.remove_civilian(2));  // marked for removal already
    t.w.civilians[2].alive = true;
    // Removing index 1 keeps the order, so ids 0 and 2 follow each other, and both
    // stats.civilian_count and the cell count drop to 2.
    EXPECT_TRUE(t.w.remove_civilian(1));
    ASSERT_EQ(t.w.civilians.size(), 2u);
    EXPECT_EQ(t.w.civilians[0].id, 0);
    EXPECT_EQ(t.w.civilians[1].id, 2);
    EXPECT_EQ(t.w.stats.civilian_count, 2u);
    EXPECT_EQ(t.w.civilians_at(t.index(HexCoord{10, 10})), 2);
}

TEST(CivilianActiveTowns, TownsWithinSixtyHexesOfAnyAliveUnit) {
    Traffic t(4, 1);
    t.town(HexCoord{10, 10}, 500);    // 0: 50 from the company unit
    t.town(HexCoord{121, 10}, 500);   // 1: 61 from it, 60 from the hostile one
    t.town(HexCoord{250, 10}, 500);   // 2: 69 from the nearer
    t.add(Side::Company, UnitType::RiflePlt, HexCoord{60, 10});
    const int32_t hostile = t.add(Side::Hostile, UnitType::RiflePlt, HexCoord{181, 10});
    // A town is active when it lies within 60 hexes of any alive unit of either side: town 1, 61
    // from the company unit, is kept by the hostile one at 60, and town 2's nearest unit is 69
    // away.
    t.w.update_active_settlements();
    EXPECT_EQ(t.w.active_settlements, (std::vector<int32_t>{0, 1}));
    // With the hostile unit dead, town 1 is out of range.
    t.unit(hostile).alive = false;
    t.w.update_active_settlements();
    EXPECT_EQ(t.w.active_settlements, (std::vector<int32_t>{0}));
    // Switching civilians off empties the list whatever the units.
    t.w.civilians_on = false;
    t.w.update_active_settlements();
    EXPECT_TRUE(t.w.active_settlements.empty());
}

TEST(CivilianPhase, SwitchedOffEmptiesTrafficZeroesTheCountAndDropsOldSpots) {
    Traffic t;
    t.road(Traffic::row_line(10, 12, 10));
    t.drive(t.vehicle(CivilianType::Car, HexCoord{10, 10}), {HexCoord{11, 10}});
    t.w.rebuild_civilian_counts();
    t.w.stats.civilian_count = 1;
    // One danger spot carries the minute before now and the other the current minute; only the
    // older one is dropped.
    t.w.danger_spots = {{HexCoord{5, 5}, t.w.minute - 1}, {HexCoord{6, 6}, t.w.minute}};
    t.w.scratch.civ_path_searches = 3;
    t.w.civilians_on = false;
    const uint64_t civ_rng = t.w.civ_rng;
    // With civilians off the tick clears every vehicle, the cell counts, the count stat and the
    // search counter, yet makes no draw from civ_rng.
    t.w.tick_civilians();
    EXPECT_EQ(check_world(t.w), "");
    EXPECT_TRUE(t.w.civilians.empty());
    EXPECT_TRUE(t.w.derived.civilians_on_cell.empty());
    EXPECT_EQ(t.w.stats.civilian_count, 0u);
    EXPECT_EQ(t.w.scratch.civ_path_searches, 0);
    ASSERT_EQ(t.w.danger_spots.size(), 1u);
    EXPECT_EQ(t.w.danger_spots[0].hex, (HexCoord{6, 6}));
    EXPECT_EQ(t.w.civ_rng, civ_rng);
}

TEST(CivilianPhase, SpotsCountUpToFifteenMinutesAfterTheLastFighting) {
    Traffic t;
    t.w.minute = 101;
    // At minute 101 the spot stamped 100 is dropped and those stamped 101 and 102 remain, so a
    // spot stays while its stamp is not before the current minute.
    t.w.danger_spots = {{HexCoord{5, 5}, 100}, {HexCoord{6, 6}, 101}, {HexCoord{7, 7}, 102}};
    t.w.tick_civilians();
    EXPECT_EQ(check_world(t.w), "");
    ASSERT_EQ(t.w.danger_spots.size(), 2u);
    EXPECT_EQ(t.w.danger_spots[0].hex, (HexCoord{6, 6}));
    EXPECT_EQ(t.w.danger_spots[1].hex, (HexCoord{7, 7}));
}

TEST(CivilianPhase, HourlyWorkFindsActiveTownsAndSendsDistantTrafficAway) {
    Traffic t(4, 1);
    t.town(HexCoord{30, 10}, 500);
    t.add(Side::Company, UnitType::RiflePlt, HexCoord{20, 10});
    // Standing vehicles, so that only the hourly rule can end them.
    Civilian& near = t.vehicle(CivilianType::Car, HexCoord{100, 10});     // 80 from the unit
    near.state = CivilianState::PulledOver;
    // A wait_until far in the future keeps the pulled-over vehicles standing through both ticks.
    near.wait_until = 1 << 30;
    Civilian& far = t.vehicle(CivilianType::Lorry, HexCoord{101, 10});    // 81
    far.state = CivilianState::PulledOver;
    far.wait_until = 1 << 30;
    // An emergency vehicle 130 hexes from the unit is left alone by the distance rule.
    t.vehicle(CivilianType::Ambulance, HexCoord{150, 10}).state = CivilianState::ToScene;  // not normal
    t.w.minute = 419;  // not an hour: nothing but the minute's work
    t.w.active_settlements = {0};
    t.w.tick_civilians();
    EXPECT_EQ(check_world(t.w), "");
    EXPECT_EQ(t.w.civilians.size(), 3u);
    // Minute 420 is on the hour, so the tick refills the cleared active list and takes out normal
    // vehicles more than 80 hexes from every unit: the lorry at 81 goes, the car at exactly 80
    // stays.
    t.w.minute = 420;
    t.w.active_settlements.clear();
    t.w.tick_civilians();
    EXPECT_EQ(check_world(t.w), "");
    EXPECT_EQ(t.w.active_settlements, (std::vector<int32_t>{0}));
    ASSERT_EQ(t.w.civilians.size(), 2u);
    // Removal keeps the order, and stats.civilian_count follows the list.
    EXPECT_EQ(t.w.civilians[0].id, 0);
    EXPECT_EQ(t.w.civilians[1].id, 2);
    EXPECT_EQ(t.w.stats.civilian_count, 2u);
}

// A generated game with traffic: the phase keeps its tables consistent and never draws from rng.
TEST(CivilianPhase, TrafficRunsOnAGeneratedGameWithoutTouchingRng) {
    World w;
    w.generate(7, 2, 2);
    w.setup_scenario(2, 0);
    const uint64_t rng = w.rng;
    const uint64_t civ_rng = w.civ_rng;
    // most records the largest traffic seen, and moved counts position changes between consecutive
    // minutes.
    size_t most = 0;
    int64_t moved = 0;
    std::vector<HexCoord> last;
    for (int m = 0; m < 240; ++m) {
        // Each pass advances the clock one minute and then runs the civilian phase, 240 minutes in
        // all.
        ++w.minute;
        w.tick_civilians();
        ASSERT_EQ(check_world(w), "");
        most = std::max(most, w.civilians.size());
        for (const Civilian& c : w.civilians) {
            // After the tick every listed vehicle must be alive, so dead ones are gone within the
            // same phase.
            ASSERT_TRUE(c.alive);
            ASSERT_TRUE(w.map.in_bounds(c.hex));
            ASSERT_TRUE(w.map.cell(c.hex).is_land());
            ASSERT_LE(c.id, w.next_civilian_id - 1);
        }
        int64_t counted = 0;
        for (const auto& [cell, n] : w.derived.civilians_on_cell) counted += n;
        int64_t moving = 0;
        for (const Civilian& c : w.civilians) moving += moves_along_path(c.state) && !c.path_done() ? 1 : 0;
        // The cell counts must sum to the vehicles moving along an unfinished path, the same rule
        // as in the counting test.
        ASSERT_EQ(counted, moving);
        ASSERT_EQ(w.stats.civilian_count, w.civilians.size());
        // Positions are matched by list index with the previous minute; the sum only needs to rise
        // above 0.
        for (size_t i = 0; i < last.size() && i < w.civilians.size(); ++i) moved += last[i] != w.civilians[i].hex;
        last.clear();
        for (const Civilian& c : w.civilians) last.push_back(c.hex);
    }
    EXPECT_GT(most, 10u);
    EXPECT_GT(moved, 0);
    // The world's main rng must be untouched, while civ_rng must have advanced.
    EXPECT_EQ(w.rng, rng);
    EXPECT_NE(w.civ_rng, civ_rng);
}

}  // namespace
}  // namespace quarn::test
