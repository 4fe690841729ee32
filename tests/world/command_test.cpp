#include <gtest/gtest.h>

#include <cmath>

#include "support/test_world.h"
#include "world/world.h"

namespace quarn {
namespace {

// Open ground, units placed exactly where asked, formation 0 the company and 1 a hostile force.
struct CommandWorld : ::testing::Test {
    World w;
    void SetUp() override {
        quarn::test::make_test_world(w, 2, 2);
        w.minute = 600;
    }
    int32_t place(int32_t formation, UnitType type, HexCoord hex, const char* equipment = "") {
        const int32_t id = int32_t(w.units.size());
        Formation& f = w.formations[size_t(formation)];
        w.units.push_back(new_unit(id, formation, int32_t(f.members.size()), f.side, type, "u", equipment, hex));
        f.members.push_back(id);
        return id;
    }
    int32_t make_group(int32_t leader, std::vector<int32_t> members) {
        Group g;
        g.active = true;
        g.leader = leader;
        g.members = members;
        w.groups.push_back(g);
        const int32_t gid = int32_t(w.groups.size() - 1);
        w.units[leader].group = gid;
        for (int32_t m : members) w.units[m].group = gid;
        return gid;
    }
};

// The delay rule in 32-bit reals, as an independent reference: base, readiness.
int32_t delay_of(float base, float readiness) {
    return int32_t(std::ceil(((100.0f - readiness) / 200.0f + 1.0f) * base));
}

TEST_F(CommandWorld, command_delay_cases) {
    const int32_t hq = place(0, UnitType::HQ, {10, 10});
    EXPECT_EQ(w.command_delay(hq), 6);  // not in a group, out of the Hot zone

    const int32_t near = place(0, UnitType::TankPlt, {12, 10});
    EXPECT_EQ(w.command_delay(near), 10);  // 6 + 4 within the HQ's zone
    w.units[near].hex = {15, 10};
    EXPECT_EQ(w.command_delay(near), 10);  // 5 hexes: inside the HQ's zone of 8
    w.units[near].hex = {18, 10};
    EXPECT_EQ(w.command_delay(near), 10);  // 8 hexes: still inside
    w.units[near].hex = {19, 10};
    EXPECT_EQ(w.command_delay(near), 15);  // 9 hexes
    w.units[near].hex = {30, 10};
    EXPECT_EQ(w.command_delay(near), 15);  // 20 hexes, radio 40: beyond the zone, x 1.5

    const int32_t rifle = place(0, UnitType::RiflePlt, {30, 10});
    EXPECT_EQ(w.command_delay(rifle), 25);  // 20 hexes beyond a radio of 12: 6 + 4 + 20 x 0.75
    w.units[rifle].hex = {22, 10};
    EXPECT_EQ(w.command_delay(rifle), 15);  // 12 hexes: within radio, beyond the zone

    const int32_t hostile_hq = place(1, UnitType::HQ, {50, 50});
    const int32_t hostile = place(1, UnitType::TankPlt, {51, 50});
    EXPECT_EQ(w.command_delay(hostile), 18);
    w.units[hostile_hq].alive = false;
    EXPECT_EQ(w.command_delay(hostile), 43);  // 14 + 4 + 25 without a superior
    EXPECT_EQ(w.command_delay(hostile_hq), 14);

    EXPECT_EQ(w.command_delay(-1), -1);
    EXPECT_EQ(w.command_delay(int32_t(w.units.size())), -1);
}

TEST_F(CommandWorld, a_group_member_answers_to_its_leader) {
    place(0, UnitType::HQ, {10, 10});
    const int32_t leader = place(0, UnitType::TankPlt, {11, 10});
    const int32_t member = place(0, UnitType::TankPlt, {14, 10});
    make_group(leader, {member});
    EXPECT_EQ(w.superior_of(member), leader);
    EXPECT_EQ(w.command_delay(member), 20);  // (6 + 7) x 1.5 = 19.5, beyond a leader's zone of 2
    w.units[member].hex = {13, 10};
    EXPECT_EQ(w.command_delay(member), 13);
    // The leader itself answers to the HQ, as any platoon.
    EXPECT_EQ(w.superior_of(leader), 0);
    EXPECT_EQ(w.command_delay(leader), 10);
    // A dead leader: the member falls back on the HQ, keeping the group's 7 minutes.
    w.units[leader].alive = false;
    EXPECT_EQ(w.superior_of(member), 0);
    EXPECT_EQ(w.command_delay(member), 13);
    // An inactive group counts for nothing.
    w.groups[0].active = false;
    EXPECT_EQ(w.command_delay(member), 10);
}

TEST_F(CommandWorld, readiness_lengthens_the_delay_in_32_bit_reals) {
    place(0, UnitType::HQ, {10, 10});
    const int32_t tank = place(0, UnitType::TankPlt, {11, 10});
    w.units[tank].readiness = 20.0f;
    EXPECT_EQ(w.command_delay(tank), 14);  // 10 x 1.4
    const int32_t rifle = place(0, UnitType::RiflePlt, {30, 10});
    w.units[rifle].readiness = 60.0f;
    // 25 x 1.2 is 30 in exact arithmetic; in 32-bit reals 1.2 lies just above, so the delay is 31.
    EXPECT_EQ(w.command_delay(rifle), delay_of(25.0f, 60.0f));
    EXPECT_EQ(delay_of(25.0f, 60.0f), 31);
    for (float r : {100.0f, 85.0f, 70.0f, 45.0f, 20.0f}) {
        w.units[tank].readiness = r;
        EXPECT_EQ(w.command_delay(tank), delay_of(10.0f, r)) << r;
    }
}

TEST_F(CommandWorld, readiness_no_game_makes_still_gives_whole_minutes) {
    place(0, UnitType::HQ, {10, 10});
    const int32_t tank = place(0, UnitType::TankPlt, {11, 10});
    struct Case {
        float readiness;
        int32_t expected;
    };
    // From a crafted save: far below 0 the delay would pass 32 bits, far above 100 it turns negative.
    const Case cases[] = {{-1.8e36f, kMaxCommandDelay}, {-1.0e12f, kMaxCommandDelay},
                          {-1.0e9f, delay_of(10.0f, -1.0e9f)}, {400.0f, 0}, {1.0e36f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readiness);
        w.units[tank].readiness = c.readiness;
        EXPECT_EQ(w.command_delay(tank), c.expected);
    }
}

TEST_F(CommandWorld, recent_fire_in_the_hot_zone_lengthens_the_delay) {
    const int32_t hq = place(0, UnitType::HQ, {10, 10});
    Unit& u = w.units[hq];
    u.zone = Zone::Hot;
    u.last_fired = w.minute - 9;
    EXPECT_EQ(w.command_delay(hq), 9);
    u.last_fired = w.minute - 10;
    EXPECT_EQ(w.command_delay(hq), 6);
    u.last_hit = w.minute - 3;
    EXPECT_EQ(w.command_delay(hq), 9);
    u.zone = Zone::Warm;
    EXPECT_EQ(w.command_delay(hq), 6);
}

TEST_F(CommandWorld, command_zone_and_superiors) {
    const int32_t hq = place(0, UnitType::HQ, {10, 10});
    const int32_t tank = place(0, UnitType::TankPlt, {12, 10});
    EXPECT_EQ(w.command_zone(hq), 8);
    EXPECT_EQ(w.command_zone(tank), 2);
    EXPECT_EQ(w.superior_of(hq), -1);
    EXPECT_EQ(w.superior_of(tank), hq);
    const int32_t second_hq = place(0, UnitType::HQ, {40, 40});
    w.units[hq].alive = false;
    EXPECT_EQ(w.superior_of(tank), second_hq);
    EXPECT_EQ(w.side_hq(0), second_hq);
    EXPECT_EQ(w.side_hq(1), -1);
    w.units[second_hq].alive = false;
    EXPECT_EQ(w.superior_of(tank), -1);
    EXPECT_EQ(w.dead_hq(0), second_hq);  // the last dead HQ in list order
    EXPECT_EQ(w.dead_hq(1), -1);         // no HQ member at all
    EXPECT_EQ(w.dead_hq(7), -1);
    EXPECT_EQ(w.superior_of(99), -1);
}

TEST_F(CommandWorld, the_successor_takes_over_an_hour_after_the_hq_was_last_hit) {
    const int32_t hq = place(1, UnitType::HQ, {10, 10});
    const int32_t column = place(1, UnitType::SupplyCol, {11, 10});
    const int32_t recon = place(1, UnitType::ReconSect, {12, 10});
    const int32_t weak = place(1, UnitType::TankPlt, {13, 10});
    const int32_t rifle = place(1, UnitType::RiflePlt, {14, 10});
    EXPECT_EQ(w.acting_commander(1), hq);
    EXPECT_EQ(w.minutes_to_handover(1), 0);
    w.units[weak].strength = 29.0f;
    w.units[hq].alive = false;
    w.units[hq].last_hit = w.minute - 59;
    EXPECT_EQ(w.acting_commander(1), -1);
    EXPECT_EQ(w.minutes_to_handover(1), 1);
    EXPECT_EQ(w.acting_commander(1, w.minute + 1), rifle);  // the minute asked about
    w.units[hq].last_hit = w.minute - 60;
    EXPECT_EQ(w.acting_commander(1), rifle);  // the first Tank, Mech or Rifle at 30 or more
    EXPECT_EQ(w.minutes_to_handover(1), 0);
    w.units[rifle].alive = false;
    EXPECT_EQ(w.acting_commander(1), recon);  // then the first that is not a supply column
    w.units[recon].militia = true;
    w.units[weak].alive = false;
    EXPECT_EQ(w.acting_commander(1), column);  // then anyone alive and not militia
    w.units[column].alive = false;
    EXPECT_EQ(w.acting_commander(1), -1);
    EXPECT_EQ(w.minutes_to_handover(1), -1);
    EXPECT_EQ(w.acting_commander(5), -1);
    EXPECT_EQ(w.acting_commander(-1), -1);
}

TEST_F(CommandWorld, fire_support_goes_direct_from_observers_and_through_relays_for_others) {
    const int32_t battery = place(0, UnitType::ArtyBty, {10, 30}, "4x 2S1");
    const int32_t recon = place(0, UnitType::ReconSect, {20, 30});  // 10 from the battery
    const int32_t tank = place(0, UnitType::TankPlt, {10, 40});     // 10 from it, farther from the recon
    const int32_t rifle = place(0, UnitType::RiflePlt, {28, 30});   // 18 from the battery, 8 from the recon
    ASSERT_EQ(hex_distance({10, 30}, {10, 40}), 10);
    ASSERT_GT(hex_distance({20, 30}, {10, 40}), 10);

    FireSupportLink l = w.fire_support_link(recon);
    EXPECT_EQ(l.role, 1);
    EXPECT_EQ(l.status, 2);
    EXPECT_EQ(l.battery, battery);
    EXPECT_EQ(l.relay, -1);
    EXPECT_EQ(l.distance, 10);

    l = w.fire_support_link(tank);
    EXPECT_EQ(l.role, 2);
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(l.battery, battery);
    EXPECT_EQ(l.relay, battery);
    EXPECT_EQ(l.distance, 10);

    l = w.fire_support_link(rifle);
    EXPECT_EQ(l.role, 2);
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(l.battery, battery);
    EXPECT_EQ(l.relay, recon);
    EXPECT_EQ(l.distance, 8);

    l = w.fire_support_link(battery);
    EXPECT_EQ(l.role, 0);
    EXPECT_EQ(l.status, 2);
    EXPECT_EQ(l.battery, battery);
    EXPECT_EQ(l.distance, 0);

    // Out of every radio link: cut, but the chosen battery and its distance are kept.
    w.units[rifle].hex = {60, 60};
    l = w.fire_support_link(rifle);
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.battery, battery);
    EXPECT_EQ(l.relay, -1);
    EXPECT_EQ(l.distance, hex_distance({60, 60}, {10, 30}));

    // Without a live battery nobody has a link.
    w.units[battery].alive = false;
    for (int32_t id : {recon, tank, rifle, battery}) EXPECT_EQ(w.fire_support_link(id).role, -1) << id;
    EXPECT_EQ(w.fire_support_link(-3).role, -1);
}

TEST_F(CommandWorld, the_nearest_battery_serves_and_the_earlier_one_on_a_tie) {
    const int32_t hq = place(0, UnitType::HQ, {30, 30});
    const int32_t far = place(0, UnitType::ArtyBty, {30, 50});
    const int32_t first_tie = place(0, UnitType::ArtyBty, {25, 30});
    const int32_t second_tie = place(0, UnitType::ArtyBty, {35, 30});
    FireSupportLink l = w.fire_support_link(hq);
    EXPECT_EQ(l.status, 2);
    EXPECT_EQ(l.battery, first_tie);
    EXPECT_EQ(l.distance, 5);
    // Beyond its own radio range an observer needs a relay: here the nearest battery within link.
    w.units[hq].hex = {30, 100};
    l = w.fire_support_link(hq);
    EXPECT_EQ(l.role, 1);
    EXPECT_EQ(l.status, 0);  // every battery is more than 40 hexes away
    EXPECT_EQ(l.battery, far);
    EXPECT_EQ(l.distance, 50);
    const int32_t recon = place(0, UnitType::ReconSect, {30, 70});  // 30 from the HQ, 20 from `far`
    l = w.fire_support_link(hq);
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(l.relay, recon);
    EXPECT_EQ(l.battery, far);
    EXPECT_EQ(l.distance, 30);
    (void)second_tie;
}

TEST_F(CommandWorld, the_nearest_known_enemy_within_a_distance) {
    const int32_t c = place(0, UnitType::TankPlt, {10, 10});
    const int32_t e = place(1, UnitType::TankPlt, {15, 10});
    w.units[e].visible_until[0] = w.minute + 1;
    w.rebuild_buckets();
    int32_t distance = -7;
    EXPECT_EQ(w.nearest_known_enemy_within(c, 4, distance), -1);
    EXPECT_EQ(distance, -7);  // written only when found
    EXPECT_EQ(w.nearest_known_enemy_within(c, 5, distance), e);
    EXPECT_EQ(distance, 5);
}

// Seen now: its true hex; unseen: its last known hex while seen at most 10 minutes ago; the nearer
// of two counts, and nothing is written when none is known.
TEST_F(CommandWorld, the_nearest_recently_known_enemy_and_where_it_was_known) {
    const int32_t c = place(0, UnitType::TankPlt, {10, 10});
    const int32_t far = place(1, UnitType::TankPlt, {16, 10});
    const int32_t near = place(1, UnitType::RiflePlt, {30, 30});
    w.units[far].visible_until[0] = w.minute + 1;
    w.units[near].last_seen[0] = w.minute - 10;
    w.units[near].last_known[0] = HexCoord{13, 10};
    w.rebuild_buckets();
    HexCoord position{-1, -1};
    int32_t distance = -7;
    EXPECT_EQ(w.nearest_known_enemy(c, 6, position, distance), near);
    EXPECT_EQ(position, (HexCoord{13, 10}));
    EXPECT_EQ(distance, 3);

    w.units[near].last_seen[0] = w.minute - 11;  // too long ago: the one in sight counts
    EXPECT_EQ(w.nearest_known_enemy(c, 6, position, distance), far);
    EXPECT_EQ(position, (HexCoord{16, 10}));
    EXPECT_EQ(distance, 6);

    w.units[far].visible_until[0] = w.minute;  // no longer in sight, and never seen before
    position = HexCoord{-1, -1};
    distance = -7;
    EXPECT_EQ(w.nearest_known_enemy(c, 6, position, distance), -1);
    EXPECT_EQ(position, (HexCoord{-1, -1}));
    EXPECT_EQ(distance, -7);
    EXPECT_EQ(w.nearest_known_enemy(int32_t(w.units.size()), 6, position, distance), -1);
}

}  // namespace
}  // namespace quarn
