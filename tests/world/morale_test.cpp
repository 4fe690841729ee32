/*
 * Drives World::update_morale, World::tick and World::keep_standoff on a small field with one
 * company unit and hostile units. The tests check when a unit breaks contact and falls back, how a
 * quiet unit recovers, and when a moving or halted unit keeps its stand-off distance from a seen
 * enemy. Front wraps the Field fixture with the unit and its enemy; hit sets last_hit and pushes
 * last_fired far back, so whether the unit counts as fighting is set by the test alone. Each check
 * reads the unit's order, destination, route state and the events from the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/check.h"
#include "world/field_fixture.h"

namespace quarn {
namespace {

using test::Field;
using test::wp;

// A company unit at (30, 32) with a hostile Rifle Plt 3 hexes east of it, clock at 06:00.
struct Front {
    Field f;
    int32_t u = -1;
    int32_t enemy = -1;

    // chunks_x widens the map for the case where the enemy must stand far beyond the buckets
    // around the unit.
    explicit Front(UnitType type = UnitType::TankPlt, HexCoord enemy_at = {33, 32}, int32_t chunks_x = 1) : f(chunks_x, 1) {
        u = f.add(Side::Company, type, {30, 32}, "1st Plt");
        enemy = f.add(Side::Hostile, UnitType::RiflePlt, enemy_at, "Band");
    }
    Unit& unit() { return f.unit(u); }
    // Hit `ago` minutes back, so the unit is in the fighting.
    void hit(int64_t ago) {
        unit().last_hit = f.w.minute - ago;
        // Firing long ago leaves last_hit alone to decide whether the unit is fighting.
        unit().last_fired = -1000;
    }
    int count(EventKind kind) {
        int n = 0;
        // Counts the events of one kind among those fr.f.events() returns.
        for (const Event& e : f.events()) n += e.kind == kind;
        return n;
    }
};

// The table fixes the limits by their edges: Light losses breaks below 60 % strength or morale 45,
// Heavy losses below 30 % or morale 25, Never only on morale below 8, and a moving assault lowers
// them to 18 % and 15. An HQ keeps the light limits whatever its setting and even in an assault,
// so 59 % breaks it.
TEST(Morale, break_contact_limits) {
    struct Case {
        const char* name;
        UnitType type;
        BreakContact setting;
        bool assault_moving;
        float strength;
        float morale;
        bool breaks;
    };
    const Case cases[] = {
        {"Light losses at 59 percent", UnitType::TankPlt, BreakContact::LightLosses, false, 59.0f, 80.0f, true},
        {"Light losses at 60 percent", UnitType::TankPlt, BreakContact::LightLosses, false, 60.0f, 80.0f, false},
        {"Light losses at morale 44.9", UnitType::TankPlt, BreakContact::LightLosses, false, 100.0f, 44.9f, true},
        {"Heavy losses at 29 percent", UnitType::TankPlt, BreakContact::HeavyLosses, false, 29.0f, 80.0f, true},
        {"Heavy losses at 30 percent", UnitType::TankPlt, BreakContact::HeavyLosses, false, 30.0f, 80.0f, false},
        {"Heavy losses at morale 24.9", UnitType::TankPlt, BreakContact::HeavyLosses, false, 100.0f, 24.9f, true},
        {"Heavy losses at morale 25", UnitType::TankPlt, BreakContact::HeavyLosses, false, 100.0f, 25.0f, false},
        {"Never, at 1 percent", UnitType::TankPlt, BreakContact::Never, false, 1.0f, 80.0f, false},
        {"Never, at morale 7.9", UnitType::TankPlt, BreakContact::Never, false, 100.0f, 7.9f, true},
        {"assault, moving, at 18 percent", UnitType::TankPlt, BreakContact::HeavyLosses, true, 18.0f, 80.0f, false},
        {"assault, moving, at 17.9 percent", UnitType::TankPlt, BreakContact::HeavyLosses, true, 17.9f, 80.0f, true},
        {"assault, moving, at morale 15", UnitType::TankPlt, BreakContact::HeavyLosses, true, 100.0f, 15.0f, false},
        {"assault, moving, at morale 14.9", UnitType::TankPlt, BreakContact::HeavyLosses, true, 100.0f, 14.9f, true},
        {"HQ set to Never at 59 percent", UnitType::HQ, BreakContact::Never, false, 59.0f, 80.0f, true},
        {"HQ set to Never at morale 44.9", UnitType::HQ, BreakContact::Never, false, 100.0f, 44.9f, true},
        {"HQ at 60 percent and morale 45", UnitType::HQ, BreakContact::Never, false, 60.0f, 45.0f, false},
        {"HQ in an assault keeps its limits", UnitType::HQ, BreakContact::HeavyLosses, true, 59.0f, 80.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Front fr(c.type);
        Unit& u = fr.unit();
        u.break_contact = c.setting;
        u.strength = c.strength;
        u.morale = c.morale;
        // The path comes first so the unit counts as moving when the assault mode is read.
        if (c.assault_moving) {
            fr.f.set_path(fr.u, {{29, 32}, {28, 32}});
            u.move_mode = MoveMode::Assault;
        }
        // Ten minutes after a hit the unit is fighting, so the limits apply.
        fr.hit(10);
        fr.f.w.update_morale();
        EXPECT_EQ(u.order == OrderKind::FallBack, c.breaks);
    }
}

// Hit and last fire 15 minutes back put the unit outside the fighting window. Each update adds
// 0.03 morale, and 0.04 readiness only while halted; resting and halted doubles both, and the caps
// are 90 morale and 100 readiness.
TEST(Morale, a_quiet_unit_recovers_and_never_breaks) {
    struct Case {
        const char* name;
        bool resting;
        bool moving;
        float morale, readiness;
        float expected_morale, expected_readiness;
    };
    const Case cases[] = {
        {"halted", false, false, 50.0f, 90.0f, 50.03f, 90.04f},
        {"moving", false, true, 50.0f, 90.0f, 50.03f, 90.0f},
        {"resting and moving", true, true, 50.0f, 90.0f, 50.03f, 90.0f},
        {"resting and halted", true, false, 50.0f, 90.0f, 50.06f, 90.08f},
        {"at the caps", true, false, 89.99f, 99.95f, 90.0f, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Front fr;
        Unit& u = fr.unit();
        u.resting = c.resting;
        u.morale = c.morale;
        u.readiness = c.readiness;
        // At 10 % a fighting unit would break under any setting, so any fall-back here would come
        // from the window.
        u.strength = 10.0f;  // far past every limit, yet quiet
        if (c.moving) fr.f.set_path(fr.u, {{29, 32}, {28, 32}});
        fr.hit(15);
        u.last_fired = fr.f.w.minute - 15;
        fr.f.w.update_morale();
        EXPECT_FLOAT_EQ(u.morale, c.expected_morale);
        EXPECT_FLOAT_EQ(u.readiness, c.expected_readiness);
        EXPECT_NE(u.order, OrderKind::FallBack);
    }
    // 14 minutes after firing the unit still counts as fighting.
    Front fr;
    // With last_fired 14 minutes back and no call to hit, firing alone keeps the unit fighting, so
    // 10 % strength breaks it.
    fr.unit().strength = 10.0f;
    fr.unit().last_fired = fr.f.w.minute - 14;
    fr.f.w.update_morale();
    EXPECT_EQ(fr.unit().order, OrderKind::FallBack);
}

TEST(Morale, a_beaten_unit_falls_back_6_km_straight_away_from_the_nearest_enemy) {
    Front fr;
    Unit& u = fr.unit();
    u.break_contact = BreakContact::LightLosses;
    u.strength = 59.0f;
    u.morale = 40.0f;
    // Resting, a pending order, a queued route and Deliberate mode are all set so the fall-back
    // can be seen to clear them and move off at Hasty.
    u.resting = true;
    u.pending = true;
    u.route = {wp({40, 40})};
    u.move_mode = MoveMode::Deliberate;
    fr.hit(10);
    fr.f.w.update_morale();
    // 6000 m west of (30, 32) is the centre of (18, 32).
    EXPECT_EQ(u.order, OrderKind::FallBack);
    // The enemy is east, so away is west: 6000 m at 500 m per column is 12 columns, 30 - 12 = 18.
    EXPECT_EQ(u.destination, (HexCoord{18, 32}));
    EXPECT_FALSE(u.halted());
    EXPECT_FALSE(u.pending);
    EXPECT_FALSE(u.resting);
    EXPECT_TRUE(u.route.empty());
    EXPECT_EQ(u.move_mode, MoveMode::Hasty);
    const std::vector<Event> events = fr.f.events();
    ASSERT_EQ(events.size(), 1u);
    // The event reports strength and morale as whole numbers and asks for a pause.
    EXPECT_EQ(events[0].text, "1st Plt is falling back (strength 59%, morale 40).");
    EXPECT_EQ(events[0].kind, EventKind::Retreat);
    EXPECT_TRUE(events[0].pause);
    // Falling back, it is not tested again.
    fr.f.w.update_morale();
    EXPECT_TRUE(fr.f.events().empty());
}

TEST(Morale, with_nowhere_to_go_a_beaten_unit_halts_without_a_word) {
    struct Case {
        const char* name;
        bool sea_at_goal;
        HexCoord enemy;
        int32_t chunks_x;
    };
    const Case cases[] = {
        {"the goal lies in the sea", true, {33, 32}, 1},
        {"the goal lies off the map", false, {42, 32}, 1},
        {"no enemy in the buckets around it", false, {130, 32}, 4},
    };
    // Each case breaks the unit where no fall-back goal is usable: the goal hex made sea, a goal
    // 12 columns west of column 5 at column -7, or an enemy at column 130 on a 4-chunk map, beyond
    // the buckets around the unit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Front fr(UnitType::TankPlt, c.enemy, c.chunks_x);
        if (c.sea_at_goal) {
            fr.f.water({18, 32});
            // Relabels so the region tables see the new water at the goal.
            fr.f.relabel();
        }
        // Off the map: 6 km west of a unit near the west edge.
        if (c.enemy.col == 42) {
            fr.unit().hex = {5, 32};
            // The buckets must be rebuilt after the unit's hex is moved by hand.
            fr.f.w.rebuild_buckets();
        }
        Unit& u = fr.unit();
        u.strength = 10.0f;
        u.pending = true;
        u.route = {wp({40, 40})};
        // A one-hex path south makes the unit moving, so the halt can be seen.
        fr.f.set_path(fr.u, {{u.hex.col, 33}});
        fr.hit(1);
        fr.f.w.update_morale();
        // With no goal the unit takes a Hold, drops its pending order and route, and posts no
        // event.
        EXPECT_EQ(u.order, OrderKind::Hold);
        EXPECT_TRUE(u.halted());
        EXPECT_FALSE(u.pending);
        EXPECT_TRUE(u.route.empty());
        EXPECT_TRUE(fr.f.events().empty());
    }
}

TEST(Morale, a_beaten_team_walking_back_to_its_carrier_breaks_off_once) {
    // The team is walking to a carrier it boards in 3 minutes; both sides hold fire so no new hit
    // comes during the five ticks.
    Front fr(UnitType::RiflePlt);
    Unit& team = fr.unit();
    team.mounting = true;
    team.board_at = fr.f.w.minute + 3;
    team.strength = 20.0f;
    team.roe = Roe::HoldFire;
    fr.f.unit(fr.enemy).roe = Roe::HoldFire;
    fr.hit(0);
    int retreats = 0;
    for (int i = 0; i < 5; ++i) {
        fr.f.w.tick();
        EXPECT_EQ(check_world(fr.f.w), "");
        retreats += fr.count(EventKind::Retreat);
    }
    // Breaking off once clears mounting and board_at, and the fall-back order is not undone or
    // repeated by later ticks.
    EXPECT_EQ(retreats, 1);
    EXPECT_FALSE(fr.unit().mounting);
    EXPECT_EQ(fr.unit().board_at, -1);
    EXPECT_EQ(fr.unit().order, OrderKind::FallBack);
}

TEST(Standoff, a_moving_unit_stops_before_its_next_step_brings_it_inside) {
    struct Case {
        const char* name;
        MoveMode mode;
        OrderKind order;
        bool stops;
    };
    const Case cases[] = {
        {"on a Move order", MoveMode::Hasty, OrderKind::Move, true},
        {"in an assault", MoveMode::Assault, OrderKind::Move, false},
        {"on a Regroup order", MoveMode::Hasty, OrderKind::Regroup, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Enemy at column 34 and a 4-hex stand-off: the unit at 30 stands on the edge, and its
        // first step to 31 would be 3 hexes away, inside.
        Front fr(UnitType::TankPlt, {34, 32});
        fr.f.seen(fr.enemy, 0);
        Unit& u = fr.unit();
        // Only a plain Move halts; an assault or a Regroup goes on.
        u.standoff_setting = 4;
        u.route = {wp({36, 32})};
        fr.f.set_path(fr.u, {{31, 32}, {32, 32}, {33, 32}}, c.order);
        u.move_mode = c.mode;
        fr.f.w.keep_standoff();
        EXPECT_EQ(u.halted(), c.stops);
        const std::vector<Event> events = fr.f.events();
        if (!c.stops) {
            EXPECT_TRUE(events.empty());
            continue;
        }
        EXPECT_EQ(u.order, OrderKind::Hold);
        EXPECT_EQ(u.destination, u.hex);
        // A halt is Hold in place with the route paused for the stand-off, the blocking enemy's
        // hex, and a new look one minute later.
        EXPECT_EQ(u.route_paused, kRouteStandoff);
        EXPECT_EQ(u.blocking_hex, (HexCoord{34, 32}));
        EXPECT_EQ(u.recheck_at, fr.f.w.minute + 1);
        ASSERT_EQ(events.size(), 1u);
        // 4 hexes at 500 m give the 2.0 km in the text, and this event asks for no pause.
        EXPECT_EQ(events[0].text, "1st Plt halts at its 2.0 km stand-off from a hostile Rifle Plt.");
        EXPECT_FALSE(events[0].pause);
    }
}

TEST(Standoff, a_halted_unit_pulls_back_every_5_minutes_while_the_enemy_is_inside) {
    Front fr(UnitType::TankPlt, {32, 32});
    fr.f.seen(fr.enemy, 0);
    Unit& u = fr.unit();
    u.standoff_setting = 4;
    fr.f.w.keep_standoff();
    // (4 - 2 + 1) x 500 m west of (30, 32): (27, 32).
    EXPECT_EQ(u.order, OrderKind::Move);
    EXPECT_EQ(u.destination, (HexCoord{27, 32}));
    EXPECT_EQ(u.standoff_check_at, fr.f.w.minute + 5);
    std::vector<Event> events = fr.f.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Plt pulls back to keep 2.0 km from a hostile Rifle Plt.");

    // Stopped where it stands: nothing until the five minutes are up, then again.
    const int64_t start = fr.f.w.minute;
    // Each minute the unit is stopped by hand and the enemy seen again; keep_standoff acts only
    // when minute reaches start + 5.
    for (int i = 1; i <= 5; ++i) {
        fr.f.w.minute = start + i;
        fr.f.seen(fr.enemy, 0);
        u.path.clear();
        u.path_index = 0;
        u.order = OrderKind::Hold;
        fr.f.w.keep_standoff();
        EXPECT_EQ(u.halted(), i < 5) << i;
    }
}

TEST(Standoff, who_keeps_a_stand_off) {
    struct Case {
        const char* name;
        Side side;
        uint8_t setting;
        uint8_t world_default;
        int64_t seen_ago;
        bool pulls_back;
    };
    // The enemy stands 2 hexes off in every case. A company unit on the world-default setting
    // follows the world value, while a hostile unit on that setting does not pull back even when
    // the world value is 4; its own 4 hexes or the Tank Plt weapon range of 5 reach the enemy. A
    // sighting up to 10 minutes old counts, 11 does not.
    const Case cases[] = {
        {"a company unit with the world default", Side::Company, kStandoffWorldDefault, 4, 0, true},
        {"a company unit with no default", Side::Company, kStandoffWorldDefault, 0, 0, false},
        {"a hostile unit with 255 never", Side::Hostile, kStandoffWorldDefault, 4, 0, false},
        {"a hostile unit with its own 4 hexes", Side::Hostile, 4, 0, 0, true},
        {"the weapon range of a Tank Plt (5)", Side::Company, kStandoffWeaponRange, 0, 0, true},
        {"an enemy seen 10 minutes ago", Side::Company, 4, 0, 10, true},
        {"an enemy seen 11 minutes ago", Side::Company, 4, 0, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field f;
        f.w.default_standoff = c.world_default;
        const Side other = c.side == Side::Company ? Side::Hostile : Side::Company;
        const int32_t u = f.add(c.side, UnitType::TankPlt, {30, 32});
        const int32_t e = f.add(other, UnitType::RiflePlt, {32, 32});
        f.unit(u).standoff_setting = c.setting;
        // The sighting is credited to the unit's own side, c.seen_ago minutes back.
        f.seen(e, int(c.side), c.seen_ago);
        f.w.keep_standoff();
        EXPECT_EQ(!f.unit(u).halted(), c.pulls_back);
    }
}

TEST(Standoff, teams_in_formation_mounting_units_and_goals_off_the_map_stay) {
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        // The unit is moved to column 1 with the enemy 2 hexes east, so a 3-column pull-back would
        // end at column -2, off the map.
        Front fr(UnitType::TankPlt, {3, 32});
        Unit& u = fr.unit();
        u.hex = {1, 32};
        // Rebuilds the buckets after the hex is changed by hand.
        fr.f.w.rebuild_buckets();
        fr.f.seen(fr.enemy, 0);
        u.standoff_setting = 4;
        // Variant 0 puts the unit in formation in group 0, variant 1 makes it mounting, variant 2
        // leaves only the off-map goal to stop it.
        if (variant == 0) {
            u.in_formation = true;
            u.group = 0;
        }
        if (variant == 1) u.mounting = true;
        fr.f.w.keep_standoff();
        EXPECT_TRUE(u.halted());
        EXPECT_TRUE(fr.f.events().empty());
        // Off the map the test is still used up for five minutes.
        if (variant == 2) {
            // Even with no move, the 5-minute wait before the next stand-off test is set.
            EXPECT_EQ(u.standoff_check_at, fr.f.w.minute + 5);
        }
    }
}

}  // namespace
}  // namespace quarn
