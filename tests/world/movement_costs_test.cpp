/*
 * Pins down the world's movement costs in minutes per hex step: road_between for road edges,
 * step_cost by mobility, terrain, road, river, move mode and slope, unit_step_cost with road
 * traffic and unit-derived mobility, remaining_path_minutes, route_estimate and plan_leg. The
 * Field fixture gives a 64 by 64 map on which most tests price steps from kA to its neighbour kB.
 * Baseline figures used throughout are 2.5 for open ground and 1.2 on a road for a tracked unit.
 * TwoShores splits the map with water, so that searches across it have to fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/terrain_rules.h"
#include "world/field_fixture.h"
#include "world/world.h"

namespace quarn {
namespace {

using test::Field;

constexpr HexCoord kA{10, 10};
constexpr HexCoord kB{11, 10};  // east of A

// A road edge needs the road flag on both cells and the link bit for that edge. The bit is stored
// on one cell but must be read from either side.
TEST(RoadBetween, needs_both_road_flags_and_the_link_of_that_edge) {
    Field f;
    f.road({kA, kB});
    EXPECT_TRUE(f.w.road_between(f.index(kA), f.index(kB)));
    EXPECT_TRUE(f.w.road_between(f.index(kB), f.index(kA)));  // the link stored on A, read from B
    // North-east, north-west and the links stored on the neighbour.
    const HexCoord ne = hex_neighbour(kA, 1), sw = hex_neighbour(kA, 4), se = hex_neighbour(kA, 5);
    f.road({kA, ne});
    f.road({kA, sw});
    EXPECT_TRUE(f.w.road_between(f.index(kA), f.index(ne)));
    EXPECT_TRUE(f.w.road_between(f.index(ne), f.index(kA)));
    EXPECT_TRUE(f.w.road_between(f.index(kA), f.index(sw)));
    EXPECT_TRUE(f.w.road_between(f.index(sw), f.index(kA)));
    // Two road cells side by side without a link are off road for each other.
    f.cell(se).flags |= kFlagRoad;
    EXPECT_FALSE(f.w.road_between(f.index(kA), f.index(se)));
    EXPECT_FALSE(f.w.road_between(f.index(se), f.index(kA)));
    // A link bit without the road flag on one cell counts for nothing.
    f.cell(kB).flags &= uint16_t(~kFlagRoad);
    EXPECT_FALSE(f.w.road_between(f.index(kA), f.index(kB)));
    // Not neighbours, and cells outside the map.
    EXPECT_FALSE(f.w.road_between(f.index(ne), f.index(sw)));
    // Index -1 and 64 * 64, one past the last cell of the 64 by 64 map, are both out of range and
    // must give false.
    EXPECT_FALSE(f.w.road_between(-1, f.index(kA)));
    EXPECT_FALSE(f.w.road_between(f.index(kA), 64 * 64));
}

// The step cost reads the slope curve through a table of rises; every rise, inside the table, at
// its edges and far beyond, prices exactly as the curve itself.
TEST(StepCost, every_rise_prices_as_the_slope_curve_on_and_off_the_road) {
    Field f;
    f.road({kA, kB});
    const int32_t a = f.index(kA), b = f.index(kB);
    // Rises straddle ±1023 and ±1024 (the table edges named in the comment above) and reach the
    // int16 limits that elevation can hold. The grade is rise / 500, so 250 gives 0.5.
    const int32_t rises[] = {-32768, -5000, -1024, -1023, -1022, -501, -37, -1, 0, 1, 3, 49, 250,
                             1022, 1023, 1024, 2000, 32767};
    // Mobility 0, 1 and 2 are tracked, wheeled and on foot, per the case names below.
    for (int32_t mobility = 0; mobility < 3; ++mobility) {
        for (int32_t rise : rises) {
            SCOPED_TRACE(testing::Message() << "mobility " << mobility << ", rise " << rise);
            // A is reset on every pass because the same field is reused for all rises.
            f.cell(kA).elevation = 0;
            f.cell(kB).elevation = int16_t(rise);
            const float grade = float(rise) / 500.0f;
            const float on_road = slope_factor(mobility, true, grade) * road_cost(mobility);
            const float off_road = slope_factor(mobility, false, grade) * terrain_cost(mobility, f.cell(kB).terrain);
            // Exact equality: the table lookup must match the curve bit for bit, not just closely.
            EXPECT_EQ(f.w.step_cost(mobility, MoveMode::Hasty, a, b, true, false), on_road);
            EXPECT_EQ(f.w.step_cost(mobility, MoveMode::Hasty, a, b, false, false), off_road);
        }
    }
}

// One priced step from kA to kB. The field is changed by prepare, then priced with the given
// mobility and mode; planning selects the planning price for road march.
struct StepCase {
    const char* name;
    void (*prepare)(Field&);
    int32_t mobility;
    MoveMode mode;
    bool planning;
    float expected;
};

void road_ab(Field& f) { f.road({kA, kB}); }
void river_b(Field& f) { f.cell(kB).flags |= kFlagRiver; }
// A bridge cell also carries the river flag, so it differs from river_b only by the bridge bit.
void bridge_b(Field& f) { f.cell(kB).flags |= kFlagRiver | kFlagBridge; }

TEST(StepCost, by_mobility_terrain_road_river_mode_and_slope) {
    const auto open = [](Field&) {};
    // Worked figures: a major road on both cells gives 1.2 × 0.8 = 0.96. Road march planned off
    // road gives 2.5 × 1.8 = 4.5, but only 2.5 while moving. The road march discount on a road
    // applies in both cases. Deliberate adds × 1.5 and assault × 1.15. Uphill on road comes to
    // 1.11 × 1.2 = 1.332, and downhill off road to 1.08 × 2.5 = 2.7.
    const StepCase cases[] = {
        {"water across a road link", [](Field& f) { road_ab(f); f.cell(kB).terrain = 0; }, 0, MoveMode::Hasty, false, -1.0f},
        {"open ground, tracked", open, 0, MoveMode::Hasty, false, 2.5f},
        {"farmland, wheeled", [](Field& f) { f.cell(kB).terrain = 2; }, 1, MoveMode::Hasty, false, 5.0f},
        {"forest, on foot", [](Field& f) { f.cell(kB).terrain = 3; }, 2, MoveMode::Hasty, false, 10.0f},
        {"marsh, tracked", [](Field& f) { f.cell(kB).terrain = 4; }, 0, MoveMode::Hasty, false, 14.0f},
        {"built-up, wheeled", [](Field& f) { f.cell(kB).terrain = 5; }, 1, MoveMode::Hasty, false, 2.0f},
        {"a class above 5 reads as open ground", [](Field& f) { f.cell(kB).terrain = 9; }, 0, MoveMode::Hasty, false, 2.5f},
        {"road, tracked", road_ab, 0, MoveMode::Hasty, false, 1.2f},
        {"road, wheeled", road_ab, 1, MoveMode::Hasty, false, 0.9f},
        {"road, on foot", road_ab, 2, MoveMode::Hasty, false, 6.0f},
        {"major road on both cells", [](Field& f) { road_ab(f); f.cell(kA).flags |= kFlagMajorRoad; f.cell(kB).flags |= kFlagMajorRoad; },
         0, MoveMode::Hasty, false, 1.2f * 0.8f},
        {"major road on one cell only", [](Field& f) { road_ab(f); f.cell(kB).flags |= kFlagMajorRoad; },
         0, MoveMode::Hasty, false, 1.2f},
        {"river off road, tracked", river_b, 0, MoveMode::Hasty, false, 27.5f},
        {"river off road, wheeled", river_b, 1, MoveMode::Hasty, false, 64.0f},
        {"river off road, on foot", river_b, 2, MoveMode::Hasty, false, 27.0f},
        {"a bridge cell off road still pays the river", bridge_b, 0, MoveMode::Hasty, false, 27.5f},
        {"a bridge on a road edge pays nothing more", [](Field& f) { road_ab(f); bridge_b(f); }, 0, MoveMode::Hasty, false, 1.2f},
        {"river off road, deliberate", river_b, 0, MoveMode::Deliberate, false, 27.5f * 1.5f},
        {"river off road, assault", river_b, 0, MoveMode::Assault, false, 27.5f * 1.15f},
        {"road march off road when planning", open, 0, MoveMode::RoadMarch, true, 2.5f * 1.8f},
        {"road march off road when moving", open, 0, MoveMode::RoadMarch, false, 2.5f},
        {"road march on road when planning", road_ab, 0, MoveMode::RoadMarch, true, 1.2f * 0.85f},
        {"road march on road when moving", road_ab, 0, MoveMode::RoadMarch, false, 1.2f * 0.85f},
        {"deliberate on road", road_ab, 0, MoveMode::Deliberate, false, 1.2f * 1.5f},
        {"assault on road", road_ab, 0, MoveMode::Assault, true, 1.2f * 1.15f},
        // 50 m over 500 m is a grade of 0.1: tracked factor 1.2.
        {"uphill off road", [](Field& f) { f.cell(kB).elevation = 50; }, 0, MoveMode::Hasty, false, 1.2f * 2.5f},
        // On a road the grade counts 0.7: 0.07, between 1.05 at 0.05 and 1.2 at 0.1.
        {"uphill on road", [](Field& f) { road_ab(f); f.cell(kB).elevation = 50; }, 0, MoveMode::Hasty, false,
         (1.05f + 0.4f * 0.15f) * 1.2f},
        // Downhill 0.1 counts as 0.06 uphill: 1.05 + 0.2 x 0.15.
        {"downhill off road", [](Field& f) { f.cell(kA).elevation = 50; }, 0, MoveMode::Hasty, false,
         (1.05f + 0.2f * 0.15f) * 2.5f},
    };
    for (const StepCase& k : cases) {
        Field f;
        k.prepare(f);
        const int32_t a = f.index(kA), b = f.index(kB);
        // The road flag comes from road_between, so cases that set up a road only get road prices
        // through a real link.
        const float cost = f.w.step_cost(k.mobility, k.mode, a, b, f.w.road_between(a, b), k.planning);
        EXPECT_NEAR(cost, k.expected, 1e-5f) << k.name;
    }
}

TEST(UnitStepCost, road_traffic_slows_only_moves_on_road_edges) {
    // The factor rises by 0.25 per civilian count on the destination cell and is capped at 2.0
    // from four onward. For example, three civilians give 1.2 × 1.75 = 2.1.
    const float factor_by_vehicles[] = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.0f, 2.0f};
    for (int32_t n = 0; n < 7; ++n) {
        Field f;
        f.road({kA, kB});
        const int32_t id = f.add(Side::Company, UnitType::TankPlt, kA);
        const int32_t a = f.index(kA), b = f.index(kB);
        if (n > 0) f.w.derived.civilians_on_cell[b] = n;
        EXPECT_NEAR(f.w.unit_step_cost(f.unit(id), a, b, false), 1.2f * factor_by_vehicles[n], 1e-5f) << n;
        // With the last argument true, the traffic is not charged and the plain road cost of 1.2
        // remains.
        EXPECT_FLOAT_EQ(f.w.unit_step_cost(f.unit(id), a, b, true), 1.2f) << n;
        // The same traffic on a cell reached off road is not met.
        const HexCoord c = hex_neighbour(kA, 5);
        if (n > 0) f.w.derived.civilians_on_cell[f.index(c)] = n;
        // Traffic on a cell reached off road leaves the open-ground 2.5.
        EXPECT_FLOAT_EQ(f.w.unit_step_cost(f.unit(id), a, f.index(c), false), 2.5f) << n;
    }
}

TEST(UnitStepCost, mobility_and_mode_come_from_the_unit) {
    Field f;
    const int32_t rifles = f.add(Side::Company, UnitType::RiflePlt, kA);
    const int32_t odd = f.add(Side::Company, UnitType::TankPlt, {20, 20});
    f.unit(odd).type = UnitType(9);  // a type byte above 6 moves wheeled
    f.unit(rifles).move_mode = MoveMode::Deliberate;
    const int32_t a = f.index(kA), b = f.index(kB);
    // The rifle platoon moves on foot: open ground 7.0, times 1.5 for Deliberate, gives 10.5.
    EXPECT_FLOAT_EQ(f.w.unit_step_cost(f.unit(rifles), a, b, false), 7.0f * 1.5f);
    // Open ground for a wheeled unit costs 4.0.
    EXPECT_FLOAT_EQ(f.w.unit_step_cost(f.unit(odd), a, b, false), 4.0f);
    f.water(kB);
    EXPECT_FLOAT_EQ(f.w.unit_step_cost(f.unit(odd), a, b, false), -1.0f);
}

TEST(RemainingPathMinutes, sums_the_steps_left_with_traffic) {
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, kA);
    EXPECT_FLOAT_EQ(f.w.remaining_path_minutes(f.unit(id)), 0.0f);  // halted
    const HexCoord c{12, 10}, d{13, 10};
    f.road({kB, c});
    f.w.derived.civilians_on_cell[f.index(c)] = 2;
    f.set_path(id, {kB, c, d});
    // The path costs kA→kB open 2.5, plus kB→c on road with two civilians 1.2 × 1.5 = 1.8, plus
    // c→d open 2.5, for 6.8 in all.
    EXPECT_FLOAT_EQ(f.w.remaining_path_minutes(f.unit(id)), 2.5f + 1.2f * 1.5f + 2.5f);
    // Progress on the current step is not taken off; the steps already walked are.
    f.unit(id).step_progress = 2.0f;
    f.unit(id).hex = kB;
    f.unit(id).path_index = 1;
    // With path_index 1 only kB→c and c→d remain, giving 4.3. The 2.0 of progress is ignored.
    EXPECT_FLOAT_EQ(f.w.remaining_path_minutes(f.unit(id)), 1.2f * 1.5f + 2.5f);
}

// A map of two land masses split by a column of water at column 30.
struct TwoShores : Field {
    TwoShores() {
        for (int32_t row = 0; row < 64; ++row) water({30, row});
        relabel();
    }
};

TEST(RouteEstimate, found_with_minutes_and_lengths_or_not_found) {
    TwoShores f;
    // Along a road of five edges: 5 x 1.2 minutes, 2.5 km, all of it on the road.
    f.road({{10, 20}, {11, 20}, {12, 20}, {13, 20}, {14, 20}, {15, 20}});
    // The path lists the five cells after the start and ends on the goal. Five edges give 2.5 km,
    // or 0.5 km a hex.
    RouteEstimate r = f.w.route_estimate({10, 20}, {15, 20}, 0, MoveMode::Hasty);
    EXPECT_TRUE(r.found);
    EXPECT_NEAR(r.minutes, 6.0f, 1e-5f);
    EXPECT_NEAR(r.km, 2.5f, 1e-5f);
    EXPECT_NEAR(r.road_km, 2.5f, 1e-5f);
    ASSERT_EQ(r.path.size(), 5u);
    EXPECT_EQ(r.path.back(), f.index({15, 20}));

    // Road march across open ground is searched with the penalty but timed without it.
    r = f.w.route_estimate({10, 40}, {14, 40}, 0, MoveMode::RoadMarch);
    EXPECT_TRUE(r.found);
    EXPECT_NEAR(r.minutes, 4 * 2.5f, 1e-5f);
    EXPECT_NEAR(r.km, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(r.road_km, 0.0f);

    r = f.w.route_estimate({10, 40}, {10, 40}, 1, MoveMode::Hasty);
    EXPECT_TRUE(r.found);
    EXPECT_FLOAT_EQ(r.minutes, 0.0f);
    EXPECT_TRUE(r.path.empty());

    struct Refused {
        const char* name;
        HexCoord from, to;
        int32_t mobility;
    };
    // Each refusal must leave every field at zero and the path empty.
    const Refused refused[] = {
        {"to a water hex", {10, 40}, {30, 40}, 0},
        {"across water to the other shore", {10, 40}, {40, 40}, 0},
        {"mobility 3", {10, 40}, {14, 40}, 3},
        {"mobility -1", {10, 40}, {14, 40}, -1},
        {"off the map", {10, 40}, {64, 40}, 0},
    };
    for (const Refused& k : refused) {
        r = f.w.route_estimate(k.from, k.to, k.mobility, MoveMode::Hasty);
        EXPECT_FALSE(r.found) << k.name;
        EXPECT_FLOAT_EQ(r.minutes, 0.0f) << k.name;
        EXPECT_FLOAT_EQ(r.km, 0.0f) << k.name;
        EXPECT_TRUE(r.path.empty()) << k.name;
    }
}

// plan_leg is a dry run. It must not use up path_plans, post events, move the unit, change its
// mode or add units, even with a known enemy near the leg.
TEST(PlanLeg, answers_the_minutes_of_a_leg_and_leaves_the_world_unchanged) {
    TwoShores f;
    const int32_t hq = f.add(Side::Company, UnitType::HQ, {5, 5}, "Quarn HQ");
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {6, 5}, "1st Tank");
    // An enemy known close to the leg: a real plan in road march would deploy with a message.
    const int32_t enemy = f.add(Side::Hostile, UnitType::TankPlt, {16, 14});
    f.seen(enemy, 0);
    f.w.scratch.path_plans = 7;
    const HexCoord before_hex = f.unit(tank).hex;
    const MoveMode before_mode = f.unit(tank).move_mode;

    // Filled beforehand to show that plan_leg replaces its contents.
    std::vector<int32_t> path = {1, 2, 3};
    // Open ground, 4 hexes along row 10, in road march that drops to Hasty: 4 x 2.5 minutes.
    const float minutes = f.w.plan_leg(tank, {10, 10}, {14, 10}, MoveMode::RoadMarch, path);
    EXPECT_NEAR(minutes, 10.0f, 1e-5f);
    ASSERT_EQ(path.size(), 4u);
    EXPECT_EQ(path.back(), f.index({14, 10}));
    EXPECT_EQ(f.w.scratch.path_plans, 7);
    EXPECT_TRUE(f.w.events.empty());
    EXPECT_EQ(f.unit(tank).hex, before_hex);
    EXPECT_EQ(f.unit(tank).move_mode, before_mode);
    EXPECT_TRUE(f.unit(tank).halted());
    EXPECT_EQ(f.w.units.size(), 3u);
    (void)hq;

    // A leg that starts on its goal costs zero and clears the path.
    EXPECT_FLOAT_EQ(f.w.plan_leg(tank, {10, 10}, {10, 10}, MoveMode::Hasty, path), 0.0f);
    EXPECT_TRUE(path.empty());
    EXPECT_FLOAT_EQ(f.w.plan_leg(tank, {10, 10}, {30, 10}, MoveMode::Hasty, path), -1.0f);  // water goal
    EXPECT_FLOAT_EQ(f.w.plan_leg(tank, {10, 10}, {40, 10}, MoveMode::Hasty, path), -1.0f);  // other shore
    EXPECT_FLOAT_EQ(f.w.plan_leg(tank, {30, 10}, {20, 10}, MoveMode::Hasty, path), -1.0f);  // from water
    EXPECT_TRUE(path.empty());
    EXPECT_FLOAT_EQ(f.w.plan_leg(tank, {-1, 10}, {20, 10}, MoveMode::Hasty, path), -1.0f);
    // 99 is no unit's index, so the leg is refused.
    EXPECT_FLOAT_EQ(f.w.plan_leg(99, {10, 10}, {20, 10}, MoveMode::Hasty, path), -1.0f);
    f.unit(tank).alive = false;
    EXPECT_FLOAT_EQ(f.w.plan_leg(tank, {10, 10}, {14, 10}, MoveMode::Hasty, path), -1.0f);
    EXPECT_EQ(f.w.scratch.path_plans, 7);
    EXPECT_TRUE(f.w.events.empty());
}

TEST(PlanLeg, keeps_clear_of_known_enemies_like_a_real_plan) {
    Field f;
    const int32_t tank = f.add(Side::Company, UnitType::TankPlt, {40, 40});
    const int32_t enemy = f.add(Side::Hostile, UnitType::TankPlt, {12, 10});
    f.seen(enemy, 0);
    std::vector<int32_t> path;
    // The straight row is barred at (12, 10): one hex more around it.
    EXPECT_NEAR(f.w.plan_leg(tank, {10, 10}, {14, 10}, MoveMode::Hasty, path), 5 * 2.5f, 1e-5f);
    for (int32_t cell : path) EXPECT_NE(cell, f.index({12, 10}));
    // An assault plans straight through.
    EXPECT_NEAR(f.w.plan_leg(tank, {10, 10}, {14, 10}, MoveMode::Assault, path), 4 * 2.5f * 1.15f, 1e-4f);
}

}  // namespace
}  // namespace quarn
