/*
 * Tests how a mechanised platoon's team gets out of its carrier and back in, driving the world's
 * dismount and mount-up code through a Platoon fixture that holds a carrier and the team created
 * for it by add_dismounts. Each test puts the pair into some state, then either calls
 * execute_dismount, execute_mount or update_mounting directly, or gives an order with
 * order_dismount or order_mount and ticks until it falls due. It then checks unit fields, group
 * membership, spatial buckets and the posted event texts. Tests call events() to take the messages
 * posted so far, so later checks see only what follows. The ticking helpers run check_world after
 * every minute.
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

// A company mechanised platoon of three BMP-1 at (20, 20) with its dismount team aboard.
struct Platoon : Field {
    // Unit index of the carrier, set by the constructor.
    int32_t carrier = -1;
    // Unit index of the dismount team, read from the carrier's team field once add_dismounts has
    // created it.
    int32_t team = -1;

    // The equipment string sets the element count, so "5x BMP-1" gives a team of five squads.
    explicit Platoon(const char* equipment = "3x BMP-1") {
        carrier = add(Side::Company, UnitType::MechPlt, {20, 20}, "1st Mech", equipment);
        // Must run before the team index is read, since the team does not exist until then.
        w.add_dismounts(carrier);
        team = unit(carrier).team;
    }

    Unit& c() { return unit(carrier); }
    Unit& t() { return unit(team); }

    // The team on foot at `at`, as a Dismount order and a walk would leave it.
    void on_foot(HexCoord at) {
        // Dismounting first makes the team alive and not aboard. It is then placed directly at
        // `at` with no walk, and destination is set to match so it stays put. Buckets are rebuilt
        // because hex was written by hand. The events() call drops the dismount message.
        w.execute_dismount(c());
        t().hex = at;
        t().destination = at;
        w.rebuild_buckets();
        events();
    }

    // Ticks with the world's invariants checked after each.
    void run(int32_t minutes) {
        // A fatal assertion inside this void helper returns only from the helper, so the calling
        // test goes on after a broken invariant, with the failure recorded.
        for (int32_t i = 0; i < minutes; ++i) {
            w.tick();
            ASSERT_EQ(check_world(w), "") << "after minute " << w.minute;
        }
    }

    // Ticks until the team is aboard (at most `limit`); the minute it boarded, or -1.
    int64_t tick_until_aboard(int32_t limit) {
        // EXPECT is used here rather than ASSERT because gtest's fatal assertions need a void
        // function. The value returned is the world minute after the tick on which aboard first
        // turned true.
        for (int32_t i = 0; i < limit; ++i) {
            w.tick();
            EXPECT_EQ(check_world(w), "") << "after minute " << w.minute;
            if (t().aboard) return w.minute;
        }
        return -1;
    }

    // Exact match on the whole text, by a linear scan over w.events.
    bool posted(const std::string& text) {
        for (const Event& e : w.events) {
            if (e.text == text) return true;
        }
        return false;
    }
};

// Each case spoils the platoon in one way. The dismount must then leave the team's alive, aboard
// and hex unchanged, let the carrier go on along its path, and post nothing.
TEST(Dismount, does_nothing_without_a_team_aboard_with_squads) {
    struct Case {
        const char* name;
        void (*spoil)(Platoon& p);
    };
    const Case cases[] = {
        {"team on foot", [](Platoon& p) { p.on_foot({21, 20}); }},
        {"team destroyed on foot",
         [](Platoon& p) {
             p.on_foot({21, 20});
             p.t().alive = false;
         }},
        {"no squads left", [](Platoon& p) { p.t().elements_active = 0; }},
        {"carrier destroyed", [](Platoon& p) { p.c().alive = false; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Platoon p;
        k.spoil(p);
        // Copied by value so that it can be compared after the dismount.
        const Unit before = p.t();
        // A path is set so that a wrongful halt of the carrier would show as halted().
        std::vector<HexCoord> east{{21, 20}, {22, 20}};
        p.set_path(p.carrier, east);
        p.w.execute_dismount(p.c());
        EXPECT_EQ(p.t().alive, before.alive);
        EXPECT_EQ(p.t().aboard, before.aboard);
        EXPECT_EQ(p.t().hex, before.hex);
        EXPECT_FALSE(p.c().halted()) << "the carrier keeps going";
        EXPECT_TRUE(p.events().empty());
    }
}

// The carrier's fire, contact, zone, morale and sighting state must carry over to the team. The
// team's own orders, targeting and hit state must be reset, and the carrier must halt on its hex.
TEST(Dismount, puts_the_team_down_on_the_carriers_hex_with_what_the_carrier_knows) {
    Platoon p;
    Unit& c = p.c();
    c.roe = Roe::ReturnFire;
    c.break_contact = BreakContact::Never;
    c.standoff_setting = 6;
    c.zone = Zone::Warm;
    c.morale = 55.0f;
    c.readiness = 70.0f;
    c.hot_until = 380;
    c.last_fired_upon = 350;
    c.visible_until = {0, 371, 0};
    c.last_seen = {0, 366, -5};
    c.last_known = {HexCoord{20, 20}, HexCoord{19, 20}, HexCoord{18, 20}};
    c.route = {test::wp({30, 20})};
    p.set_path(p.carrier, {{21, 20}, {22, 20}});
    c.step_progress = 0.5f;
    Unit& t = p.t();
    t.pending = true;
    t.stance_pending = true;
    t.target = 4;
    t.last_hit = 300;
    // Two of three squads: strength 100 × 2 / 3 ≈ 66.67, and the message says "2 squads".
    t.elements_active = 2;  // one squad lost aboard
    p.w.execute_dismount(p.c());

    EXPECT_TRUE(c.halted());
    EXPECT_TRUE(c.route.empty());
    EXPECT_EQ(c.order, OrderKind::Hold);
    EXPECT_EQ(c.destination, c.hex);
    EXPECT_FLOAT_EQ(c.step_progress, 0.0f);

    EXPECT_TRUE(t.alive);
    EXPECT_FALSE(t.aboard);
    EXPECT_EQ(t.hex, c.hex);
    EXPECT_EQ(t.prev_hex, c.hex);
    EXPECT_EQ(t.destination, c.hex);
    EXPECT_EQ(t.order, OrderKind::Hold);
    EXPECT_FALSE(t.pending);
    EXPECT_FALSE(t.stance_pending);
    EXPECT_EQ(t.move_mode, MoveMode::Hasty);
    EXPECT_EQ(t.group, -1);
    EXPECT_EQ(t.target, -1);
    EXPECT_EQ(t.fire_cooldown, 1);
    EXPECT_EQ(t.last_hit, -1000);
    EXPECT_FLOAT_EQ(t.strength, 100.0f * 2.0f / 3.0f);
    EXPECT_EQ(t.roe, Roe::ReturnFire);
    EXPECT_EQ(t.break_contact, BreakContact::Never);
    EXPECT_EQ(t.standoff_setting, 6);
    EXPECT_EQ(t.zone, Zone::Warm);
    EXPECT_FLOAT_EQ(t.morale, 55.0f);
    EXPECT_FLOAT_EQ(t.readiness, 70.0f);
    EXPECT_EQ(t.hot_until, 380);
    EXPECT_EQ(t.last_fired_upon, 350);
    EXPECT_EQ(t.visible_until, c.visible_until);
    EXPECT_EQ(t.last_seen, c.last_seen);
    EXPECT_EQ(t.last_known, c.last_known);
    // The team must be inserted into the bucket of the carrier's hex, or spatial lookups would
    // miss it.
    const std::vector<int32_t>& bucket = p.w.derived.buckets[size_t(p.w.bucket_index(c.hex))];
    EXPECT_NE(std::find(bucket.begin(), bucket.end(), p.team), bucket.end()) << "the team is in its bucket";

    const std::vector<Event> events = p.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Mech dismount in open country: 2 squads on foot.");
    EXPECT_EQ(events[0].kind, EventKind::Order);
    EXPECT_EQ(events[0].unit, p.team);
    EXPECT_FALSE(events[0].pause);
}

// A team that has boarded shows alive false and aboard true. It is set up that way here while it
// is still on the group's member list, and the dismount must strip it from that list.
TEST(Dismount, a_team_still_listed_in_a_group_leaves_it_when_put_down) {
    Platoon p;
    p.on_foot({21, 20});
    const int32_t gid = p.w.create_group({p.carrier, p.team}, p.carrier);
    ASSERT_GE(gid, 0);
    // It boarded before the group phase could take it off the list.
    p.t().alive = false;
    p.t().aboard = true;
    p.w.execute_dismount(p.c());
    EXPECT_EQ(p.t().group, -1);
    EXPECT_FALSE(p.t().in_formation);
    EXPECT_TRUE(p.w.groups[size_t(gid)].members.empty());
    EXPECT_EQ(check_world(p.w), "");
}

TEST(Dismount, a_single_squad_is_one_squad_and_the_order_takes_effect_when_due) {
    Platoon p;
    p.t().elements_active = 1;
    // The returned delay is the number of minutes before the order falls due, so running exactly
    // that many minutes must execute it.
    const int32_t delay = p.w.order_dismount(p.carrier);
    ASSERT_GT(delay, 0);
    p.run(delay);
    EXPECT_TRUE(p.t().alive);
    EXPECT_TRUE(p.posted("1st Mech dismount in open country: 1 squad on foot."));
}

TEST(MountUp, a_team_on_its_carriers_hex_boards_two_minutes_after_the_order_falls_due) {
    // Mount-up may be ordered to either unit. Ordered at minute m with delay d, the team must
    // first be aboard at m + d + 2.
    for (const bool to_team : {false, true}) {
        SCOPED_TRACE(to_team ? "ordered to the team" : "ordered to the carrier");
        Platoon p;
        p.on_foot(p.c().hex);
        const int32_t ordered = to_team ? p.team : p.carrier;
        const int32_t delay = p.w.order_mount(ordered);
        ASSERT_GT(delay, 0);
        const int64_t due = p.w.minute + delay;
        EXPECT_EQ(p.tick_until_aboard(60), due + 2);
        // A team aboard reports alive false, as the dismount tests also assume.
        EXPECT_FALSE(p.t().alive);
        EXPECT_FALSE(p.t().mounting);
        EXPECT_EQ(p.t().board_at, -1);
        EXPECT_TRUE(p.posted("1st Mech Dismounts mounting up: 1st Mech halts and waits, 0.0 km away."));
        EXPECT_TRUE(p.posted("1st Mech mounted up: 3 squads aboard."));
    }
}

TEST(MountUp, the_two_minutes_start_again_when_the_carrier_moves_in_between) {
    Platoon p;
    p.on_foot(p.c().hex);
    p.w.execute_mount(p.c());
    // The first tick with both units on the same hex sets board_at to two minutes ahead.
    p.run(1);  // board_at set
    const int64_t first = p.t().board_at;
    EXPECT_EQ(first, p.w.minute + 2);
    // The carrier sets off (its first step is not yet made).
    p.set_path(p.carrier, {{21, 20}, {22, 20}});
    // A large step cost keeps the carrier on its hex while it counts as moving. This clears
    // board_at but leaves mounting set.
    p.c().step_cost = 100.0f;
    p.run(1);
    EXPECT_EQ(p.t().board_at, -1);
    EXPECT_TRUE(p.t().mounting);
    p.c().path.clear();
    p.c().path_index = 0;
    // The next tick sees the carrier stopped and starts the count again, so boarding comes two
    // minutes after that tick.
    const int64_t together_again = p.w.minute + 1;
    EXPECT_EQ(p.tick_until_aboard(10), together_again + 2);
}

TEST(MountUp, the_team_walks_back_and_boards_on_arrival) {
    Platoon p;
    // Three hexes east of the carrier; at 0.5 km a hex the message reads 1.5 km.
    p.on_foot({23, 20});
    p.w.execute_mount(p.t());
    EXPECT_TRUE(p.t().mounting);
    EXPECT_EQ(p.t().destination, p.c().hex);
    EXPECT_TRUE(p.posted("1st Mech Dismounts mounting up: 1st Mech halts and waits, 1.5 km away."));
    int64_t arrived = -1;
    for (int32_t i = 0; i < 120 && arrived < 0; ++i) {
        p.run(1);
        if (p.t().hex == p.c().hex) arrived = p.w.minute;
    }
    ASSERT_GE(arrived, 0);
    EXPECT_TRUE(p.t().halted());
    EXPECT_TRUE(p.t().alive);
    EXPECT_EQ(p.tick_until_aboard(10), arrived + 2);
}

TEST(MountUp, refused_when_the_carrier_has_too_few_vehicles_left) {
    // Five squads, so that losing vehicles down to two leaves too few for them.
    Platoon p("5x BMP-1");
    p.on_foot({22, 20});
    ASSERT_EQ(p.t().elements_active, 5);
    p.c().elements_active = 2;  // 5 squads, 2 vehicles
    EXPECT_EQ(p.w.order_mount(p.team), -1);
    p.set_path(p.carrier, {{21, 20}});
    // Calling execute_mount directly skips the refusal in order_mount, as an order given earlier
    // would. The carrier keeps its path, so the refusal must not halt it.
    p.w.execute_mount(p.t());  // an order given before the losses, falling due now
    const std::vector<Event> events = p.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Mech Dismounts can't mount up: not enough vehicles left.");
    EXPECT_EQ(events[0].kind, EventKind::Info);
    EXPECT_FALSE(p.t().mounting);
    EXPECT_FALSE(p.c().halted());
}

TEST(MountUp, losses_on_the_way_end_the_mounting_silently_at_the_boarding_minute) {
    Platoon p("5x BMP-1");
    p.on_foot(p.c().hex);
    // The order is executed at minute m. The first tick sets board_at to m + 3, vehicle losses
    // come after it, and the next two ticks reach the boarding minute, where mounting ends with no
    // event.
    p.w.execute_mount(p.c());
    p.events();
    p.run(1);
    p.c().elements_active = 2;
    p.run(1);
    p.run(1);
    EXPECT_FALSE(p.t().mounting);
    EXPECT_FALSE(p.t().aboard);
    EXPECT_TRUE(p.t().alive);
    EXPECT_EQ(p.t().board_at, -1);
    EXPECT_TRUE(p.events().empty());
}

TEST(MountUp, a_carrier_destroyed_during_the_walk_leaves_the_team_on_foot) {
    Platoon p;
    p.on_foot({26, 20});
    p.w.execute_mount(p.c());
    p.run(1);
    // Destroying the carrier mid-walk must end mounting with exactly one message, attributed to
    // the team.
    p.c().alive = false;
    p.events();
    p.run(1);
    EXPECT_FALSE(p.t().mounting);
    EXPECT_TRUE(p.t().alive);
    const std::vector<Event> events = p.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Mech Dismounts: the vehicles are gone, staying on foot.");
    EXPECT_EQ(events[0].unit, p.team);
}

TEST(MountUp, no_route_back_ends_the_mounting) {
    Platoon p;
    p.on_foot({30, 30});
    // The team on an island of its own.
    for (HexCoord n : {HexCoord{31, 30}, HexCoord{30, 29}, HexCoord{29, 29}, HexCoord{29, 30}, HexCoord{29, 31},
                       HexCoord{30, 31}}) {
        p.water(n);
    }
    p.relabel();
    p.w.execute_mount(p.c());
    EXPECT_FALSE(p.t().mounting);
    // The carrier still ends halted even though the mounting fails at once.
    EXPECT_TRUE(p.c().halted());
    const std::vector<Event> events = p.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "1st Mech Dismounts: no route back to 1st Mech.");
}

TEST(MountUp, a_walk_that_needs_a_new_path_waits_while_the_plan_budget_is_spent) {
    Platoon p;
    p.on_foot({26, 20});
    p.w.execute_mount(p.c());
    // The carrier has moved on, far from where the team is heading.
    p.c().hex = {20, 28};
    // With the plan counter at 10 the re-plan toward the carrier's new hex is put off, and the
    // team keeps heading for its old destination.
    p.w.scratch.path_plans = 10;
    const HexCoord heading = p.t().destination;
    p.w.update_mounting();
    EXPECT_TRUE(p.t().mounting);
    EXPECT_EQ(p.t().destination, heading);
    // At 9 the re-plan goes ahead and takes the counter up to 10.
    p.w.scratch.path_plans = 9;
    p.w.update_mounting();
    EXPECT_EQ(p.t().destination, (HexCoord{20, 28}));
    EXPECT_EQ(p.w.scratch.path_plans, 10);
}

TEST(MountUp, a_team_that_is_a_group_member_boards_after_mount_up) {
    Platoon p;
    p.on_foot({22, 21});
    const int32_t gid = p.w.create_group({p.carrier, p.team}, p.carrier);
    ASSERT_GE(gid, 0);
    p.w.groups[size_t(gid)].shape = GroupShape::Line;
    p.run(1);
    const int32_t delay = p.w.order_mount(p.team);
    ASSERT_GT(delay, 0);
    // Group members take their orders through the group; the team must still reach its carrier
    // within delay + 60 minutes.
    EXPECT_GE(p.tick_until_aboard(delay + 60), 0);
    EXPECT_TRUE(p.t().aboard);
    EXPECT_EQ(p.t().group, -1);
    // The team's leaving emptied the team list; the group phase then dissolved it.
    EXPECT_FALSE(p.w.groups[size_t(gid)].active);
    EXPECT_EQ(p.c().group, -1);
}

TEST(MountUp, a_beaten_team_walking_back_breaks_off_once) {
    Platoon p;
    // With the hostile AI off the enemy never acts, so it only gives the retreat a direction.
    p.w.hostile_ai = false;
    // An enemy far beyond weapon range, for the direction of the retreat.
    p.add(Side::Hostile, UnitType::RiflePlt, {40, 20});
    p.on_foot({26, 20});
    p.w.execute_mount(p.c());
    ASSERT_TRUE(p.t().mounting);
    p.t().strength = 20.0f;  // below the 30 of Heavy losses
    // Marking the team as just hit, with strength below the threshold, must cause one fall-back
    // over the twelve minutes, with exactly one Retreat event, not one each minute.
    p.t().last_hit = p.w.minute;
    p.events();
    p.run(12);
    EXPECT_FALSE(p.t().mounting);
    EXPECT_EQ(p.t().board_at, -1);
    EXPECT_EQ(p.t().order, OrderKind::FallBack);
    EXPECT_FALSE(p.t().halted());
    int32_t retreats = 0;
    for (const Event& e : p.events()) retreats += e.kind == EventKind::Retreat;
    EXPECT_EQ(retreats, 1);
}

}  // namespace
}  // namespace quarn
