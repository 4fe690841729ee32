// Sandbox: placing units from the catalogue, taking them off the map with every link they hold,
// and moving the start time before the clock runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map/random.h"
#include "support/test_world.h"
#include "world/check.h"
#include "world/save.h"

namespace quarn {
namespace {

// Catalogue kinds as sandbox_place takes them; the refusal cases show that 7 and -1 lie outside
// the catalogue.
constexpr int32_t kTank = 0, kMech = 1, kRifle = 2, kHQ = 5, kSupplyCol = 6;

// One flat chunk of open ground with the test forces, the sandbox on, the clock at 06:00.
class Sandbox : public ::testing::Test {
protected:
    // The fixture world; every test starts from it with no units placed, formation 0 as the
    // company and personnel at zero.
    World w;
    void SetUp() override {
        test::make_test_world(w, 1, 1);
        w.sandbox = true;
    }
    // check_world returns an empty string when every link in the world holds, so each test must
    // leave its world sound, not just pass its own checks.
    void TearDown() override { EXPECT_EQ(check_world(w), ""); }

    // Tests index units by id, which holds because a unit's id is its place in the vector and
    // removed units stay in it.
    Unit& unit(int32_t id) { return w.units[size_t(id)]; }
    // The world is checked once after the run, not after each tick.
    void run_ticks(int n) {
        for (int i = 0; i < n; ++i) w.tick();
        EXPECT_EQ(check_world(w), "");
    }
    bool listed(int32_t formation, int32_t id) const {
        const std::vector<int32_t>& m = w.formations[size_t(formation)].members;
        return std::find(m.begin(), m.end(), id) != m.end();
    }
};

// Each case builds a fresh world, so one refusal cannot hide behind state left by another; a
// refusal must leave the generator, units, formations, events and personnel exactly as they were.
TEST_F(Sandbox, placement_refusals_change_nothing) {
    struct Case {
        const char* label;
        bool sandbox;
        bool scenario;
        int32_t side, kind;
        HexCoord hex;
    };
    const Case cases[] = {
        {"sandbox off", false, true, 0, kTank, {10, 10}},
        {"no scenario", true, false, 0, kTank, {10, 10}},
        {"kind 7", true, true, 0, 7, {10, 10}},
        {"kind -1", true, true, 0, -1, {10, 10}},
        {"side 2", true, true, 2, kTank, {10, 10}},
        {"side -1", true, true, -1, kTank, {10, 10}},
        {"west of the map", true, true, 0, kTank, {-1, 10}},
        {"south of the map", true, true, 1, kTank, {10, 64}},
        {"a hostile supply column", true, true, 1, kSupplyCol, {10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        World world;
        test::make_test_world(world, 1, 1);
        world.sandbox = c.sandbox;
        // The "no scenario" case clears every formation, and placement must refuse without one.
        if (!c.scenario) world.formations.clear();
        // Unlike the sea case below, these refusals must not draw from the generator at all.
        const uint64_t rng = world.rng;
        const size_t forces = world.formations.size();
        EXPECT_EQ(world.sandbox_place(c.side, c.kind, c.hex), -1);
        EXPECT_TRUE(world.units.empty());
        EXPECT_EQ(world.formations.size(), forces);
        EXPECT_EQ(world.rng, rng);
        EXPECT_TRUE(world.events.empty());
        EXPECT_EQ(world.stores.personnel, 0);
    }
}

// A unit added outside the sandbox does not count towards the placed numbering, so the first
// placed tank is still "S Tank 1".
TEST_F(Sandbox, placed_units_are_numbered_per_side_and_kind_and_removed_ones_still_count) {
    test::add_test_unit(w, Side::Company, UnitType::TankPlt, {5, 5}, "1st Tank", "4x T-55A");
    const int32_t t1 = w.sandbox_place(0, kTank, {10, 10});
    const int32_t t2 = w.sandbox_place(0, kTank, {20, 10});
    ASSERT_GE(t1, 0);
    ASSERT_GE(t2, 0);
    EXPECT_EQ(unit(t1).name, "S Tank 1");
    EXPECT_EQ(unit(t2).name, "S Tank 2");
    ASSERT_TRUE(w.sandbox_remove(t1));
    // The removed first tank still counts, so the next one is 3, not 2.
    const int32_t t3 = w.sandbox_place(0, kTank, {30, 10});
    EXPECT_EQ(unit(t3).name, "S Tank 3");
    // Numbers are per side: the first hostile tank is the first of its own.
    const int32_t h1 = w.sandbox_place(1, kTank, {40, 40});
    EXPECT_EQ(unit(h1).name, "SH Tank 1");
    // A Mech's dismount team is a rifle platoon, but not a placed one.
    const int32_t mech = w.sandbox_place(0, kMech, {10, 30});
    EXPECT_EQ(unit(mech).name, "S Mech 1");
    EXPECT_EQ(unit(unit(mech).team).name, "S Mech 1 Dismounts");
    // The rifle platoon's 35 men reappear below as the count a dismounted team takes away on
    // removal.
    const int32_t rifle = w.sandbox_place(0, kRifle, {20, 30});
    EXPECT_EQ(unit(rifle).name, "S Rifle 1");
    EXPECT_EQ(unit(rifle).equipment, "35 men, RPG-7");
    EXPECT_EQ(unit(h1).equipment, "3x T-72M");
    run_ticks(5);
}

// Hostile placements need a formation the test world lacks; the first one appends it at the next
// index and later ones join it.
TEST_F(Sandbox, hostiles_join_one_sandbox_force_made_on_first_use) {
    const size_t forces = w.formations.size();
    const int32_t a = w.sandbox_place(1, kTank, {40, 40});
    const int32_t b = w.sandbox_place(1, kHQ, {45, 40});
    ASSERT_EQ(w.formations.size(), forces + 1);
    // The lookup must name the same force the placements made, not create a second.
    const int32_t f = w.sandbox_hostiles_formation();
    ASSERT_EQ(f, int32_t(forces));
    const Formation& force = w.formations[size_t(f)];
    EXPECT_EQ(force.side, Side::Hostile);
    EXPECT_EQ(force.settlement, -1);
    EXPECT_FALSE(force.main);
    EXPECT_EQ(force.members, (std::vector<int32_t>{a, b}));
    EXPECT_EQ(unit(a).formation, f);
    EXPECT_EQ(unit(b).equipment, "BTR-60PU");
    // Company placements join the company.
    const int32_t c = w.sandbox_place(0, kHQ, {10, 10});
    // Company placements go to formation 0 and appear in its member list.
    EXPECT_EQ(unit(c).formation, 0);
    EXPECT_TRUE(listed(0, c));
}

// The column is placed two hexes from a hostile tank so the zone rule is exercised on both sides
// at once.
TEST_F(Sandbox, a_placed_unit_is_in_play_at_once) {
    w.minute = 500;
    const int32_t enemy = w.sandbox_place(1, kTank, {20, 20});
    const int32_t col = w.sandbox_place(0, kSupplyCol, {22, 20});
    ASSERT_GE(col, 0);
    const Unit& u = unit(col);
    EXPECT_EQ(u.hex, (HexCoord{22, 20}));
    // ai_next equals the placement minute, so the unit's thinking is due on the very next tick
    // rather than at some later time.
    EXPECT_EQ(u.ai_next, 500);
    EXPECT_EQ(u.roe, Roe::ReturnFire);
    EXPECT_EQ(u.break_contact, BreakContact::LightLosses);
    // A supply column adds 12 men to the trains; the hostile tank placed first added none.
    EXPECT_EQ(w.stores.personnel, 12);
    // The buckets list it and the zones see the enemy two hexes off.
    bool bucketed = false;
    w.visit_buckets(u.hex, 0, [&](const Unit& v) { return bucketed = v.id == col; });
    EXPECT_TRUE(bucketed);
    EXPECT_EQ(u.zone, Zone::Hot);
    EXPECT_EQ(unit(enemy).zone, Zone::Hot);
    ASSERT_FALSE(w.events.empty());
    EXPECT_EQ(w.events.back().kind, EventKind::Info);
    EXPECT_EQ(w.events.back().unit, col);
    EXPECT_FALSE(w.events.back().pause);
    EXPECT_EQ(w.events.back().text, "Sandbox: S Supply Col 1 placed in open country.");
    // A hostile unit adds nobody to the trains.
    EXPECT_EQ(w.stores.personnel, 12);
}

// The second tank cannot share (30, 30) and must land on a neighbouring hex, exactly one step
// away.
TEST_F(Sandbox, a_second_unit_on_a_taken_hex_goes_to_a_free_one_nearby) {
    const int32_t a = w.sandbox_place(0, kTank, {30, 30});
    const int32_t b = w.sandbox_place(0, kTank, {30, 30});
    EXPECT_EQ(unit(a).hex, (HexCoord{30, 30}));
    EXPECT_EQ(hex_distance(unit(b).hex, HexCoord{30, 30}), 1);
}

// Placement puts the team directly after its carrier, so team equals mech + 1; the aboard team is
// listed but not alive until it dismounts.
TEST_F(Sandbox, a_mech_platoon_brings_its_team_aboard_for_either_side) {
    for (const int32_t side : {0, 1}) {
        SCOPED_TRACE(side);
        const int32_t personnel = w.stores.personnel;
        // Each side places on its own hex, (10, 30) then (30, 30), so the two mechs do not
        // collide.
        const int32_t mech = w.sandbox_place(side, kMech, {10 + 20 * side, 30});
        ASSERT_GE(mech, 0);
        const int32_t team = unit(mech).team;
        ASSERT_EQ(team, mech + 1);
        EXPECT_EQ(unit(team).carrier, mech);
        EXPECT_TRUE(unit(team).aboard);
        EXPECT_FALSE(unit(team).alive);
        EXPECT_EQ(unit(team).hex, unit(mech).hex);
        EXPECT_TRUE(listed(unit(mech).formation, team));
        // The team's men ride in the carrier's count.
        EXPECT_EQ(w.stores.personnel - personnel, side == 0 ? 30 : 0);
    }
    run_ticks(5);
}

// Every cell outside the 6 by 6 corner becomes water; the regions are relabelled afterwards so the
// placement search sees the new coastline.
TEST_F(Sandbox, placing_far_out_at_sea_undoes_the_unit_but_keeps_the_draw_and_the_new_force) {
    // Land only in the north-west corner; (50, 50) has none within 11 hexes.
    for (int32_t row = 0; row < 64; ++row) {
        for (int32_t col = 0; col < 64; ++col) {
            if (col > 5 || row > 5) w.map.cell(HexCoord{col, row}).terrain = 0;
        }
    }
    w.label_regions();
    const int32_t kept = w.sandbox_place(0, kTank, {2, 2});
    ASSERT_GE(kept, 0);
    const std::vector<Unit> units_before = w.units;
    const std::vector<int32_t> company_before = w.formations[0].members;
    const int32_t personnel = w.stores.personnel;
    const size_t events = w.events.size();
    const size_t forces = w.formations.size();
    for (const int32_t side : {0, 1}) {
        SCOPED_TRACE(side);
        uint64_t expected_rng = w.rng;
        // A refusal at sea still costs exactly one draw, unlike the refusals in the first test, so
        // the expected state is one call of next_random ahead.
        next_random(expected_rng);
        EXPECT_EQ(w.sandbox_place(side, kMech, {50, 50}), -1);
        EXPECT_EQ(w.rng, expected_rng);
        // The mech and its team were appended and then taken back, so the unit count and the last
        // unit's name match the snapshot.
        EXPECT_EQ(w.units.size(), units_before.size());
        EXPECT_EQ(w.formations[0].members, company_before);
        EXPECT_EQ(w.stores.personnel, personnel);
        EXPECT_EQ(w.events.size(), events);
    }
    // The hostile attempt left "Sandbox Hostiles" behind, empty.
    ASSERT_EQ(w.formations.size(), forces + 1);
    EXPECT_EQ(w.formations.back().name, "Sandbox Hostiles");
    EXPECT_TRUE(w.formations.back().members.empty());
    EXPECT_EQ(w.units.back().name, units_before.back().name);
}

// The carrier gets a path and a pending order first, so the removal is seen to clear both.
TEST_F(Sandbox, removing_a_carrier_takes_its_team_aboard_with_it) {
    const int32_t mech = w.sandbox_place(0, kMech, {10, 10});
    const int32_t other = w.sandbox_place(0, kTank, {20, 10});
    const int32_t team = unit(mech).team;
    // The mech brings 30 men (its team riding in its count) and the tank 16.
    ASSERT_EQ(w.stores.personnel, 30 + 16);
    unit(mech).path = {w.map.cell_index(HexCoord{11, 10})};
    unit(mech).pending = true;
    // Clearing the events first lets the test demand exactly one removal message.
    w.events.clear();
    ASSERT_TRUE(w.sandbox_remove(mech));
    for (const int32_t id : {mech, team}) {
        SCOPED_TRACE(id);
        const Unit& u = unit(id);
        EXPECT_TRUE(u.removed);
        EXPECT_FALSE(u.alive);
        EXPECT_FALSE(u.aboard);
        EXPECT_FALSE(u.pending);
        EXPECT_EQ(u.carrier, -1);
        EXPECT_EQ(u.team, -1);
        EXPECT_TRUE(u.path.empty());
        EXPECT_EQ(u.path_index, 0u);
        EXPECT_FALSE(listed(0, id));
    }
    EXPECT_EQ(w.formations[0].members, (std::vector<int32_t>{other}));
    EXPECT_EQ(w.stores.personnel, 16);
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_EQ(w.events[0].text, "Sandbox: S Mech 1 taken off the map.");
    // The removal event carries unit -1 rather than the removed id.
    EXPECT_EQ(w.events[0].unit, -1);
    EXPECT_EQ(w.events[0].kind, EventKind::Info);
    // Out of play for good.
    EXPECT_FALSE(w.sandbox_remove(mech));
    EXPECT_FALSE(w.sandbox_remove(team));
    run_ticks(5);
}

// An aboard team's men are already counted in its carrier, so removing it alone leaves personnel
// at 30.
TEST_F(Sandbox, removing_a_team_alone_leaves_its_carrier_without_one) {
    const int32_t mech = w.sandbox_place(0, kMech, {10, 10});
    const int32_t team = unit(mech).team;
    // Aboard: counted in the carrier's men, so personnel stays.
    ASSERT_TRUE(w.sandbox_remove(team));
    EXPECT_EQ(unit(mech).team, -1);
    EXPECT_TRUE(unit(mech).alive);
    EXPECT_TRUE(unit(team).removed);
    EXPECT_EQ(w.stores.personnel, 30);
    EXPECT_TRUE(listed(0, mech));
    EXPECT_FALSE(listed(0, team));
    // A dismounted team counts its own rifle platoon's men when it leaves alone.
    const int32_t mech2 = w.sandbox_place(0, kMech, {20, 10});
    Unit& team2 = unit(unit(mech2).team);
    // Turning the second team into a dismounted, living unit beside its carrier makes the removal
    // take its own men away.
    team2.aboard = false;
    team2.alive = true;
    team2.hex = {21, 10};
    ASSERT_TRUE(w.sandbox_remove(team2.id));
    // Two mechs bring 60 men; the dismounted team leaves with a rifle platoon's 35, giving 25.
    EXPECT_EQ(w.stores.personnel, 30 + 30 - 35);
    EXPECT_EQ(unit(mech2).team, -1);
    run_ticks(5);
}

// Removing a 16-man tank from a count of 3 would reach -13; the count stops at zero instead.
TEST_F(Sandbox, personnel_never_falls_below_zero) {
    const int32_t tank = w.sandbox_place(0, kTank, {10, 10});
    w.stores.personnel = 3;
    ASSERT_TRUE(w.sandbox_remove(tank));
    EXPECT_EQ(w.stores.personnel, 0);
}

// A hand-built team: the first id leads, the others follow with offsets of 1000 m east a place.
int32_t build_team(World& w, const std::vector<int32_t>& ids) {
    Group g;
    g.active = true;
    g.name = "Team A";
    g.leader = ids[0];
    for (size_t i = 1; i < ids.size(); ++i) {
        g.members.push_back(ids[i]);
        g.dx.push_back(1000.0f * float(i));
        g.dy.push_back(10.0f * float(i));
    }
    w.groups.push_back(g);
    for (const int32_t id : ids) {
        w.units[size_t(id)].group = int32_t(w.groups.size() - 1);
        // Only followers are flagged in_formation; the leader is not.
        w.units[size_t(id)].in_formation = id != ids[0];
    }
    return int32_t(w.groups.size() - 1);
}

// The group is the first in the test world, so it is groups[0]; b keeps its own offsets (2000, 20)
// rather than moving into a's place.
TEST_F(Sandbox, removing_a_team_member_keeps_the_team_with_one_fewer) {
    const int32_t leader = w.sandbox_place(0, kHQ, {10, 10});
    const int32_t a = w.sandbox_place(0, kTank, {12, 10});
    const int32_t b = w.sandbox_place(0, kTank, {14, 10});
    build_team(w, {leader, a, b});
    ASSERT_EQ(check_world(w), "");
    ASSERT_TRUE(w.sandbox_remove(a));
    EXPECT_EQ(unit(a).group, -1);
    EXPECT_FALSE(unit(a).in_formation);
    EXPECT_TRUE(w.groups[0].active);
    EXPECT_EQ(w.groups[0].members, (std::vector<int32_t>{b}));
    EXPECT_EQ(w.groups[0].dx, (std::vector<float>{2000.0f}));
    EXPECT_EQ(w.groups[0].dy, (std::vector<float>{20.0f}));
    run_ticks(5);
    EXPECT_EQ(unit(b).group, 0);
}

// Without its leader the group is made inactive, and every former member is ungrouped but stays
// alive.
TEST_F(Sandbox, removing_a_team_leader_disbands_the_team) {
    const int32_t leader = w.sandbox_place(0, kHQ, {10, 10});
    const int32_t a = w.sandbox_place(0, kTank, {12, 10});
    const int32_t b = w.sandbox_place(0, kTank, {14, 10});
    const int32_t g = build_team(w, {leader, a, b});
    ASSERT_EQ(check_world(w), "");
    ASSERT_TRUE(w.sandbox_remove(leader));
    EXPECT_FALSE(w.groups[size_t(g)].active);
    for (const int32_t id : {leader, a, b}) {
        EXPECT_EQ(unit(id).group, -1) << id;
        EXPECT_FALSE(unit(id).in_formation) << id;
    }
    EXPECT_TRUE(unit(a).alive);
    run_ticks(5);
}

// A group left with only its leader is disbanded as well.
TEST_F(Sandbox, removing_the_last_member_leaves_no_team) {
    const int32_t leader = w.sandbox_place(0, kHQ, {10, 10});
    const int32_t a = w.sandbox_place(0, kTank, {12, 10});
    const int32_t g = build_team(w, {leader, a});
    ASSERT_TRUE(w.sandbox_remove(a));
    EXPECT_FALSE(w.groups[size_t(g)].active);
    EXPECT_EQ(unit(leader).group, -1);
    EXPECT_TRUE(unit(leader).alive);
    run_ticks(5);
}

// The second route has no convoy and must stay active, showing that only the removed convoy's own
// route is stopped.
TEST_F(Sandbox, removing_a_convoy_stops_its_route) {
    const int32_t col = w.sandbox_place(0, kSupplyCol, {10, 10});
    SupplyRoute r;
    r.active = true;
    r.convoy = col;
    w.supply_routes.push_back(r);
    SupplyRoute other;
    other.active = true;
    other.convoy = -1;
    w.supply_routes.push_back(other);
    unit(col).convoy_route = 0;
    ASSERT_TRUE(w.sandbox_remove(col));
    EXPECT_FALSE(w.supply_routes[0].active);
    EXPECT_EQ(w.supply_routes[0].convoy, -1);
    EXPECT_TRUE(w.supply_routes[1].active);
    EXPECT_EQ(unit(col).convoy_route, -1);
}

// The holding must drop its militia unit, or check_world would report a removed militia.
TEST_F(Sandbox, removing_militia_frees_its_holding) {
    const int32_t rifle = w.sandbox_place(0, kRifle, {10, 10});
    Holding h;
    h.militia_unit = rifle;
    w.holdings.push_back(h);
    unit(rifle).militia = true;
    unit(rifle).holding = 0;
    ASSERT_TRUE(w.sandbox_remove(rifle));
    EXPECT_EQ(w.holdings[0].militia_unit, -1);
}

// Ids -1 and one past the end are out of range; the dead hostile is refused and must not be marked
// removed either.
TEST_F(Sandbox, removal_refusals) {
    const int32_t tank = w.sandbox_place(0, kTank, {10, 10});
    const int32_t dead = w.sandbox_place(1, kTank, {20, 10});
    unit(dead).alive = false;
    const size_t events = w.events.size();
    EXPECT_FALSE(w.sandbox_remove(-1));
    EXPECT_FALSE(w.sandbox_remove(int32_t(w.units.size())));
    EXPECT_FALSE(w.sandbox_remove(dead));
    EXPECT_FALSE(unit(dead).removed);
    w.sandbox = false;
    EXPECT_FALSE(w.sandbox_remove(tank));
    EXPECT_TRUE(unit(tank).alive);
    EXPECT_EQ(w.events.size(), events);
}

// The start day runs 14 to 20 and the hour 0 to 23, with minute 0 at day 14, 00:00; day 20 at
// 23:00 gives 6 * 1440 + 23 * 60 = 10020.
TEST_F(Sandbox, start_time_moves_the_clock_only_before_it_runs) {
    struct Case {
        int32_t day, hour;
        bool set;
        int64_t minute;
    };
    const Case cases[] = {
        {20, 23, true, 10020}, {14, 0, true, 0},    {17, 12, true, 5040}, {21, 0, false, 0},
        {13, 23, false, 0},    {14, 24, false, 0}, {14, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << " " << c.hour);
        w.minute = 360;
        EXPECT_EQ(w.set_start_time(c.day, c.hour), c.set);
        EXPECT_EQ(w.minute, c.set ? c.minute : 360);
    }
    // Setting the start is refused with the sandbox off and again once a tick has run, leaving the
    // clock at 361.
    w.minute = 360;
    w.sandbox = false;
    EXPECT_FALSE(w.set_start_time(15, 6));
    w.sandbox = true;
    run_ticks(1);
    EXPECT_FALSE(w.set_start_time(15, 6));
    EXPECT_EQ(w.minute, 361);
}

// Moving the start shifts every pending time by the same amount, so each one's distance from the
// clock is kept.
TEST_F(Sandbox, start_time_keeps_pending_orders_and_stances_due_after_the_start) {
    const int32_t tank = w.sandbox_place(0, kTank, {10, 10});
    const int32_t hostile = w.sandbox_place(1, kTank, {40, 40});
    const int32_t delay = w.order_move(tank, HexCoord{20, 10}, MoveMode::Hasty);
    ASSERT_GT(delay, 0);
    ASSERT_GT(w.set_stance(tank, 1, 1), 0);
    Unit& u = unit(tank);
    ASSERT_TRUE(u.pending);
    ASSERT_TRUE(u.stance_pending);
    const int64_t issued = u.issued_at - w.minute, due = u.due_at - w.minute, stance = u.stance_due - w.minute;
    const int64_t ai = u.ai_next - w.minute, hostile_ai = unit(hostile).ai_next - w.minute;
    const int64_t fired = u.last_fired_upon;
    ASSERT_TRUE(w.set_start_time(16, 9));
    // Day 16 at 09:00 is two days and nine hours past minute 0: 2 * 1440 + 540 = 3420.
    EXPECT_EQ(w.minute, 2 * 1440 + 9 * 60);
    EXPECT_EQ(u.issued_at - w.minute, issued);
    EXPECT_EQ(u.due_at - w.minute, due);
    EXPECT_EQ(u.stance_due - w.minute, stance);
    EXPECT_EQ(u.ai_next - w.minute, ai);
    EXPECT_EQ(unit(hostile).ai_next - w.minute, hostile_ai);
    // The last time fired upon is not a due time and stays exactly as it was.
    EXPECT_EQ(u.last_fired_upon, fired);
    // The order still falls due after its delay.
    for (int32_t i = 0; i < delay; ++i) w.tick();
    EXPECT_EQ(check_world(w), "");
    EXPECT_FALSE(unit(tank).pending);
    EXPECT_EQ(unit(tank).order, OrderKind::Move);
}

// Every game must load its own save: placements, removals of a carrier and of a team, markings.
TEST_F(Sandbox, a_sandbox_game_with_removals_and_markings_loads_its_own_save) {
    const int32_t mech = w.sandbox_place(0, kMech, {10, 10});
    const int32_t mech2 = w.sandbox_place(1, kMech, {40, 40});
    w.sandbox_place(0, kSupplyCol, {20, 10});
    ASSERT_TRUE(w.sandbox_remove(mech));
    ASSERT_TRUE(w.sandbox_remove(unit(mech2).team));
    Marking line;
    line.kind = MarkingKind::PhaseLine;
    line.name = "PL Red";
    line.points = {0, 0, 32250, 27857};
    ASSERT_EQ(w.add_marking(line), 0);
    run_ticks(3);
    const std::vector<uint8_t> bytes = save_world(w);
    World loaded;
    // The load target is a fresh test world, so the loaded state must come wholly from the bytes.
    test::make_test_world(loaded, 1, 1);
    std::string message;
    ASSERT_TRUE(load_world(loaded, bytes.data(), bytes.size(), &message)) << message;
    EXPECT_EQ(check_world(loaded), "");
    EXPECT_EQ(hash_world(loaded), hash_world(w));
    EXPECT_TRUE(loaded.units[size_t(mech)].removed);
    EXPECT_EQ(loaded.markings.size(), 1u);
}

// The route and holding are added empty so each broken copy has something to tie the removed
// column to.
TEST_F(Sandbox, check_world_finds_a_removed_unit_that_is_still_tied) {
    const int32_t col = w.sandbox_place(0, kSupplyCol, {10, 10});
    w.supply_routes.push_back(SupplyRoute{});
    w.holdings.push_back(Holding{});
    ASSERT_TRUE(w.sandbox_remove(col));
    ASSERT_EQ(check_world(w), "");
    struct Case {
        const char* label;
        void (*breaks)(World&, int32_t removed);
        const char* expected;
    };
    const Case cases[] = {
        {"still listed", [](World& x, int32_t r) { x.formations[0].members.push_back(r); },
         "removed but still listed by its formation"},
        {"still aboard", [](World& x, int32_t r) { x.units[size_t(r)].aboard = true; },
         "removed but still mounted"},
        {"still on a route", [](World& x, int32_t r) { x.units[size_t(r)].convoy_route = 0; },
         "removed but still in a team or on a route"},
        {"still militia", [](World& x, int32_t r) { x.holdings[0].militia_unit = r; }, "militia removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case breaks a copy, leaving the fixture world sound for TearDown.
        World broken = w;
        c.breaks(broken, col);
        EXPECT_NE(check_world(broken).find(c.expected), std::string::npos) << check_world(broken);
    }
}

}  // namespace
}  // namespace quarn
