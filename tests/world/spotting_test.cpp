/*
 * Tests a World's visibility rules: how far a unit sees by type, clock and pinning; how
 * update_spotting rolls for hidden targets, records sightings and posts contact events; how
 * find_observer picks a direct or relayed observer for a battery; and how unit_sees and
 * visible_hexes answer for single targets and whole areas. Most tests build a Field, place units,
 * set the clock and terrain, call one World method, then check unit records, events or the number
 * of draws taken from w.rng via draws_between. Counting draws shows whether a concealment roll
 * happened without depending on its outcome.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "map/random.h"
#include "support/random_draws.h"
#include "world/field_fixture.h"

namespace quarn {
namespace {

using test::draws_between;
using test::Field;

// A seed whose first unit draw lies strictly between lo and hi.
uint64_t seed_with_first_draw(double lo, double hi) {
    // Tries seeds from 1 upward and draws from a copy, so the seed returned still yields that
    // first draw when it is given to the world's generator. The loop has no exit but a match;
    // callers ask for windows 0.0005 wide.
    for (uint64_t seed = 1;; ++seed) {
        uint64_t s = seed;
        const double u = random_unit(s);
        if (u > lo && u < hi) return seed;
    }
}

// Each case gives a type byte, a clock minute, pinning, the expected range and its whole-hex
// truncation. The cases pin down the day from 05:00 up to 20:59, so minute 300 is day and 1260 is
// night. Minute 1440 + 300 checks that the clock wraps by day. Pinning halves the range, 2.1 to
// 1.05 and 8 to 4. Types above 6 fall back to 8 by day and 2.8 at night.
TEST(SpotRange, by_type_time_of_day_and_pinning) {
    struct Case {
        const char* name;
        uint8_t type;
        int64_t minute;
        bool pinned;
        float expected;
        int32_t whole;
    };
    const Case cases[] = {
        {"Recon Sect at 04:59 sees 4.9 hexes", 4, 4 * 60 + 59, false, 4.9f, 4},
        {"Recon Sect at 05:00 sees 14", 4, 5 * 60, false, 14.0f, 14},
        {"pinned Rifle Plt at night", 3, 0, true, 1.05f, 1},
        {"Rifle Plt at night", 3, 0, false, 2.1f, 2},
        {"Rifle Plt at 20:59 is still in daylight", 3, 20 * 60 + 59, false, 6.0f, 6},
        {"Rifle Plt at 21:00 is in the night", 3, 21 * 60, false, 2.1f, 2},
        {"pinned Tank Plt by day sees half", 1, 12 * 60, true, 4.0f, 4},
        {"Tank Plt at night", 1, 23 * 60, false, 2.8f, 2},
        {"pinned Tank Plt at night", 1, 23 * 60, true, 1.4f, 1},
        {"a type above 6 by day", 9, 12 * 60, false, 8.0f, 8},
        {"a pinned type above 6 by day", 9, 12 * 60, true, 4.0f, 4},
        {"a type above 6 at night", 9, 2 * 60, false, 2.8f, 2},
        {"a pinned type above 6 at night", 9, 2 * 60, true, 1.4f, 1},
        {"the next day's 05:00", 4, 1440 + 5 * 60, false, 14.0f, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh World per case, so no clock or state carries between cases.
        World w;
        w.minute = c.minute;
        Unit u;
        u.type = UnitType(c.type);
        u.pinned = c.pinned;
        EXPECT_FLOAT_EQ(w.spot_range(u), c.expected);
        // The cast truncates, so 4.9 becomes 4 and 2.8 becomes 2; the night hex count in
        // VisibleHexes rests on this.
        EXPECT_EQ(int32_t(w.spot_range(u)), c.whole);
    }
}

// A company observer at (20, 32) and a hostile Rifle Plt east of it on flat open ground, both
// looking, clock at 06:01 (not a fifth minute).
struct Scene {
    Field f;
    // Both ids stay -1 until the constructor adds the units.
    int32_t observer = -1;
    int32_t target = -1;

    Scene(UnitType observer_type, Zone zone, int32_t distance, uint8_t terrain) {
        // Minute 361 is 06:01: daylight, and not a multiple of five.
        f.w.minute = 361;
        observer = f.add(Side::Company, observer_type, {20, 32}, "1st Obs");
        const HexCoord at{20 + distance, 32};
        // Only the target's hex gets the chosen terrain; every other hex keeps the fixture's flat
        // open ground.
        f.cell(at).terrain = terrain;
        target = f.add(Side::Hostile, UnitType::RiflePlt, at, "Band Rifles");
        f.unit(observer).zone = zone;
        // The target is Hot too, so it looks back at the observer; the cover test counts that
        // second sight test.
        f.unit(target).zone = Zone::Hot;
    }
    // Spotted means the company side's record, index 0, shows the target seen in the current
    // minute.
    bool spotted() const { return f.w.units[size_t(target)].last_seen[0] == f.w.minute; }
};

// Terrain bytes that Scene writes into the target's cell.
constexpr uint8_t kOpen = uint8_t(TerrainClass::OpenGround);
constexpr uint8_t kForest = uint8_t(TerrainClass::Forest);
constexpr uint8_t kTown = uint8_t(TerrainClass::BuiltUp);

// Each case expects either no draw or exactly one draw. There is no roll when the target stands in
// the open, fired within the last 3 minutes, or is close to the observer: 2 hexes for a Tank Plt,
// 4 for a Recon Sect. Nor is there one when it was seen within 10 minutes, moves in Hasty mode,
// lies beyond the truncated range (9 hexes against a Tank Plt's 8) or the observer does not look
// this minute.
TEST(Spotting, concealment_rolls_come_before_the_sight_line) {
    struct Case {
        const char* name;
        UnitType observer;
        Zone zone;
        bool fifth;
        int32_t distance;
        uint8_t terrain;
        int64_t fired_ago;  // minutes since the target last fired
        int64_t seen_ago;   // minutes since the company last saw it
        MoveMode moving;    // Hasty means halted unless `move`
        bool move;
        int expected_draws;
    };
    const Case cases[] = {
        {"target in the open: no roll", UnitType::TankPlt, Zone::Hot, false, 6, kOpen, 1000, 100000, MoveMode::Hasty,
         false, 0},
        {"halted in a forest: one roll", UnitType::TankPlt, Zone::Hot, false, 6, kForest, 1000, 100000,
         MoveMode::Hasty, false, 1},
        {"halted in a town: one roll", UnitType::TankPlt, Zone::Hot, false, 6, kTown, 1000, 100000, MoveMode::Hasty,
         false, 1},
        {"fired 2 minutes ago: seen as in the open", UnitType::TankPlt, Zone::Hot, false, 6, kForest, 2, 100000,
         MoveMode::Hasty, false, 0},
        {"fired 3 minutes ago: still seen", UnitType::TankPlt, Zone::Hot, false, 6, kForest, 3, 100000,
         MoveMode::Hasty, false, 0},
        {"fired 4 minutes ago: hidden again", UnitType::TankPlt, Zone::Hot, false, 6, kForest, 4, 100000,
         MoveMode::Hasty, false, 1},
        {"within 2 hexes: straight to the sight line", UnitType::TankPlt, Zone::Hot, false, 2, kForest, 1000, 100000,
         MoveMode::Hasty, false, 0},
        {"3 hexes from a Tank Plt: rolled", UnitType::TankPlt, Zone::Hot, false, 3, kForest, 1000, 100000,
         MoveMode::Hasty, false, 1},
        {"4 hexes from a Recon Sect: straight to the sight line", UnitType::ReconSect, Zone::Hot, false, 4, kForest,
         1000, 100000, MoveMode::Hasty, false, 0},
        {"5 hexes from a Recon Sect: rolled", UnitType::ReconSect, Zone::Hot, false, 5, kForest, 1000, 100000,
         MoveMode::Hasty, false, 1},
        {"seen 10 minutes ago: no roll", UnitType::TankPlt, Zone::Hot, false, 6, kForest, 1000, 10, MoveMode::Hasty,
         false, 0},
        {"seen 11 minutes ago: rolled", UnitType::TankPlt, Zone::Hot, false, 6, kForest, 1000, 11, MoveMode::Hasty,
         false, 1},
        {"moving in Deliberate mode hides", UnitType::TankPlt, Zone::Hot, false, 6, kForest, 1000, 100000,
         MoveMode::Deliberate, true, 1},
        {"moving in Hasty mode does not", UnitType::TankPlt, Zone::Hot, false, 6, kForest, 1000, 100000,
         MoveMode::Hasty, true, 0},
        {"beyond the truncated range: not a candidate", UnitType::TankPlt, Zone::Hot, false, 9, kForest, 1000, 100000,
         MoveMode::Hasty, false, 0},
        {"Warm observer off the fifth minute idles", UnitType::TankPlt, Zone::Warm, false, 6, kForest, 1000, 100000,
         MoveMode::Hasty, false, 0},
        {"Warm observer on the fifth minute rolls", UnitType::TankPlt, Zone::Warm, true, 6, kForest, 1000, 100000,
         MoveMode::Hasty, false, 1},
        {"Cold observer never looks", UnitType::TankPlt, Zone::Cold, true, 6, kOpen, 1000, 100000, MoveMode::Hasty,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene sc(c.observer, c.zone, c.distance, c.terrain);
        Field& f = sc.f;
        // The fifth-minute flag moves the clock to 365, a multiple of five, and is also what
        // update_spotting is given.
        if (c.fifth) f.w.minute = 365;
        Unit& t = f.unit(sc.target);
        // Ages count back from the current minute, so fired_ago 3 at minute 361 gives last_fired
        // 358.
        t.last_fired = f.w.minute - c.fired_ago;
        t.last_seen[0] = f.w.minute - c.seen_ago;
        // A two-hex path east makes the target a mover; move_mode is set only in these cases.
        if (c.move) {
            f.set_path(sc.target, {{t.hex.col + 1, 32}, {t.hex.col + 2, 32}});
            t.move_mode = c.moving;
        }
        // The generator state before the update, so draws_between can count the draws it took.
        const uint64_t before = f.w.rng;
        f.w.update_spotting(c.fifth);
        EXPECT_EQ(draws_between(before, f.w.rng), c.expected_draws);
        // Without a roll the outcome is fixed. The target is spotted only if the observer looks,
        // being Hot or Warm on a fifth minute, and the target lies within the whole range: 8 for a
        // Tank Plt by day, 14 for a Recon Sect. Cases with a roll skip this check because it hangs
        // on the draw.
        if (c.expected_draws == 0) {
            const bool looks = c.zone == Zone::Hot || (c.zone == Zone::Warm && c.fifth);
            const int32_t reach = c.observer == UnitType::ReconSect ? 14 : 8;
            EXPECT_EQ(sc.spotted(), looks && c.distance <= reach);
        }
    }
}

// For each chance, one seed whose first draw lies just under it and one just over. Spotted only on
// the low side shows the target is found when the draw is below the chance. The chances are 1
// percent for a Hot Tank Plt at 6 hexes, 5 percent for a Warm one on a fifth minute, and 2 percent
// for a Recon Sect at 10.
TEST(Spotting, hidden_units_are_found_at_the_chance_of_their_distance) {
    struct Case {
        const char* name;
        UnitType observer;
        Zone zone;
        int64_t minute;
        int32_t distance;
        double chance;
    };
    const Case cases[] = {
        {"Hot Tank Plt 6 hexes away: 1 percent a minute", UnitType::TankPlt, Zone::Hot, 361, 6, 0.01},
        {"Warm Tank Plt 6 hexes away: 5 percent every fifth minute", UnitType::TankPlt, Zone::Warm, 365, 6, 0.05},
        {"Hot Recon Sect 10 hexes away: 2 percent a minute", UnitType::ReconSect, Zone::Hot, 361, 10, 0.02},
    };
    for (const Case& c : cases) {
        for (const bool below : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (below ? ", draw just below" : ", draw just above"));
            Scene sc(c.observer, c.zone, c.distance, kForest);
            Field& f = sc.f;
            f.w.minute = c.minute;
            f.w.rng = below ? seed_with_first_draw(c.chance - 0.0005, c.chance - 1e-9)
                            : seed_with_first_draw(c.chance + 1e-9, c.chance + 0.0005);
            const uint64_t before = f.w.rng;
            // The fifth flag follows the minute: 365 gives true, 361 false.
            f.w.update_spotting(c.minute % 5 == 0);
            EXPECT_EQ(draws_between(before, f.w.rng), 1);
            EXPECT_EQ(sc.spotted(), below);
        }
    }
}

TEST(Spotting, a_sighting_lasts_the_reveal_time_and_is_announced_once_in_two_hours) {
    // The target stands 5 hexes east in the open, so no roll is made and the Hot observer always
    // spots it.
    Scene sc(UnitType::TankPlt, Zone::Hot, 5, kOpen);
    Field& f = sc.f;
    const int32_t target = sc.target;
    f.w.update_spotting(false);
    const Unit& t = f.unit(target);
    // A Hot sighting at 361 is visible to 362, one minute; last_known holds the target's hex, 20 +
    // 5 = 25.
    EXPECT_EQ(t.visible_until[0], 362);
    EXPECT_EQ(t.last_seen[0], 361);
    EXPECT_EQ(t.last_known[0], (HexCoord{25, 32}));
    std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, EventKind::Contact);
    EXPECT_EQ(events[0].unit, target);
    EXPECT_TRUE(events[0].pause);
    EXPECT_EQ(events[0].text, "Contact: hostile Rifle Plt in open country, spotted by 1st Obs.");

    // Seen again a minute later: renewed silently.
    f.w.minute = 362;
    f.w.update_spotting(false);
    EXPECT_EQ(f.unit(target).visible_until[0], 363);
    EXPECT_TRUE(f.events().empty());

    // Still visible for the reveal time: skipped, the records stay.
    f.unit(target).visible_until[0] = 364;
    f.w.minute = 363;
    f.w.update_spotting(false);
    EXPECT_EQ(f.unit(target).last_seen[0], 362);

    // Out of sight for more than two hours: announced again.
    f.unit(target).visible_until[0] = -1;
    // Last seen at 242, 121 minutes before 363, which is over two hours, so Contact is posted
    // again.
    f.unit(target).last_seen[0] = 363 - 121;
    f.w.update_spotting(false);
    EXPECT_EQ(f.events().size(), 1u);
}

TEST(Spotting, warm_sightings_last_until_the_next_look_and_hostile_observers_post_nothing) {
    Scene sc(UnitType::TankPlt, Zone::Warm, 5, kOpen);
    Field& f = sc.f;
    const int32_t target = sc.target;
    const int32_t observer = sc.observer;
    // The Warm observer looks on minute 365; its sighting lasts to 370, the next fifth minute.
    f.w.minute = 365;
    f.w.update_spotting(true);
    EXPECT_EQ(f.unit(target).visible_until[0], 370);
    EXPECT_EQ(f.events().size(), 1u);

    // The Hot hostile unit saw the company observer too, for a minute, and that was not announced.
    EXPECT_EQ(f.unit(observer).visible_until[1], 366);
    EXPECT_EQ(f.unit(observer).last_seen[1], 365);
}

TEST(Spotting, tall_cover_between_hides_and_every_sight_test_counts) {
    Scene sc(UnitType::TankPlt, Zone::Hot, 5, kOpen);
    Field& f = sc.f;
    // Cover of 20 at (22, 32) stands between the observer at 20 and the target at 25.
    f.cell({22, 32}).cover = 20;
    f.w.scratch.los_tests = 0;
    f.w.update_spotting(false);
    EXPECT_FALSE(sc.spotted());
    // The observer's test of the target and the target's test of the observer.
    EXPECT_EQ(f.w.scratch.los_tests, 2);
}

// A battery of the company at (10, 32) on a 128 x 64 map, a hostile target east of it.
struct Observers : ::testing::Test {
    // The constructor arguments give the 128 x 64 map named above.
    Field f{2, 1};
    int32_t battery = -1;
    int32_t target = -1;

    Observers() {
        battery = f.add(Side::Company, UnitType::ArtyBty, {10, 32}, "Battery", "6x 2S1");
        f.unit(battery).zone = Zone::Hot;
    }
    // Adds a Hot company unit, so it is looking, and returns its id.
    int32_t add(UnitType type, HexCoord hex) {
        const int32_t id = f.add(Side::Company, type, hex);
        f.unit(id).zone = Zone::Hot;
        return id;
    }
    void target_at(HexCoord hex) { target = f.add(Side::Hostile, UnitType::RiflePlt, hex); }
};

// The battery itself sees the target 4 hexes off, so the result is 0, direct, and who is the
// battery.
TEST_F(Observers, a_battery_that_sees_the_target_observes_for_itself) {
    target_at({14, 32});
    add(UnitType::ReconSect, {16, 32});
    int32_t who = -1;
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target), &who), 0);
    EXPECT_EQ(who, battery);
}

TEST_F(Observers, an_observer_type_in_radio_range_observes_directly) {
    target_at({50, 32});
    const int32_t tank = add(UnitType::TankPlt, {47, 32});
    const int32_t recon = add(UnitType::ReconSect, {48, 32});
    int32_t who = -1;
    // The tank comes first but needs a relay; the search goes on and finds the recon section.
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target), &who), 0);
    EXPECT_EQ(who, recon);
    (void)tank;
}

TEST_F(Observers, a_tank_within_40_hexes_is_relayed_by_the_battery_itself) {
    target_at({50, 32});
    const int32_t tank = add(UnitType::TankPlt, {46, 32});
    int32_t who = -1;
    // A result of 1 means a relay. The tank is 36 hexes out, within the battery's 40, and who may
    // be left out of the call.
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target), &who), 1);
    EXPECT_EQ(who, tank);
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target)), 1);
}

TEST_F(Observers, relays_need_a_live_observer_type_within_radio_range_of_both) {
    target_at({60, 32});
    // At 46 hexes the battery cannot relay the tank; a second unit within radio range of both is
    // needed.
    const int32_t tank = add(UnitType::TankPlt, {56, 32});  // 46 hexes from the battery
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target)), -1);
    const int32_t hq = add(UnitType::HQ, {30, 32});  // 26 from the tank, 20 from the battery
    // A dead HQ in the right place does not relay; alive, it does.
    f.unit(hq).alive = false;
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target)), -1);
    f.unit(hq).alive = true;
    int32_t who = -1;
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target), &who), 1);
    EXPECT_EQ(who, tank);
}

TEST_F(Observers, a_unit_on_foot_reaches_only_12_hexes_by_radio) {
    target_at({35, 32});
    // On foot the rifles reach 12 hexes by radio, so at 21 hexes from the battery they need the HQ
    // placed next.
    add(UnitType::RiflePlt, {31, 32});  // sees the target, 21 hexes from the battery
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target)), -1);
    add(UnitType::HQ, {24, 32});  // 7 from the rifles, 14 from the battery, 11 from the target: a relay
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target)), 1);
}

TEST_F(Observers, nobody_sees_the_target_or_no_force) {
    target_at({60, 32});
    // On failure who keeps its value, 77 here.
    int32_t who = 77;
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target), &who), -1);
    EXPECT_EQ(who, 77);
    // With the battery's formation set to 9 the search also fails.
    f.unit(battery).formation = 9;
    EXPECT_EQ(f.w.find_observer(f.unit(battery), f.unit(target)), -1);
}

TEST(UnitSees, range_zone_life_and_the_sight_line) {
    Field f;
    const int32_t o = f.add(Side::Company, UnitType::RiflePlt, {20, 32});
    const int32_t t = f.add(Side::Hostile, UnitType::TankPlt, {26, 32});
    // A newly added unit is Cold, and Cold never sees.
    EXPECT_FALSE(f.w.unit_sees(f.unit(o), f.unit(t)));  // Cold
    f.unit(o).zone = Zone::Warm;
    EXPECT_TRUE(f.w.unit_sees(f.unit(o), f.unit(t)));   // 6 hexes, a Rifle Plt's day range
    // At 7 hexes the target is one beyond a Rifle Plt's day range of 6.
    f.unit(t).hex = {27, 32};
    EXPECT_FALSE(f.w.unit_sees(f.unit(o), f.unit(t)));
    f.unit(t).hex = {26, 32};
    f.cell({23, 32}).cover = 20;
    EXPECT_FALSE(f.w.unit_sees(f.unit(o), f.unit(t)));
    f.cell({23, 32}).cover = 0;
    f.unit(o).alive = false;
    EXPECT_FALSE(f.w.unit_sees(f.unit(o), f.unit(t)));
}

TEST(VisibleHexes, every_hex_in_range_and_sight_in_reading_order) {
    Field f;
    const int32_t recon = f.add(Side::Company, UnitType::ReconSect, {32, 32});
    std::vector<HexCoord> hexes;
    f.w.scratch.los_tests = 0;
    f.w.visible_hexes(recon, hexes);
    // All of the 1 + 3 x 14 x 15 hexes within 14 on flat open ground, each tested once.
    EXPECT_EQ(hexes.size(), 631u);
    EXPECT_EQ(f.w.scratch.los_tests, 631);
    EXPECT_NE(std::find(hexes.begin(), hexes.end(), HexCoord{32, 32}), hexes.end());
    EXPECT_TRUE(std::is_sorted(hexes.begin(), hexes.end(), [](HexCoord a, HexCoord b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    }));
    // Rows run from 32 - 14 to 32 + 14 in reading order.
    EXPECT_EQ(hexes.front().row, 18);
    EXPECT_EQ(hexes.back().row, 46);

    // A wall east of it: the wall is seen, what lies straight behind it is not.
    f.cell({34, 32}).cover = 20;
    f.w.visible_hexes(recon, hexes);
    EXPECT_NE(std::find(hexes.begin(), hexes.end(), HexCoord{34, 32}), hexes.end());
    for (int32_t col = 35; col <= 46; ++col) {
        EXPECT_EQ(std::find(hexes.begin(), hexes.end(), HexCoord{col, 32}), hexes.end()) << col;
    }

    // At night the section sees 4 whole hexes: 61 hexes.
    f.cell({34, 32}).cover = 0;
    // At 23:00 a Recon Sect's 4.9 truncates to 4 whole hexes.
    f.w.minute = 23 * 60;
    f.w.visible_hexes(recon, hexes);
    EXPECT_EQ(hexes.size(), 61u);
}

TEST(VisibleHexes, the_map_edge_cuts_the_list_and_bad_units_see_nothing) {
    Field f;
    const int32_t rifles = f.add(Side::Company, UnitType::RiflePlt, {0, 0});
    // The list is given old contents to show that visible_hexes replaces them rather than
    // appending.
    std::vector<HexCoord> hexes{{5, 5}};
    f.w.visible_hexes(rifles, hexes);
    for (HexCoord h : hexes) {
        EXPECT_TRUE(f.w.map.in_bounds(h));
        EXPECT_LE(hex_distance(h, {0, 0}), 6);
    }
    // A Rifle Plt's 6 hexes would give 127 on an open map; the corner cuts most of them off.
    EXPECT_LT(hexes.size(), 127u);
    EXPECT_EQ(hexes.front(), (HexCoord{0, 0}));
    // An unknown id or a dead unit both leave the list empty.
    f.w.visible_hexes(99, hexes);
    EXPECT_TRUE(hexes.empty());
    f.unit(rifles).alive = false;
    hexes = {{1, 1}};
    f.w.visible_hexes(rifles, hexes);
    EXPECT_TRUE(hexes.empty());
}

}  // namespace
}  // namespace quarn
