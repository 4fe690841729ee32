// The team methods and get_groups, called by name as scripts call them.

#include <string>
#include <vector>

#include "binding_fixture.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::PackedInt32Array;
using godot::String;
using godot::Variant;
using godot::Vector2i;
using quarn::HexCoord;
using quarn::Side;
using quarn::UnitType;

// The shared test world with a company HQ and two tank platoons, and a hostile platoon.
class TeamMethods : public WorldMethods {
protected:
    // These ids stay -1 until SetUp adds the units.
    int32_t hq = -1, tank1 = -1, tank2 = -1, enemy = -1;

    void SetUp() override {
        WorldMethods::SetUp();
        hq = add(Side::Company, UnitType::HQ, {20, 20}, "Quarn HQ");
        tank1 = add(Side::Company, UnitType::TankPlt, {22, 20}, "1st Tank");
        tank2 = add(Side::Company, UnitType::TankPlt, {24, 20}, "2nd Tank");
        enemy = add(Side::Hostile, UnitType::TankPlt, {50, 50}, "Hostile");
    }

    // Converts the ids to the packed array that create_group takes.
    static PackedInt32Array ids(const std::vector<int32_t>& v) {
        PackedInt32Array a;
        for (int32_t id : v) a.push_back(id);
        return a;
    }
    int32_t create_team(const std::vector<int32_t>& v, int32_t leader) {
        // Returns the new team id, or -1 when the world refuses the team.
        return int32_t(call(o, "create_group", {ids(v), leader}));
    }
};

TEST_F(TeamMethods, create_group_makes_no_team_when_any_id_is_bad_or_not_the_players) {
    // Id 99 is past the four units, so the whole team is refused even though tank1 and tank2 are
    // valid.
    EXPECT_EQ(create_team({tank1, 99, tank2}, tank1), -1);
    EXPECT_EQ(create_team({tank1, -1}, tank1), -1);
    EXPECT_EQ(create_team({tank1, enemy}, tank1), -1);
    // The world's own test: the leader must be listed.
    EXPECT_EQ(create_team({tank1, tank2}, hq), -1);
    // The refusals left no group behind and left tank1 unassigned.
    EXPECT_TRUE(w->groups.empty());
    EXPECT_EQ(unit(tank1).group, -1);
    // With nothing created before it, the first accepted team gets id 0.
    EXPECT_EQ(create_team({tank1, tank2}, tank1), 0);
}

TEST_F(TeamMethods, get_groups_lists_the_players_active_teams_in_table_order) {
    ASSERT_EQ(create_team({tank1, hq, tank2}, hq), 0);
    // The arguments are team id, shape and spacing; shape 3 is read back as Wedge.
    ASSERT_TRUE(bool(call(o, "set_group_shape", {0, 3, 4})));
    const Array groups = call(o, "get_groups");
    ASSERT_EQ(groups.size(), 1);
    Dictionary d = groups[0];
    const char* const keys[] = {"id", "name", "color", "leader", "units", "shape", "shape_name", "spacing",
                                "zone_hexes"};
    const Array got_keys = d.keys();
    ASSERT_EQ(got_keys.size(), 9);
    // The key order is part of what scripts see, so it is checked position by position.
    for (int64_t i = 0; i < 9; ++i) EXPECT_EQ(String(got_keys[i]), String(keys[i]));
    EXPECT_EQ(int32_t(d["id"]), 0);
    // Team 0 is named Team A.
    EXPECT_EQ(String(d["name"]), String("Team A"));
    EXPECT_EQ(int32_t(d["color"]), 0);
    EXPECT_EQ(int32_t(d["leader"]), hq);
    const PackedInt32Array units = d["units"];
    ASSERT_EQ(units.size(), 3);
    // The members come back in unit table order, hq, tank1, tank2, not in the order given to
    // create_group.
    EXPECT_EQ(units[0], hq);
    EXPECT_EQ(units[1], tank1);
    EXPECT_EQ(units[2], tank2);
    EXPECT_EQ(int32_t(d["shape"]), 3);
    EXPECT_EQ(String(d["shape_name"]), String("Wedge"));
    EXPECT_EQ(int32_t(d["spacing"]), 4);
    EXPECT_EQ(int32_t(d["zone_hexes"]), 8);  // an HQ leads

    // A disbanded team and another side's team are left out; a shape above 3 reads Keep layout.
    ASSERT_EQ(create_team({tank1}, tank1), 1);  // takes tank1 out of Team A
    // Shape 9 is past the named shapes and is read as Keep layout.
    w->groups[1].shape = quarn::GroupShape(9);
    quarn::Group theirs;
    theirs.active = true;
    theirs.side = Side::Hostile;
    theirs.leader = enemy;
    // The hostile team takes id 2 and must not be listed.
    w->groups.push_back(theirs);
    ASSERT_TRUE(bool(call(o, "disband_group", {0})));
    const Array after = call(o, "get_groups");
    ASSERT_EQ(after.size(), 1);
    Dictionary t = after[0];
    // After team 0 is disbanded the remaining team keeps id 1 and the name Team B.
    EXPECT_EQ(int32_t(t["id"]), 1);
    EXPECT_EQ(String(t["name"]), String("Team B"));
    EXPECT_EQ(String(t["shape_name"]), String("Keep layout"));
    // A tank leader gives 2 zone hexes, against 8 under an HQ.
    EXPECT_EQ(int32_t(t["zone_hexes"]), 2);
}

TEST_F(TeamMethods, every_team_method_refuses_a_team_that_is_not_the_players) {
    quarn::Group theirs;
    theirs.active = true;
    theirs.side = Side::Hostile;
    theirs.formation = 1;
    theirs.leader = enemy;
    w->groups.push_back(theirs);
    // The hostile unit really belongs to group 0, so the refusals below come from the side check
    // and not from an empty team.
    unit(enemy).group = 0;
    Array route;
    Dictionary wp;
    wp["hex"] = Vector2i(40, 40);
    route.push_back(wp);
    EXPECT_FALSE(bool(call(o, "disband_group", {0})));
    EXPECT_FALSE(bool(call(o, "set_group_shape", {0, 1, 3})));
    EXPECT_EQ(int32_t(call(o, "order_group_move", {0, Vector2i(40, 40), 0})), -1);
    EXPECT_EQ(int32_t(call(o, "order_group_hold", {0})), -1);
    EXPECT_EQ(int32_t(call(o, "order_group_route", {0, route})), -1);
    // Nothing changed: the team is still active, its shape is still the default, and no order is
    // pending on its leader.
    EXPECT_TRUE(w->groups[0].active);
    EXPECT_EQ(w->groups[0].shape, quarn::GroupShape::KeepLayout);
    EXPECT_FALSE(unit(enemy).pending);
    // Ids outside the table are refused the same way.
    for (int32_t gid : {-1, 1, 4096}) {
        EXPECT_FALSE(bool(call(o, "disband_group", {gid})));
        EXPECT_EQ(int32_t(call(o, "order_group_hold", {gid})), -1);
    }
}

TEST_F(TeamMethods, group_orders_reach_the_leader_with_the_mode_clamped_and_the_route_read) {
    ASSERT_EQ(create_team({tank1, tank2}, tank1), 0);
    struct Case {
        int32_t mode;
        quarn::MoveMode stored;
    };
    // Mode 7 is clamped to Assault and -2 to Hasty.
    for (const Case k : {Case{7, quarn::MoveMode::Assault}, Case{-2, quarn::MoveMode::Hasty}}) {
        // A move order answers a positive value, and it lands on the leader's pending fields.
        EXPECT_GT(int32_t(call(o, "order_group_move", {0, Vector2i(30, 30), k.mode})), 0);
        EXPECT_EQ(unit(tank1).pending_mode, k.stored) << k.mode;
    }
    EXPECT_GT(int32_t(call(o, "order_group_move", {0, Vector2i(31, 30)})), 0);  // mode defaults to 0
    EXPECT_EQ(unit(tank1).pending_mode, quarn::MoveMode::Hasty);
    EXPECT_EQ(unit(tank1).pending_target, (HexCoord{31, 30}));

    Array route;
    for (const Vector2i hex : {Vector2i(30, 25), Vector2i(35, 25)}) {
        Dictionary wp;
        wp["hex"] = hex;
        wp["mode"] = 1;
        wp["halt"] = 90;
        wp["shape"] = 2;
        route.push_back(wp);
    }
    // tank2 gets an order of its own first, to show that a route order clears it.
    unit(tank2).pending = true;
    EXPECT_GT(int32_t(call(o, "order_group_route", {0, route})), 0);
    const std::vector<quarn::Waypoint>& r = unit(tank1).pending_route;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].hex, (HexCoord{35, 25}));
    // The halt of 90 is stored as 60.
    EXPECT_EQ(r[1].halt, 60);
    EXPECT_EQ(r[1].shape, 2);
    EXPECT_FALSE(unit(tank2).pending) << "the member keeping formation dropped its own order";

    // A route the world refuses changes nothing.
    Array refused;
    Dictionary bad;  // no hex: (-1, -1)
    refused.push_back(bad);
    unit(tank2).pending = true;
    // A waypoint with no hex is read as (-1, -1), so the world refuses the route and answers -1.
    EXPECT_EQ(int32_t(call(o, "order_group_route", {0, refused})), -1);
    EXPECT_TRUE(unit(tank2).pending);
    // The leader's earlier two-waypoint route is still in place.
    EXPECT_EQ(unit(tank1).pending_route.size(), 2u);
    // A hold order answers the leader's command delay and replaces the pending order kind.
    EXPECT_EQ(int32_t(call(o, "order_group_hold", {0})), w->command_delay(tank1));
    EXPECT_EQ(unit(tank1).pending_kind, quarn::OrderKind::Hold);
}

}  // namespace
}  // namespace quarn_test
