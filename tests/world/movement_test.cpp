/*
 * Exercises unit movement through the Field fixture. start_path plans a path, refuses unreachable
 * goals and prices the first step. advance_unit and move_units spend each minute's progress on
 * steps, fuel and readiness. update_waypoints and start_waypoint_leg carry a unit leg by leg along
 * its route. Each test places units on fixed hexes, drives one of these calls directly or through
 * tick and advance, then reads back the unit's hex, path, order and mode, the events taken from
 * the world, and the scratch counter path_plans that counts path searches; check_world returning
 * an empty string serves as the consistency check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "world/check.h"
#include "world/field_fixture.h"
#include "world/world.h"

namespace quarn {
namespace {

using test::Field;
using test::wp;

// Paths hold map cell indices, not coordinates, so the hex is converted through the fixture before
// searching the unit's remaining path.
bool path_has(const Field& f, const Unit& u, HexCoord h) {
    return std::find(u.path.begin(), u.path.end(), f.index(h)) != u.path.end();
}

// A goal equal to the unit's own hex collapses the order to Hold before any search runs, so
// path_plans stays at zero and no event is posted.
TEST(StartPath, a_move_to_the_own_hex_holds_at_once_and_posts_nothing) {
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
    f.w.start_path(f.w.units[size_t(id)], {10, 10}, OrderKind::Move, true);
    EXPECT_EQ(f.unit(id).order, OrderKind::Hold);
    EXPECT_TRUE(f.unit(id).halted());
    EXPECT_EQ(f.w.scratch.path_plans, 0);
    EXPECT_TRUE(f.events().empty());
}

// A loaded save may hold a path whose next hex is water with the step already paid for; the unit
// must not step onto it.
TEST(AdvanceUnit, a_paid_step_onto_water_is_not_taken) {
    Field f;
    f.water({11, 10});
    f.relabel();
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
    Unit& u = f.unit(id);
    u.order = OrderKind::Move;
    // The path starts on the water hex (11, 10), and a step_progress of 5 against a step_cost of 1
    // would pay for that step several times over.
    u.path = {f.index({11, 10}), f.index({12, 10})};
    u.path_index = 0;
    u.step_cost = 1.0f;
    u.step_progress = 5.0f;
    const Unit* blocker = nullptr;
    f.w.advance_unit(u, blocker);
    // The unit stays on its hex and halts, and the world is still consistent afterwards.
    EXPECT_EQ(u.hex, (HexCoord{10, 10}));
    EXPECT_TRUE(u.halted());
    EXPECT_EQ(check_world(f.w), "");
}

TEST(StartPath, no_route_across_water_or_when_walled_in) {
    Field f;
    // The water column covers rows 0 to 63 of column 30, so (40, 10) cannot be reached from (10,
    // 10); relabel follows the terrain edit before any pathing in these tests.
    for (int32_t row = 0; row < 64; ++row) f.water({30, row});
    f.relabel();
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank");
    f.w.start_path(f.w.units[size_t(id)], {40, 10}, OrderKind::Move, true);
    EXPECT_EQ(f.unit(id).order, OrderKind::Hold);
    EXPECT_EQ(f.unit(id).destination, (HexCoord{10, 10}));
    EXPECT_EQ(f.w.scratch.path_plans, 0);  // refused before any search
    std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Tank: no route to the objective (across water).");
    EXPECT_EQ(events[0].kind, EventKind::Info);

    // A known enemy on every way in: the same land region, but no path.
    f.unit(id).hex = {22, 22};
    const std::vector<HexCoord> ring = {{23, 22}, {22, 21}, {21, 21}, {21, 22}, {21, 23}, {22, 23}};
    for (HexCoord h : ring) {
        const int32_t e = f.add(Side::Hostile, UnitType::RiflePlt, h);
        f.seen(e, 0);
    }
    f.w.start_path(f.w.units[size_t(id)], {10, 40}, OrderKind::Move, true);
    EXPECT_TRUE(f.unit(id).halted());
    EXPECT_EQ(f.unit(id).order, OrderKind::Hold);
    EXPECT_EQ(f.w.scratch.path_plans, 1);
    events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Tank: no route to the objective.");
}

TEST(StartPath, keeps_clear_of_enemies_known_within_thirty_minutes) {
    struct Case {
        const char* name;
        int64_t seen_ago;  // -1: seen now
        bool barred;
    };
    const Case cases[] = {
        {"seen now", -1, true},
        {"seen 30 minutes ago", 30, true},
        {"seen 31 minutes ago", 31, false},
    };
    for (const Case& k : cases) {
        Field f;
        const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
        const int32_t enemy = f.add(Side::Hostile, UnitType::TankPlt, {13, 10});
        // A seen_ago of -1 is passed as 0 minutes ago.
        f.seen(enemy, 0, k.seen_ago < 0 ? 0 : k.seen_ago);
        f.w.start_path(f.w.units[size_t(id)], {16, 10}, OrderKind::Move, false);
        const Unit& u = f.unit(id);
        ASSERT_FALSE(u.halted()) << k.name;
        // A barred enemy hex forces a detour of 7 cells instead of the straight 6 from (10, 10) to
        // (16, 10), skipping (13, 10); at 31 minutes the enemy no longer counts and the straight
        // path runs through its hex.
        EXPECT_EQ(path_has(f, u, {13, 10}), !k.barred) << k.name;
        EXPECT_EQ(u.path.size(), k.barred ? 7u : 6u) << k.name;
    }
}

// An enemy standing on the goal does not bar the goal, so the path still ends at (14, 10), while
// the one at (12, 10) is avoided. In Assault mode nothing is barred: the path becomes the straight
// 4 cells through (12, 10), and each call counts as one search.
TEST(StartPath, an_enemy_on_the_target_is_not_barred_and_an_assault_bars_nothing) {
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
    const int32_t on_target = f.add(Side::Hostile, UnitType::TankPlt, {14, 10});
    const int32_t on_way = f.add(Side::Hostile, UnitType::TankPlt, {12, 10});
    f.seen(on_target, 0);
    f.seen(on_way, 0);
    f.w.start_path(f.w.units[size_t(id)], {14, 10}, OrderKind::Move, false);
    EXPECT_EQ(f.unit(id).path.back(), f.index({14, 10}));
    EXPECT_FALSE(path_has(f, f.unit(id), {12, 10}));
    f.unit(id).move_mode = MoveMode::Assault;
    f.w.start_path(f.w.units[size_t(id)], {14, 10}, OrderKind::Move, false);
    EXPECT_EQ(f.unit(id).path.size(), 4u);
    EXPECT_TRUE(path_has(f, f.unit(id), {12, 10}));
    EXPECT_EQ(f.w.scratch.path_plans, 2);
}

TEST(StartPath, announces_length_and_time_and_prices_the_first_step) {
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::RiflePlt, {10, 10}, "1st Rifle");
    f.w.start_path(f.w.units[size_t(id)], {60, 10}, OrderKind::Move, true);
    const Unit& u = f.unit(id);
    EXPECT_EQ(u.destination, (HexCoord{60, 10}));
    // A rifle platoon on open ground pays 7.0 a hex, and this cost is stored for the first step
    // before any progress. The 25 km in the message is 50 hexes at 500 m each, and 350 minutes
    // prints as 5h50.
    EXPECT_FLOAT_EQ(u.step_cost, 7.0f);
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    // 50 hexes on foot across open ground: 350 minutes.
    EXPECT_EQ(events[0].text, "1st Rifle moving: 25 km, about 5h50.");
    EXPECT_EQ(events[0].kind, EventKind::Order);
    EXPECT_EQ(events[0].unit, id);
}

TEST(RoadMarch, drops_to_hasty_silently_without_a_road_ahead_and_with_a_message_near_an_enemy) {
    {
        Field f;
        const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
        f.unit(id).move_mode = MoveMode::RoadMarch;
        // With no road anywhere on the path, road march drops to Hasty without an event, and the
        // first step is priced at the tank's open-ground 2.5.
        f.w.start_path(f.w.units[size_t(id)], {16, 10}, OrderKind::Move, false);
        EXPECT_EQ(f.unit(id).move_mode, MoveMode::Hasty);
        EXPECT_FLOAT_EQ(f.unit(id).step_cost, 2.5f);
        EXPECT_TRUE(f.events().empty());
    }
    {
        // A road at the far end keeps road march.
        Field f;
        const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
        f.road({{14, 10}, {15, 10}, {16, 10}});
        f.unit(id).move_mode = MoveMode::RoadMarch;
        f.w.start_path(f.w.units[size_t(id)], {16, 10}, OrderKind::Move, false);
        EXPECT_EQ(f.unit(id).move_mode, MoveMode::RoadMarch);
    }
    struct Case {
        int32_t distance;
        bool deploys;
    };
    // The enemy was seen 30 minutes ago, k.distance hexes north along column 10. At 10 hexes (5.0
    // km at 500 m a hex) the unit deploys to Hasty with a message; at 11 it keeps road march
    // silently.
    for (const Case& k : {Case{10, true}, Case{11, false}}) {
        Field f;
        f.road({{10, 30}, {11, 30}, {12, 30}, {13, 30}});
        const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 30}, "1st Tank");
        const int32_t enemy = f.add(Side::Hostile, UnitType::TankPlt, {10, 30 - k.distance});
        f.seen(enemy, 0, 30);
        f.unit(id).move_mode = MoveMode::RoadMarch;
        f.w.start_path(f.w.units[size_t(id)], {13, 30}, OrderKind::Move, false);
        EXPECT_EQ(f.unit(id).move_mode, k.deploys ? MoveMode::Hasty : MoveMode::RoadMarch) << k.distance;
        const std::vector<Event> events = f.events();
        if (k.deploys) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].text, "1st Tank leaves road march and deploys: enemy known 5.0 km away.");
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
}

// On the march the test runs again after each hex: once the last road of the path lies behind the
// unit it goes on at Hasty, unannounced, while its waypoint still asks for road march.
TEST(RoadMarch, goes_on_at_hasty_once_the_last_road_ahead_is_behind_it) {
    Field f;
    // The road covers only (10, 10) to (12, 10), while the waypoint lies at (16, 10).
    f.road({{10, 10}, {11, 10}, {12, 10}});
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank");
    Unit& u = f.unit(id);
    u.route = {wp({16, 10}, MoveMode::RoadMarch)};
    u.wp_index = 0;
    f.w.start_waypoint_leg(u, false);
    ASSERT_EQ(u.path.size(), 6u);  // straight along the row
    ASSERT_EQ(u.move_mode, MoveMode::RoadMarch);
    struct Step {
        HexCoord hex;
        MoveMode mode;
    };
    // Only the road ahead on the path counts. Entering (12, 10) leaves none ahead, so the mode
    // drops to Hasty there, not one hex later.
    const Step steps[] = {
        {{11, 10}, MoveMode::RoadMarch},  // the road on to (12, 10) is still ahead
        {{12, 10}, MoveMode::Hasty},
        {{13, 10}, MoveMode::Hasty},
    };
    for (const Step& s : steps) {
        u.step_progress = u.step_cost;  // with the minute's own progress: one hex, never two
        f.w.move_units();
        ASSERT_EQ(u.hex, s.hex);
        EXPECT_EQ(u.move_mode, s.mode) << s.hex.col;
    }
    // The order stays Move and the waypoint keeps RoadMarch; only the unit's current mode changes.
    EXPECT_EQ(u.order, OrderKind::Move);
    EXPECT_EQ(u.route[0].mode, MoveMode::RoadMarch);
    EXPECT_TRUE(f.events().empty());
    EXPECT_EQ(check_world(f.w), "");
}

TEST(MoveUnits, progress_follows_readiness_and_carries_over) {
    struct Case {
        float readiness;
        bool pinned;
        OrderKind order;
        float progress;  // after one minute, no step taken
    };
    // Each minute adds 0.4 x readiness / 100 + 0.6 to step_progress, so readiness 20 gives 0.68.
    // Being pinned halves that for a fall-back and stops progress entirely on a Move.
    const Case cases[] = {
        {100.0f, false, OrderKind::Move, 1.0f},
        {20.0f, false, OrderKind::Move, 0.4f * 20.0f / 100.0f + 0.6f},
        {20.0f, true, OrderKind::FallBack, (0.4f * 20.0f / 100.0f + 0.6f) * 0.5f},
        {100.0f, true, OrderKind::Move, 0.0f},
    };
    for (const Case& k : cases) {
        Field f;
        const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
        f.set_path(id, {{11, 10}, {12, 10}}, k.order);
        Unit& u = f.unit(id);
        u.readiness = k.readiness;
        u.pinned = k.pinned;
        f.w.move_units();
        EXPECT_FLOAT_EQ(u.step_progress, k.progress) << k.readiness << " " << k.pinned;
        // None of these amounts reaches the tank's step cost, so the unit stays put.
        EXPECT_EQ(u.hex, (HexCoord{10, 10}));
    }
    // 2.5 minutes a hex at full readiness: steps in minutes 3 and 5, the fraction carried over.
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
    f.set_path(id, {{11, 10}, {12, 10}, {13, 10}});
    Unit& u = f.unit(id);
    for (int i = 0; i < 3; ++i) f.w.move_units();
    // At full readiness each minute adds 1.0 against the tank's open-ground 2.5. Minute 3 reaches
    // 3.0, takes the step and keeps 0.5; the step uses 0.15 fuel and 0.08 readiness.
    EXPECT_EQ(u.hex, (HexCoord{11, 10}));
    EXPECT_EQ(u.prev_hex, (HexCoord{10, 10}));
    EXPECT_FLOAT_EQ(u.step_progress, 0.5f);
    EXPECT_FLOAT_EQ(u.fuel, 100.0f - 0.15f);
    EXPECT_FLOAT_EQ(u.readiness, 100.0f - 0.08f);
    // Readiness is down to 99.92 after the step: 0.99968 a minute, so two more minutes fall short.
    f.w.move_units();
    f.w.move_units();
    EXPECT_EQ(u.hex, (HexCoord{11, 10}));
    f.w.move_units();
    EXPECT_EQ(u.hex, (HexCoord{12, 10}));
    // Several steps in one minute when each costs less than the progress.
    Field r;
    r.road({{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}});
    const int32_t hq = r.add(Side::Company, UnitType::HQ, {10, 10});
    r.set_path(hq, {{11, 10}, {12, 10}, {13, 10}, {14, 10}});
    r.unit(hq).step_progress = 1.0f;  // with this minute's 1.0: two road steps of 0.9
    r.w.move_units();
    // A road step costs the HQ 0.9, so 1.0 carried plus this minute's 1.0 buys two steps to (12,
    // 10) and leaves 0.2; EXPECT_NEAR absorbs float rounding in the subtractions.
    EXPECT_EQ(r.unit(hq).hex, (HexCoord{12, 10}));
    EXPECT_NEAR(r.unit(hq).step_progress, 2.0f - 0.9f - 0.9f, 1e-5f);
}

TEST(MoveUnits, a_vehicle_without_fuel_stops_with_one_report_and_infantry_never_runs_dry) {
    Field f;
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank");
    const int32_t rifles = f.add(Side::Company, UnitType::RiflePlt, {10, 20}, "1st Rifle");
    f.set_path(tank, {{11, 10}, {12, 10}, {13, 10}});
    f.set_path(rifles, {{11, 20}, {12, 20}});
    // The tank's 2.0 plus this minute's 1.0 makes 3.0, which pays one 2.5 step. That step is taken
    // even though it costs more than the 0.1 fuel left, and fuel bottoms out at 0.
    f.unit(tank).fuel = 0.1f;
    f.unit(tank).step_progress = 2.0f;
    // The rifle platoon has no fuel, yet 6.5 plus 1.0 covers its 7.0 step, because infantry use
    // none.
    f.unit(rifles).fuel = 0.0f;
    f.unit(rifles).step_progress = 6.5f;
    f.w.move_units();
    EXPECT_EQ(f.unit(tank).hex, (HexCoord{11, 10}));  // one more step
    EXPECT_FLOAT_EQ(f.unit(tank).fuel, 0.0f);
    EXPECT_EQ(f.unit(rifles).hex, (HexCoord{11, 20}));
    EXPECT_TRUE(f.events().empty());
    // Over ten more minutes the tank stays put and reports once, with out_of_fuel_reported keeping
    // the Supply event, which pauses, from repeating; the rifles finish their path.
    for (int i = 0; i < 10; ++i) f.w.move_units();
    EXPECT_EQ(f.unit(tank).hex, (HexCoord{11, 10}));
    EXPECT_TRUE(f.unit(tank).out_of_fuel_reported);
    EXPECT_EQ(f.unit(rifles).hex, (HexCoord{12, 20}));
    const std::vector<Event> events = f.events();
    int reports = 0;
    for (const Event& e : events) {
        if (e.kind != EventKind::Supply) continue;
        ++reports;
        EXPECT_EQ(e.text, "1st Tank is out of fuel in open country.");
        EXPECT_TRUE(e.pause);
        EXPECT_EQ(e.unit, tank);
    }
    EXPECT_EQ(reports, 1);
}

// A full tank lasts a fixed number of hexes: 100 points less the type's use a hex in 32-bit steps,
// the step that empties it the last one started. Each minute here pays for exactly one step.
TEST(MoveUnits, a_full_tank_lasts_a_fixed_number_of_hexes_by_type) {
    struct Case {
        const char* name;
        UnitType type;
        size_t hexes;  // 0: walks, never runs dry
    };
    const Case cases[] = {
        {"HQ", UnitType::HQ, 1001},           {"tank", UnitType::TankPlt, 667},
        {"mech", UnitType::MechPlt, 834},     {"rifles", UnitType::RiflePlt, 0},
        {"recon", UnitType::ReconSect, 1250}, {"battery", UnitType::ArtyBty, 834},
        {"supply", UnitType::SupplyCol, 1250},
    };
    constexpr size_t kSteps = 1300;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Field f;
        const int32_t id = f.add(Side::Company, k.type, {10, 10});
        std::vector<HexCoord> shuttle;
        // Alternating (11, 10) and (10, 10) makes a 1300-step path that stays on a small patch of
        // open ground.
        for (size_t i = 0; i < kSteps; ++i) shuttle.push_back(i % 2 == 0 ? HexCoord{11, 10} : HexCoord{10, 10});
        f.set_path(id, shuttle);
        Unit& u = f.unit(id);
        for (size_t m = 0; m < kSteps + 10; ++m) {
            u.step_progress = u.step_cost;  // open ground costs more than one minute's progress
            f.w.move_units();
        }
        if (k.hexes == 0) {
            EXPECT_TRUE(u.halted());
            EXPECT_FLOAT_EQ(u.fuel, 100.0f);
        } else {
            // path_index counts the steps taken. For the tank, 0.15 a hex gives 100 / 0.15 =
            // 666.7, so the 667th step is the one that empties it.
            EXPECT_EQ(u.path_index, k.hexes);
            EXPECT_EQ(u.fuel, 0.0f);
            EXPECT_TRUE(u.out_of_fuel_reported);
            // Out of fuel, the unit keeps its path and still counts as moving. Only the rifle
            // platoon, which uses no fuel, walks all 1300 steps within the 1310 minutes and halts.
            EXPECT_TRUE(u.moving());  // it keeps its path
        }
        EXPECT_EQ(check_world(f.w), "");
    }
    // Fuel is checked once a minute: a second step bought in the minute that empties the tank is
    // still taken.
    Field r;
    r.road({{10, 10}, {11, 10}, {12, 10}, {13, 10}});
    const int32_t hq = r.add(Side::Company, UnitType::HQ, {10, 10});
    r.set_path(hq, {{11, 10}, {12, 10}, {13, 10}});
    Unit& u = r.unit(hq);
    u.fuel = 0.1f;
    u.step_progress = 1.0f;  // with this minute's 1.0: two road steps of 0.9
    r.w.move_units();
    EXPECT_EQ(u.hex, (HexCoord{12, 10}));
    EXPECT_EQ(u.fuel, 0.0f);
    // The next minute starts with an empty tank, so even 5.0 progress buys no step.
    u.step_progress = 5.0f;
    r.w.move_units();
    EXPECT_EQ(u.hex, (HexCoord{12, 10}));
    EXPECT_EQ(check_world(r.w), "");
}

TEST(MoveUnits, arrival_posts_once_at_the_end_of_the_path) {
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank");
    f.set_path(id, {{11, 10}, {12, 10}});
    f.unit(id).move_mode = MoveMode::RoadMarch;
    f.unit(id).step_cost = 1.0f;
    // With 10 progress against a cost of 1, both steps finish in one minute. At the last one the
    // order becomes Hold, road march resets to Hasty, leftover progress is cleared, and one
    // Arrived event posts without pausing.
    f.unit(id).step_progress = 10.0f;
    f.w.move_units();
    const Unit& u = f.unit(id);
    EXPECT_EQ(u.hex, (HexCoord{12, 10}));
    EXPECT_TRUE(u.halted());
    EXPECT_EQ(u.order, OrderKind::Hold);
    EXPECT_EQ(u.move_mode, MoveMode::Hasty);
    EXPECT_FLOAT_EQ(u.step_progress, 0.0f);
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Tank has arrived in open country.");
    EXPECT_EQ(events[0].kind, EventKind::Arrived);
    EXPECT_FALSE(events[0].pause);
    // No report for a unit falling back, keeping formation, or of another side.
    for (int variant = 0; variant < 3; ++variant) {
        Field g;
        const int32_t v = g.add(variant == 2 ? Side::Hostile : Side::Company, UnitType::TankPlt, {10, 10});
        g.set_path(v, {{11, 10}}, variant == 0 ? OrderKind::FallBack : OrderKind::Move);
        g.unit(v).in_formation = variant == 1;
        g.unit(v).step_progress = 5.0f;
        g.w.move_units();
        EXPECT_TRUE(g.unit(v).halted()) << variant;
        EXPECT_TRUE(g.events().empty()) << variant;
    }
    // A resting unit arrives into Rest & resupply.
    Field h;
    const int32_t rest = h.add(Side::Company, UnitType::TankPlt, {10, 10});
    h.set_path(rest, {{11, 10}}, OrderKind::RestResupply);
    h.unit(rest).resting = true;
    h.unit(rest).step_progress = 5.0f;
    h.w.move_units();
    // Because resting is set, the order stays RestResupply on arrival rather than turning to Hold.
    EXPECT_EQ(h.unit(rest).order, OrderKind::RestResupply);
}

// A tank at (10, 10) whose path runs through (12, 10), where a hostile mech platoon stands; the
// progress buys entry to (11, 10) and an attempt on the next cell in the same minute.
struct Blocked : Field {
    int32_t tank = add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank");
    int32_t enemy = add(Side::Hostile, UnitType::MechPlt, {12, 10}, "7G 1st Mech");
    Blocked() {
        set_path(tank, {{11, 10}, {12, 10}, {13, 10}});
        unit(tank).step_progress = 3.0f;  // enough for the step into (11, 10) and the next
        unit(tank).step_cost = 1.0f;
    }
};

TEST(Blocking, a_company_unit_halts_in_front_of_an_enemy_and_both_sides_see_each_other) {
    struct Case {
        int64_t last_seen_ago;
        EventKind kind;
    };
    // last_seen[0] is when side 0 last saw the enemy. Ten or 120 minutes back gives an Info event
    // and 121 gives a Contact event; everything else is the same in each case.
    for (const Case& k : {Case{10, EventKind::Info}, Case{120, EventKind::Info}, Case{121, EventKind::Contact}}) {
        Blocked b;
        b.unit(b.enemy).last_seen[0] = b.w.minute - k.last_seen_ago;
        b.unit(b.tank).route = {wp({13, 10})};
        b.w.move_units();
        const Unit& t = b.unit(b.tank);
        const Unit& e = b.unit(b.enemy);
        EXPECT_EQ(t.hex, (HexCoord{11, 10})) << k.last_seen_ago;
        EXPECT_TRUE(t.halted());
        EXPECT_EQ(t.order, OrderKind::Hold);
        // The route pauses with kRouteEnemyAhead, the blocking hex is recorded, and a recheck is
        // set for the next minute.
        EXPECT_EQ(t.route_paused, kRouteEnemyAhead);
        EXPECT_EQ(t.blocking_hex, (HexCoord{12, 10}));
        EXPECT_EQ(t.recheck_at, b.w.minute + 1);
        // Each unit becomes visible to the other side for 5 minutes, with last_seen stamped now
        // and last_known set to its hex.
        EXPECT_EQ(e.visible_until[0], b.w.minute + 5);
        EXPECT_EQ(e.last_seen[0], b.w.minute);
        EXPECT_EQ(e.last_known[0], (HexCoord{12, 10}));
        EXPECT_EQ(t.visible_until[1], b.w.minute + 5);
        EXPECT_EQ(t.last_seen[1], b.w.minute);
        EXPECT_EQ(t.last_known[1], (HexCoord{11, 10}));
        const std::vector<Event> events = b.events();
        ASSERT_EQ(events.size(), 1u) << k.last_seen_ago;
        EXPECT_EQ(events[0].text, "1st Tank halts in open country: hostile Mech Plt in the next hex. Only an assault can go in.");
        EXPECT_EQ(events[0].kind, k.kind);
        EXPECT_TRUE(events[0].pause);
    }
}

TEST(Blocking, an_enemy_blocked_by_a_company_unit_reports_a_new_contact_only) {
    // This is the reverse case: a hostile tank stops before company rifles. Only when side 1 last
    // saw the rifles more than 120 minutes ago is a Contact event posted; at 60 minutes nothing is
    // posted.
    for (int64_t ago : {121, 60}) {
        Field f;
        const int32_t enemy = f.add(Side::Hostile, UnitType::TankPlt, {10, 10}, "7G 1st Tank");
        const int32_t rifles = f.add(Side::Company, UnitType::RiflePlt, {11, 10}, "1st Rifle");
        f.unit(rifles).last_seen[1] = f.w.minute - ago;
        f.set_path(enemy, {{11, 10}, {12, 10}});
        f.unit(enemy).step_progress = 5.0f;
        f.w.move_units();
        EXPECT_EQ(f.unit(enemy).hex, (HexCoord{10, 10}));
        EXPECT_TRUE(f.unit(enemy).halted());
        const std::vector<Event> events = f.events();
        if (ago > 120) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].text, "Contact: hostile Tank Plt halts in front of 1st Rifle in open country.");
            EXPECT_EQ(events[0].kind, EventKind::Contact);
            EXPECT_EQ(events[0].unit, enemy);
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
}

TEST(Blocking, an_assault_goes_in_and_a_paused_route_waits_for_the_cell_to_clear) {
    {
        Blocked b;
        // In Assault mode the tank does not halt and enters the enemy's hex.
        b.unit(b.tank).move_mode = MoveMode::Assault;
        b.w.move_units();
        EXPECT_EQ(b.unit(b.tank).hex, (HexCoord{12, 10}));
    }
    Blocked b;
    b.unit(b.tank).route = {wp({13, 10})};
    b.w.move_units();
    ASSERT_EQ(b.unit(b.tank).route_paused, kRouteEnemyAhead);
    // Drains the halt message so the final check sees only the resume event.
    b.events();
    // Still there when the route is retried: it stays paused.
    b.w.minute += 1;
    b.w.update_waypoints();
    EXPECT_TRUE(b.unit(b.tank).halted());
    EXPECT_EQ(b.unit(b.tank).recheck_at, b.w.minute + 2);
    // Gone: the leg starts again with a message.
    b.unit(b.enemy).alive = false;
    // With the enemy dead, minute m + 2 is still before the recheck and changes nothing; at m + 3
    // the leg restarts, the pause clears and one resume event posts.
    b.w.minute += 1;
    b.w.update_waypoints();
    EXPECT_TRUE(b.unit(b.tank).halted());  // before the recheck minute
    b.w.minute += 1;
    b.w.update_waypoints();
    EXPECT_FALSE(b.unit(b.tank).halted());
    EXPECT_EQ(b.unit(b.tank).route_paused, kRouteNotPaused);
    const std::vector<Event> events = b.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Tank resumes its route.");
}

// Arrives at waypoint 1 of a two-waypoint route in the minute `arrival`; answers the minute its next
// leg starts, with the events of the whole run.
int64_t next_leg_after_halt(int16_t halt, std::vector<Event>& events, int64_t& arrival) {
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank");
    Unit& u = f.unit(id);
    u.route = {wp({11, 10}, MoveMode::Hasty, halt), wp({14, 10})};
    f.w.start_waypoint_leg(f.w.units[size_t(id)], false);
    arrival = -1;
    for (int i = 0; i < 200; ++i) {
        f.w.minute += 1;
        // Reset each minute so the search budget never holds the leg back.
        f.w.scratch.path_plans = 0;
        // update_waypoints runs before move_units within a minute, so an arrival in minute m can
        // start the next leg in minute m + 1 at the earliest.
        f.w.update_waypoints();
        if (arrival >= 0 && !u.halted()) {
            events = f.events();
            return f.w.minute;
        }
        f.w.move_units();
        if (arrival < 0 && u.hex == HexCoord{11, 10}) arrival = f.w.minute;
    }
    // No second leg started within 200 minutes.
    return -1;
}

TEST(Waypoints, a_halt_keeps_the_unit_its_minutes_from_arrival) {
    std::vector<Event> events;
    int64_t arrival = 0;
    // Halts of 0 and 1 minute both restart one minute after arrival, and no Arrived event posts at
    // an intermediate waypoint; a halt of 60 restarts at arrival + 60 and posts a halt message.
    int64_t start = next_leg_after_halt(0, events, arrival);
    EXPECT_EQ(start, arrival + 1);
    for (const Event& e : events) EXPECT_NE(e.kind, EventKind::Arrived) << e.text;
    start = next_leg_after_halt(1, events, arrival);
    EXPECT_EQ(start, arrival + 1);
    start = next_leg_after_halt(60, events, arrival);
    EXPECT_EQ(start, arrival + 60);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].text, "1st Tank halts 60 min at waypoint 1.");
}

TEST(Waypoints, the_route_runs_leg_by_leg_and_arrival_is_posted_at_the_last_waypoint_only) {
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank");
    const std::vector<Waypoint> route = {wp({13, 10}), wp({13, 14}, MoveMode::Deliberate, 5), wp({16, 14})};
    bool adjust = false;
    ASSERT_GE(f.w.order_route(id, route, adjust), 0);
    // Forcing due_at to the next minute lets the first tick make the queued route current and post
    // one move message for waypoint 1 of 3.
    f.unit(id).due_at = f.w.minute + 1;
    f.w.tick();
    EXPECT_EQ(check_world(f.w), "");
    std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Tank moving: waypoint 1 of 3, 2 km, about 0h07.");
    // Ticks until the route is cleared and the unit halted, at most 120 times, checking
    // consistency after each tick.
    for (int i = 0; i < 120 && !(f.unit(id).route.empty() && f.unit(id).halted()); ++i) {
        f.w.tick();
        ASSERT_EQ(check_world(f.w), "");
    }
    const Unit& u = f.unit(id);
    EXPECT_EQ(u.hex, (HexCoord{16, 14}));
    EXPECT_TRUE(u.route.empty());
    events = f.events();
    std::vector<std::string> arrived;
    for (const Event& e : events) {
        if (e.kind == EventKind::Arrived) arrived.push_back(e.text);
    }
    // Only the last waypoint posts Arrived, while waypoint 2's 5-minute halt posts its own
    // message.
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0], "1st Tank has arrived in open country.");
    bool halted_message = false;
    for (const Event& e : events) halted_message |= e.text == "1st Tank halts 5 min at waypoint 2.";
    EXPECT_TRUE(halted_message);
}

TEST(Waypoints, a_leg_without_a_path_ends_the_whole_route) {
    Field f;
    for (int32_t row = 0; row < 64; ++row) f.water({30, row});
    f.relabel();
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10}, "1st Tank");
    f.unit(id).route = {wp({12, 10}), wp({40, 10}), wp({45, 10})};
    // wp_index 1 targets (40, 10) across the water column. The failure empties the route, resets
    // wp_index to 0 and reports waypoint 2 in one-based numbering.
    f.unit(id).wp_index = 1;
    f.w.start_waypoint_leg(f.w.units[size_t(id)], true);
    EXPECT_TRUE(f.unit(id).route.empty());
    EXPECT_EQ(f.unit(id).wp_index, 0);
    const std::vector<Event> events = f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Tank: no route to waypoint 2. It halts.");
}

TEST(Waypoints, the_plan_budget_makes_a_leg_wait) {
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
    // The first waypoint is the unit's own hex, so the leg to (14, 10) needs a search. With
    // path_plans at 10 that leg waits and halted_at_waypoint is set; a minute later at 9 the
    // search runs and the unit moves.
    f.unit(id).route = {wp({10, 10}), wp({14, 10})};
    f.w.scratch.path_plans = 10;
    f.w.update_waypoints();
    EXPECT_TRUE(f.unit(id).halted_at_waypoint);
    EXPECT_TRUE(f.unit(id).halted());
    f.w.minute += 1;
    f.w.scratch.path_plans = 9;
    f.w.update_waypoints();
    EXPECT_FALSE(f.unit(id).halted());
}

TEST(Movement, a_company_tank_ordered_across_a_generated_map_arrives_where_it_was_sent) {
    World w;
    // The generated map is fed fixed arguments, and the first company tank found is the one
    // ordered, after checking that the goal shares its land region.
    w.generate(1989, 2, 2);
    w.setup_scenario(2, 0);
    int32_t tank = -1;
    for (const Unit& u : w.units) {
        if (u.side == Side::Company && u.type == UnitType::TankPlt) {
            tank = u.id;
            break;
        }
    }
    ASSERT_GE(tank, 0);
    const HexCoord goal{60, 30};
    ASSERT_TRUE(w.same_region(w.units[size_t(tank)].hex, goal));
    // Clears the setup events so only those after the order are read.
    w.take_events();
    const int32_t delay = w.order_move(tank, goal, MoveMode::Hasty);
    ASSERT_GT(delay, 0);
    const int64_t ordered = w.minute;
    int64_t arrived_at = -1;
    // Each simulated minute the world is checked and its events drained, until the tank's Arrived
    // event appears or 600 minutes pass.
    for (int i = 0; i < 600 && arrived_at < 0; ++i) {
        w.advance(1, 1e9);
        ASSERT_EQ(check_world(w), "");
        for (const Event& e : w.take_events()) {
            if (e.kind == EventKind::Arrived && e.unit == tank) arrived_at = e.minute;
        }
    }
    ASSERT_GE(arrived_at, 0);
    EXPECT_EQ(w.units[size_t(tank)].hex, goal);
    // Arrival must come after the command delay returned by order_move has run out.
    EXPECT_GT(arrived_at, ordered + delay);
}

}  // namespace
}  // namespace quarn
