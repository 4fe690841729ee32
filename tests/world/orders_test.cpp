/*
 * Tests the order layer. Order calls compute a command delay, store the order as pending with a
 * due minute, and apply_pending_orders makes it current once that minute arrives, subject to the
 * same ten-search budget as movement. The Company fixture gives an HQ and a tank two hexes away.
 * From it the tests trace how delays shrink for continuations and route adjustments, which inputs
 * are refused with -1 and leave the unit unchanged, and how stance and stand-off settings are
 * clamped and deferred. They also cover how regroup and fall-back points are derived; a final test
 * checks the enum name lookups and their fallback text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/check.h"
#include "world/field_fixture.h"
#include "world/orders.h"
#include "world/world.h"

namespace quarn {
namespace {

using test::Field;
using test::wp;

// A company HQ at (10, 10) and a tank platoon two hexes east of it: a command delay of 6 + 4 = 10.
struct Company : Field {
    // Added in this order, the HQ and the tank take ids 0 and 1, so ids_outside_the_table treats 2
    // as outside.
    int32_t hq = add(Side::Company, UnitType::HQ, {10, 10}, "Quarn HQ");
    int32_t tank = add(Side::Company, UnitType::TankPlt, {12, 10}, "1st Tank", "4x T-55A");
};

TEST(CommandDelayBase, company_platoon_near_its_hq_takes_ten_minutes) {
    Company c;
    ASSERT_EQ(c.w.command_delay(c.tank), 10);
    ASSERT_EQ(c.w.command_delay(c.hq), 6);
}

TEST(OrderDelay, continuation_switch_to_assault_and_halted_unit) {
    struct Case {
        const char* name;
        bool moving;
        MoveMode current;
        MoveMode ordered;
        int32_t expected;
    };
    // A moving unit whose mode change neither enters nor leaves Assault continues at 2 minutes.
    // Switching to or from Assault costs the full 10, and a halted unit pays 10 + 5.
    const Case cases[] = {
        {"hasty on to road march continues", true, MoveMode::Hasty, MoveMode::RoadMarch, 2},
        {"deliberate on to hasty continues", true, MoveMode::Deliberate, MoveMode::Hasty, 2},
        {"assault on to assault continues", true, MoveMode::Assault, MoveMode::Assault, 2},
        {"hasty switched to assault takes the full delay", true, MoveMode::Hasty, MoveMode::Assault, 10},
        {"assault switched to hasty takes the full delay", true, MoveMode::Assault, MoveMode::Hasty, 10},
        {"a halted unit adds 5", false, MoveMode::Hasty, MoveMode::Hasty, 15},
    };
    for (const Case& k : cases) {
        Company c;
        Unit& t = c.unit(c.tank);
        t.move_mode = k.current;
        if (k.moving) c.set_path(c.tank, {{13, 10}, {14, 10}});
        // Far enough (more than 2000 m) that no adjustment discount applies.
        EXPECT_EQ(c.w.order_move(c.tank, {30, 30}, k.ordered), k.expected) << k.name;
        // Every accepted order sets pending and due_at = minute + delay.
        EXPECT_TRUE(t.pending) << k.name;
        EXPECT_EQ(t.due_at, c.w.minute + k.expected) << k.name;
    }
}

TEST(OrderDelay, a_waypoint_left_sets_the_mode_that_is_replaced) {
    Company c;
    Unit& t = c.unit(c.tank);
    t.route = {wp({20, 10}, MoveMode::Assault)};
    t.move_mode = MoveMode::Hasty;
    c.set_path(c.tank, {{13, 10}, {14, 10}});
    // The current mode is taken from the route's waypoint (Assault), not the unit's Hasty.
    // Ordering Assault is therefore a continuation at 2, and ordering Hasty is a switch at 10.
    EXPECT_EQ(c.w.order_move(c.tank, {40, 40}, MoveMode::Assault), 2);
    EXPECT_EQ(c.w.order_move(c.tank, {40, 40}, MoveMode::Hasty), 10);
}

TEST(OrderDelay, adjustments_within_thirty_minutes_lose_their_discount) {
    // A halted tank ordered 3 hexes along its row: its whole route lies within 2000 m of where it
    // stands, so every order is an adjustment of the empty route, plus 5 for being halted.
    Company c;
    Unit& t = c.unit(c.tank);
    bool adjust = false;
    const std::vector<Waypoint> near = {wp({15, 10})};
    const int64_t start = c.w.minute;

    EXPECT_EQ(c.w.order_route(c.tank, near, adjust), 5 + 5);  // ceil(10 x 0.5)
    EXPECT_TRUE(adjust);
    // adjust_count and last_adjust track the run of adjustments that sets the next discount.
    EXPECT_EQ(t.adjust_count, 1);
    EXPECT_EQ(t.last_adjust, start);
    c.w.minute = start + 10;
    EXPECT_EQ(c.w.order_route(c.tank, near, adjust), 8 + 5);  // ceil(10 x 0.75)
    EXPECT_EQ(t.adjust_count, 2);
    c.w.minute = start + 40;  // 30 minutes after the last adjustment: still in the window
    EXPECT_EQ(c.w.order_route(c.tank, near, adjust), 10 + 5);
    EXPECT_EQ(t.adjust_count, 3);
    c.w.minute = start + 71;  // 31 quiet minutes: the window starts again
    EXPECT_EQ(c.w.order_route(c.tank, near, adjust), 5 + 5);
    EXPECT_EQ(t.adjust_count, 1);
    // A route that is not an adjustment resets the count.
    EXPECT_EQ(c.w.order_route(c.tank, {wp({40, 40})}, adjust), 10 + 5);
    EXPECT_FALSE(adjust);
    EXPECT_EQ(t.adjust_count, 0);
}

TEST(OrderDelay, adjustment_of_the_hq_rounds_up_and_keeps_at_least_three_minutes) {
    Company c;
    bool adjust = false;
    // 6 x 0.5 = 3, 6 x 0.75 = 4.5 -> 5, 6 x 1 = 6; each + 5 halted.
    EXPECT_EQ(c.w.order_route(c.hq, {wp({12, 11})}, adjust), 3 + 5);
    EXPECT_EQ(c.w.order_route(c.hq, {wp({12, 11})}, adjust), 5 + 5);
    EXPECT_EQ(c.w.order_route(c.hq, {wp({12, 11})}, adjust), 6 + 5);
}

TEST(OrderDelay, a_continuation_does_not_touch_the_adjustment_counters) {
    Company c;
    Unit& t = c.unit(c.tank);
    t.adjust_count = 2;
    t.last_adjust = c.w.minute - 5;
    c.set_path(c.tank, {{13, 10}, {14, 10}});
    bool adjust = false;
    // A moving tank given a far route is a continuation at 2 minutes, and the adjustment counter
    // and its minute stay as they were.
    EXPECT_EQ(c.w.order_route(c.tank, {wp({40, 40})}, adjust), 2);
    EXPECT_EQ(t.adjust_count, 2);
    EXPECT_EQ(t.last_adjust, c.w.minute - 5);
}

// The fields an order may change, to check that a refusal changes none of them.
struct OrderState {
    bool pending;
    OrderKind pending_kind;
    int64_t due_at;
    size_t pending_route;
    int32_t adjust_count;
    int64_t last_adjust;
    bool stance_pending;
    // The defaulted operator== compares field by field; pending_route is reduced to its size.
    bool operator==(const OrderState&) const = default;
};

OrderState state_of(const Unit& u) {
    return {u.pending, u.pending_kind, u.due_at, u.pending_route.size(), u.adjust_count, u.last_adjust,
            u.stance_pending};
}

TEST(OrderRefusal, every_refusal_answers_minus_one_and_leaves_the_unit_untouched) {
    struct Case {
        const char* name;
        std::vector<Waypoint> route;
        void (*prepare)(Company&);
    };
    const auto none = [](Company&) {};
    std::vector<Waypoint> seventeen;
    for (int i = 0; i < 17; ++i) seventeen.push_back(wp({20 + i, 20}));
    // Each case breaks one rule: too many or no waypoints, a water, off-map or negative hex, a
    // halt of 61 or -1, a shape of 4 or -2, mode 4, or a militia, dead or routed supply column
    // unit.
    const Case cases[] = {
        {"17 waypoints", seventeen, none},
        {"no waypoint", {}, none},
        {"a water hex", {wp({20, 20}), wp({30, 30})}, [](Company& c) { c.water({30, 30}); }},
        {"a hex off the map", {wp({64, 10})}, none},
        {"a negative hex", {wp({-1, -1})}, none},
        {"halt 61", {wp({20, 20}, MoveMode::Hasty, 61)}, none},
        {"halt -1", {wp({20, 20}, MoveMode::Hasty, -1)}, none},
        {"shape 4", {wp({20, 20}, MoveMode::Hasty, 0, 4)}, none},
        {"shape -2", {wp({20, 20}, MoveMode::Hasty, 0, -2)}, none},
        {"mode 4", {wp({20, 20}, MoveMode(4))}, none},
        {"a militia unit", {wp({20, 20})}, [](Company& c) { c.unit(c.tank).militia = true; }},
        {"a dead unit", {wp({20, 20})}, [](Company& c) { c.unit(c.tank).alive = false; }},
        {"a supply column on a route", {wp({20, 20})},
         [](Company& c) {
             c.unit(c.tank).type = UnitType::SupplyCol;
             c.unit(c.tank).convoy_route = 0;
         }},
    };
    for (const Case& k : cases) {
        Company c;
        k.prepare(c);
        // relabel runs after prepare so that a water edit is seen.
        c.relabel();
        const OrderState before = state_of(c.unit(c.tank));
        // adjust starts true to show that route_delay clears it on refusal.
        bool adjust = true;
        EXPECT_EQ(c.w.route_delay(c.tank, k.route, adjust), -1) << k.name;
        EXPECT_FALSE(adjust) << k.name;
        // route_delay only computes a delay; order_route must refuse the same input and leave
        // every OrderState field as it was.
        EXPECT_EQ(c.w.order_route(c.tank, k.route, adjust), -1) << k.name;
        EXPECT_EQ(state_of(c.unit(c.tank)), before) << k.name;
    }
}

TEST(OrderRefusal, militia_refuse_every_order_kind_and_setting) {
    Company c;
    const int32_t carrier = c.add(Side::Company, UnitType::MechPlt, {14, 10}, "1st Mech", "3x BMP-1");
    c.w.add_dismounts(carrier);
    for (int32_t id : {c.tank, carrier}) c.unit(id).militia = true;
    // can_dismount still holds for the militia carrier, so its unchanged state shows that
    // order_dismount and order_mount refuse it outright.
    const OrderState before = state_of(c.unit(carrier));
    EXPECT_EQ(c.w.order_hold(c.tank), -1);
    EXPECT_EQ(c.w.order_move(c.tank, {20, 20}, MoveMode::Hasty), -1);
    EXPECT_EQ(c.w.order_fall_back(c.tank), -1);
    EXPECT_EQ(c.w.order_regroup(c.tank, false), -1);
    EXPECT_EQ(c.w.order_regroup(c.tank, true), -1);
    EXPECT_EQ(c.w.order_rejoin(c.tank), -1);
    EXPECT_EQ(c.w.set_stance(c.tank, 1, 1), -1);
    EXPECT_EQ(c.w.set_standoff(c.tank, 5), -1);
    ASSERT_TRUE(c.w.can_dismount(carrier));
    EXPECT_EQ(c.w.order_dismount(carrier), -1);
    EXPECT_EQ(c.w.order_mount(carrier), -1);
    EXPECT_EQ(state_of(c.unit(carrier)), before);
    EXPECT_FALSE(c.w.can_take_orders(c.tank));
}

TEST(OrderRefusal, ids_outside_the_table) {
    Company c;
    bool adjust = false;
    // Company holds only ids 0 and 1, so -1, 2 and 1000 all fall outside the table.
    for (int32_t id : {-1, 2, 1000}) {
        EXPECT_EQ(c.w.order_hold(id), -1);
        EXPECT_EQ(c.w.order_move(id, {20, 20}, MoveMode::Hasty), -1);
        EXPECT_EQ(c.w.route_delay(id, {wp({20, 20})}, adjust), -1);
        EXPECT_EQ(c.w.set_stance(id, 0, 0), -1);
        EXPECT_EQ(c.w.order_dismount(id), -1);
        EXPECT_EQ(c.w.order_mount(id), -1);
        EXPECT_FALSE(c.w.can_take_orders(id));
    }
}

TEST(CanTakeOrders, supply_column_only_while_it_works_no_route) {
    Company c;
    const int32_t column = c.add(Side::Company, UnitType::SupplyCol, {9, 10}, "Supply Column");
    // A fresh supply column takes orders. Once convoy_route is 3 it refuses hold and
    // can_take_orders is false, yet set_stance still succeeds.
    EXPECT_TRUE(c.w.can_take_orders(column));
    c.unit(column).convoy_route = 3;
    EXPECT_FALSE(c.w.can_take_orders(column));
    // A supply column on a route may still change its stance.
    EXPECT_GE(c.w.set_stance(column, 2, -1), 0);
    EXPECT_EQ(c.w.order_hold(column), -1);
}

TEST(SingleOrders, set_the_pending_order_and_its_mode) {
    Company c;
    Unit& t = c.unit(c.tank);
    t.move_mode = MoveMode::Deliberate;
    // Hold sets pending_mode to Hasty even though the tank is Deliberate, targets the unit's own
    // hex and stamps issued_at.
    EXPECT_EQ(c.w.order_hold(c.tank), 10);
    EXPECT_EQ(t.pending_kind, OrderKind::Hold);
    EXPECT_EQ(t.pending_mode, MoveMode::Hasty);
    EXPECT_EQ(t.pending_target, t.hex);
    EXPECT_EQ(t.issued_at, c.w.minute);
    // Halted: a fall-back and a regroup add 5.
    EXPECT_EQ(c.w.order_fall_back(c.tank), 15);
    EXPECT_EQ(t.pending_kind, OrderKind::FallBack);
    EXPECT_EQ(c.w.order_regroup(c.tank, true), 15);
    EXPECT_EQ(t.pending_kind, OrderKind::RestResupply);
    // Already falling back and moving: a continuation.
    c.set_path(c.tank, {{13, 10}}, OrderKind::FallBack);
    EXPECT_EQ(c.w.order_fall_back(c.tank), 2);
    EXPECT_EQ(c.w.order_regroup(c.tank, false), 10);
    EXPECT_EQ(t.pending_kind, OrderKind::Regroup);
}

TEST(SingleOrders, dismount_needs_a_team_aboard_with_squads_and_keeps_the_carrier_mode) {
    Company c;
    const int32_t carrier = c.add(Side::Company, UnitType::MechPlt, {13, 10}, "1st Mech", "3x BMP-1");
    EXPECT_EQ(c.w.order_dismount(carrier), -1);  // no team yet
    c.w.add_dismounts(carrier);
    const int32_t team = c.unit(carrier).team;
    c.unit(carrier).move_mode = MoveMode::RoadMarch;
    // Dismount costs exactly the carrier's command delay and keeps RoadMarch as its pending mode.
    EXPECT_EQ(c.w.order_dismount(carrier), c.w.command_delay(carrier));
    EXPECT_EQ(c.unit(carrier).pending_kind, OrderKind::Dismount);
    EXPECT_EQ(c.unit(carrier).pending_mode, MoveMode::RoadMarch);
    // A team with no active squads cannot dismount.
    c.unit(team).elements_active = 0;
    EXPECT_EQ(c.w.order_dismount(carrier), -1);
    c.unit(team).elements_active = 3;
    // Mount up needs the team on foot.
    EXPECT_EQ(c.w.order_mount(carrier), -1);
    c.unit(team).aboard = false;
    c.unit(team).alive = true;
    EXPECT_GE(c.w.order_mount(team), 0);
    EXPECT_EQ(c.unit(team).pending_kind, OrderKind::MountUp);
    // Five squads do not fit into two vehicles.
    c.unit(team).elements_active = 5;
    c.unit(carrier).elements_active = 2;
    EXPECT_FALSE(c.w.can_mount(carrier));
    EXPECT_FALSE(c.w.can_mount(team));
}

TEST(Stance, settings_wait_for_their_due_minute_and_stack_while_pending) {
    Company c;
    Unit& t = c.unit(c.tank);
    t.standoff_setting = 7;
    // In set_stance a -1 keeps a value. ROE 5 is capped to 2, break contact stays 0, and stand-off
    // copies the current 7.
    EXPECT_EQ(c.w.set_stance(c.tank, 5, -1), 10);
    EXPECT_TRUE(t.stance_pending);
    EXPECT_EQ(t.pending_roe, 2);             // capped
    EXPECT_EQ(t.pending_break_contact, 0);   // kept
    EXPECT_EQ(t.pending_standoff, 7);        // taken from the current setting
    EXPECT_EQ(t.stance_due, c.w.minute + 10);
    EXPECT_EQ(c.w.set_stance(c.tank, -1, 1), 10);
    EXPECT_EQ(t.pending_roe, 2);  // the pending value is the base now
    EXPECT_EQ(t.pending_break_contact, 1);
    struct Case {
        int32_t setting;
        int32_t stored;
    };
    // set_standoff clamps to 0 to 20 except that 254 and 255 are stored as given, so 253 becomes
    // 20 while 254 stays.
    for (const Case& k : {Case{30, 20}, Case{-5, 0}, Case{254, 254}, Case{255, 255}, Case{0, 0}, Case{20, 20},
                          Case{253, 20}, Case{1, 1}}) {
        EXPECT_EQ(c.w.set_standoff(c.tank, k.setting), 10);
        EXPECT_EQ(t.pending_standoff, k.stored) << k.setting;
    }
    EXPECT_EQ(t.pending_roe, 2);
    EXPECT_EQ(t.roe, Roe::FireAtWill);
    // Nothing applies before stance_due. After 9 minutes the stance is still pending; at 10 the
    // ROE becomes HoldFire, break contact LightLosses, and stand-off the last set value 1.
    c.w.minute += 9;
    c.w.apply_pending_orders();
    EXPECT_TRUE(t.stance_pending);
    c.w.minute += 1;
    c.w.apply_pending_orders();
    EXPECT_FALSE(t.stance_pending);
    EXPECT_EQ(t.roe, Roe::HoldFire);
    EXPECT_EQ(t.break_contact, BreakContact::LightLosses);
    EXPECT_EQ(t.standoff_setting, 1);
}

TEST(Stance, effective_standoff_by_side_and_world_default) {
    Company c;
    const int32_t enemy = c.add(Side::Hostile, UnitType::TankPlt, {40, 40});
    c.w.default_standoff = 254;
    EXPECT_EQ(c.w.effective_standoff(enemy), 0);                                   // 255 on another side
    EXPECT_EQ(c.w.effective_standoff(c.tank), c.unit(c.tank).weapon_range());      // 255 -> 254 -> range
    c.w.default_standoff = 6;
    // With a world default of 6 the tank gets 6, while its own setting of 254 gives 5 and a
    // hostile set to 3 gets 3.
    EXPECT_EQ(c.w.effective_standoff(c.tank), 6);
    c.unit(c.tank).standoff_setting = 254;
    EXPECT_EQ(c.w.effective_standoff(c.tank), 5);
    c.unit(enemy).standoff_setting = 3;
    EXPECT_EQ(c.w.effective_standoff(enemy), 3);
}

TEST(RegroupPoint, offsets_by_slot_from_the_commander) {
    Company c;
    // The tank is member 1 of the company: offset (-1, 0).
    EXPECT_EQ(c.w.regroup_point(c.tank), (HexCoord{9, 10}));
    EXPECT_EQ(c.w.regroup_point(c.hq), (HexCoord{10, 10}));
    // A moving commander is met at its destination.
    c.set_path(c.hq, {{11, 10}, {12, 11}, {20, 20}});
    // The moving HQ's base is the end of its path, (20, 20), so the tank's point becomes (19, 20);
    // water there falls back to the base itself.
    EXPECT_EQ(c.w.regroup_point(c.tank), (HexCoord{19, 20}));
    // Water at the offset: the base itself.
    c.water({19, 20});
    EXPECT_EQ(c.w.regroup_point(c.tank), (HexCoord{20, 20}));
}

TEST(FallBackPoint, six_kilometres_away_from_the_nearest_enemy_seen_within_an_hour) {
    Company c;
    const int32_t enemy = c.add(Side::Hostile, UnitType::TankPlt, {14, 10});
    // Not seen for 61 minutes: the regroup point.
    c.unit(enemy).last_seen[0] = c.w.minute - 61;
    EXPECT_EQ(c.w.fall_back_point(c.tank), c.w.regroup_point(c.tank));
    // Seen 60 minutes ago two hexes east: 12 hexes west along the row.
    c.unit(enemy).last_seen[0] = c.w.minute - 60;
    c.unit(enemy).last_known[0] = {14, 10};
    // The point lies 12 hexes (6 km at 500 m a hex) from the unit, directly away from the enemy:
    // from (12, 10) that is (0, 10).
    EXPECT_EQ(c.w.fall_back_point(c.tank), (HexCoord{0, 10}));
    // Known on the unit's own hex: its own hex.
    c.unit(enemy).last_known[0] = {12, 10};
    EXPECT_EQ(c.w.fall_back_point(c.tank), (HexCoord{12, 10}));
    // From five hexes nearer the west edge the point lies off the map: the regroup point.
    c.unit(enemy).last_known[0] = {9, 10};
    c.unit(c.tank).hex = {7, 10};
    EXPECT_EQ(c.w.regroup_point(c.tank), (HexCoord{9, 10}));
    // From (7, 10), twelve hexes west would be column -5, off the map, so the regroup point (9,
    // 10) is used.
    EXPECT_EQ(c.w.fall_back_point(c.tank), (HexCoord{9, 10}));
}

TEST(RouteAdjustment, the_two_kilometre_rule) {
    struct Case {
        const char* name;
        std::vector<Waypoint> route;  // of the unit at (10, 10), remaining route (20, 10) Hasty
        bool expected;
    };
    // A route counts as an adjustment when it stays near the old one: 4 hexes (2000 m) from the
    // old end qualify and 5 do not. A detour near the line from (10, 10) to (20, 10) qualifies
    // only if it also ends near the old end. An Assault waypoint replacing the Hasty one does not
    // qualify.
    const Case cases[] = {
        {"four hexes along a row from the old end are exactly 2000 m", {wp({24, 10})}, true},
        {"five hexes are beyond", {wp({25, 10})}, false},
        {"a detour near the line ending near the old end", {wp({15, 12}), wp({21, 10})}, true},
        {"near the line but ending far from the old end", {wp({15, 12})}, false},
        {"a waypoint far from the line", {wp({15, 16}), wp({20, 10})}, false},
        {"the old waypoint again", {wp({20, 10}, MoveMode::Deliberate)}, true},
        {"the old waypoint as an assault", {wp({20, 10}, MoveMode::Assault)}, false},
        {"an assault waypoint off the old route", {wp({19, 10}, MoveMode::Assault)}, false},
    };
    for (const Case& k : cases) {
        Field f;
        const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
        Unit& u = f.unit(id);
        u.route = {wp({20, 10})};
        EXPECT_EQ(u.is_route_adjustment(k.route), k.expected) << k.name;
    }
    Field f;
    const int32_t id = f.add(Side::Company, UnitType::TankPlt, {10, 10});
    Unit& u = f.unit(id);
    u.route = {wp({20, 10}, MoveMode::Assault)};
    // When both the old and the new waypoint are Assault, the route is an adjustment.
    EXPECT_TRUE(u.is_route_adjustment({wp({20, 10}, MoveMode::Assault)}));
    // A unit on a path without a route has nothing to adjust; a halted one adjusts around itself.
    u.route.clear();
    EXPECT_TRUE(u.is_route_adjustment({wp({13, 10})}));
    f.set_path(id, {{11, 10}});
    EXPECT_FALSE(u.is_route_adjustment({wp({11, 10})}));
    // Falling back, nothing counts as an adjustment.
    u.order = OrderKind::FallBack;
    u.route = {wp({20, 10})};
    bool adjust = true;
    // Under a FallBack order, route_delay still accepts the route but reports adjust as false, and
    // counts_as_adjustment agrees.
    EXPECT_GE(f.w.route_delay(id, {wp({20, 10})}, adjust), 0);
    EXPECT_FALSE(adjust);
    EXPECT_FALSE(f.w.counts_as_adjustment(id, {wp({20, 10})}));
}

TEST(PendingOrders, due_orders_wait_while_the_plan_budget_is_spent_but_stances_apply) {
    Company c;
    const int32_t tank2 = c.add(Side::Company, UnitType::TankPlt, {12, 12}, "2nd Tank");
    for (int32_t id : {c.tank, tank2}) {
        ASSERT_GE(c.w.order_move(id, {30, 10}, MoveMode::Hasty), 0);
        ASSERT_GE(c.w.set_stance(id, 2, 2), 0);
        c.unit(id).due_at = c.w.minute;
        c.unit(id).stance_due = c.w.minute;
    }
    // With path_plans at 10, neither due move applies, but both stances do, since they need no
    // search.
    c.w.scratch.path_plans = 10;
    c.w.apply_pending_orders();
    for (int32_t id : {c.tank, tank2}) {
        EXPECT_TRUE(c.unit(id).pending);
        EXPECT_TRUE(c.unit(id).halted());
        EXPECT_EQ(c.unit(id).roe, Roe::HoldFire);
        EXPECT_FALSE(c.unit(id).stance_pending);
    }
    // At 9, the first order's search brings the counter to 10 and the second order waits.
    c.w.scratch.path_plans = 9;
    c.w.apply_pending_orders();
    // The first plan fills the budget; the second order waits on.
    EXPECT_FALSE(c.unit(c.tank).pending);
    EXPECT_FALSE(c.unit(c.tank).halted());
    EXPECT_TRUE(c.unit(tank2).pending);
    EXPECT_EQ(c.w.scratch.path_plans, 10);
}

TEST(PendingOrders, an_order_becomes_current_on_its_due_minute) {
    Company c;
    const int32_t delay = c.w.order_move(c.tank, {20, 10}, MoveMode::Hasty);
    // The halted tank pays 10 + 5 = 15; after 14 ticks the order is still pending, and the 15th
    // tick makes it current.
    ASSERT_EQ(delay, 15);
    for (int i = 0; i < delay - 1; ++i) {
        c.w.tick();
        ASSERT_EQ(check_world(c.w), "");
    }
    EXPECT_TRUE(c.unit(c.tank).pending);
    // Drains earlier events so that events[0] is the move announcement.
    c.events();
    c.w.tick();
    EXPECT_EQ(check_world(c.w), "");
    const Unit& t = c.unit(c.tank);
    EXPECT_FALSE(t.pending);
    EXPECT_EQ(t.order, OrderKind::Move);
    ASSERT_EQ(t.route.size(), 1u);
    EXPECT_EQ(t.route[0].hex, (HexCoord{20, 10}));
    EXPECT_EQ(t.destination, (HexCoord{20, 10}));
    const std::vector<Event> events = c.events();
    ASSERT_FALSE(events.empty());
    // 8 hexes of open ground for a tank: 8 x 2.5 = 20 minutes.
    EXPECT_EQ(events[0].text, "1st Tank moving: 4 km, about 0h20.");
    EXPECT_EQ(events[0].kind, EventKind::Order);
}

TEST(PendingOrders, an_adjustment_keeps_the_progress_of_the_current_step) {
    Company c;
    Unit& t = c.unit(c.tank);
    t.route = {wp({16, 10})};
    c.set_path(c.tank, {{13, 10}, {14, 10}, {15, 10}, {16, 10}});
    t.step_progress = 1.5f;
    bool adjust = false;
    // Within 2000 m of the old route, so the new leg starts with the step already begun.
    ASSERT_GE(c.w.order_route(c.tank, {wp({17, 10}, MoveMode::Deliberate)}, adjust), 0);
    ASSERT_TRUE(adjust);
    t.due_at = c.w.minute;
    c.w.apply_pending_orders();
    EXPECT_FALSE(t.halted());
    EXPECT_EQ(t.path[0], c.index({13, 10}));
    EXPECT_FLOAT_EQ(t.step_progress, 1.5f);
    const std::vector<Event> events = c.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].text, "1st Tank adjusts its route.");
}

TEST(PendingOrders, hold_stops_the_unit_where_it_stands) {
    Company c;
    Unit& t = c.unit(c.tank);
    t.route = {wp({16, 10})};
    c.set_path(c.tank, {{13, 10}, {14, 10}});
    ASSERT_GE(c.w.order_hold(c.tank), 0);
    t.due_at = c.w.minute;
    // Hold clears the route, sets the destination to the current hex and posts no event.
    c.w.apply_pending_orders();
    EXPECT_TRUE(t.halted());
    EXPECT_TRUE(t.route.empty());
    EXPECT_EQ(t.order, OrderKind::Hold);
    EXPECT_EQ(t.destination, t.hex);
    EXPECT_TRUE(c.events().empty());
}

TEST(PendingOrders, regroup_and_rest_walk_to_the_regroup_point) {
    Company c;
    ASSERT_GE(c.w.order_regroup(c.tank, true), 0);
    c.unit(c.tank).due_at = c.w.minute;
    c.w.apply_pending_orders();
    const Unit& t = c.unit(c.tank);
    EXPECT_EQ(t.order, OrderKind::RestResupply);
    EXPECT_TRUE(t.resting);
    // The destination is the same regroup point (9, 10) found in RegroupPoint.
    EXPECT_EQ(t.destination, (HexCoord{9, 10}));
}

TEST(PendingOrders, rejoin_team_puts_a_detached_member_back_in_formation) {
    Company c;
    // Group 0 is led by the HQ and lists the tank as its only member.
    Group g;
    g.active = true;
    g.name = "Team A";
    g.leader = c.hq;
    g.members = {c.tank};
    g.target_known = true;
    c.w.groups.push_back(g);
    // Outside a group: refused at once.
    EXPECT_EQ(c.w.order_rejoin(c.tank), -1);
    c.unit(c.tank).group = 0;
    c.unit(c.hq).group = 0;
    EXPECT_EQ(c.w.order_rejoin(c.hq), -1);  // the leader
    c.unit(c.tank).in_formation = true;
    EXPECT_EQ(c.w.order_rejoin(c.tank), -1);  // already in formation, nothing pending
    c.unit(c.tank).in_formation = false;
    c.unit(c.tank).route = {wp({20, 20})};
    // order_rejoin refuses a unit outside a group, the leader, and a member already in formation
    // with nothing pending; otherwise it costs the command delay.
    const int32_t delay = c.w.order_rejoin(c.tank);
    EXPECT_EQ(delay, c.w.command_delay(c.tank));
    c.unit(c.tank).due_at = c.w.minute;
    c.w.apply_pending_orders();
    const Unit& t = c.unit(c.tank);
    EXPECT_TRUE(t.in_formation);
    EXPECT_TRUE(t.route.empty());
    // Applying the rejoin puts the tank in formation, clears its route, resets the group's
    // target_known and posts one non-pausing message.
    EXPECT_FALSE(c.w.groups[0].target_known);
    const std::vector<Event> events = c.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Tank rejoins Team A.");
    EXPECT_FALSE(events[0].pause);
}

// The stand-off stops the tank only when its next cell comes closer to a recent enemy than the
// stand-off. Assault ignores it, and an enemy seen 10 minutes ago counts while one seen 11 minutes
// ago does not.
TEST(StandoffStop, only_when_the_next_cell_closes_on_a_recent_enemy) {
    Company c;
    const int32_t enemy = c.add(Side::Hostile, UnitType::TankPlt, {17, 10});
    Unit& t = c.unit(c.tank);
    t.standoff_setting = 3;
    c.seen(enemy, 0, 10);  // 10 minutes: still recent
    c.set_path(c.tank, {{13, 10}, {14, 10}});
    // Distance 5, stand-off 3: the next cell (13, 10) lies 4 from it, not closer than 3.
    EXPECT_FALSE(c.w.standoff_stop(c.tank));
    // From (14, 10) the next cell (15, 10) lies 2 from the enemy at (17, 10).
    t.hex = {14, 10};
    c.set_path(c.tank, {{15, 10}});
    EXPECT_TRUE(c.w.standoff_stop(c.tank));  // 2 < min(3, 3)
    t.move_mode = MoveMode::Assault;
    EXPECT_FALSE(c.w.standoff_stop(c.tank));
    t.move_mode = MoveMode::Hasty;
    c.seen(enemy, 0, 11);
    EXPECT_FALSE(c.w.standoff_stop(c.tank));
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Each name lookup maps an index to its text and returns Unknown for the first value past the
// table, and for 255 on break contact.
TEST(OrderTexts, every_enum_value_has_its_text_and_nothing_reads_outside) {
    const char* kinds[] = {"Hold", "Move", "Fall back", "Regroup", "Rest & resupply", "Dismount", "Mount up",
                           "Rejoin team"};
    for (uint8_t k = 0; k < 8; ++k) EXPECT_STREQ(order_kind_name(k), kinds[k]);
    EXPECT_STREQ(order_kind_name(8), "Unknown");
    const char* modes[] = {"Hasty", "Road march", "Deliberate", "Assault"};
    for (uint8_t m = 0; m < 4; ++m) EXPECT_STREQ(move_mode_name(m), modes[m]);
    EXPECT_STREQ(move_mode_name(4), "Unknown");
    EXPECT_STREQ(roe_name(0), "Fire at will");
    EXPECT_STREQ(roe_name(1), "Return fire");
    EXPECT_STREQ(roe_name(2), "Hold fire");
    EXPECT_STREQ(roe_name(3), "Unknown");
    EXPECT_STREQ(break_contact_name(0), "Heavy losses");
    EXPECT_STREQ(break_contact_name(1), "Light losses");
    EXPECT_STREQ(break_contact_name(2), "Never");
    EXPECT_STREQ(break_contact_name(255), "Unknown");
}

}  // namespace
}  // namespace quarn
