// Scenario, clock, option and event methods as scripts call them.

#include <string>
#include <vector>

#include "binding_fixture.h"
#include "map/hex.h"
#include "world/check.h"

namespace quarn_test {
namespace {

using godot::Array;
using godot::Dictionary;
using godot::String;
using godot::Variant;
using godot::Vector2;

TEST_F(EngineTest, without_a_map_set_up_does_nothing_and_advance_answers_zero) {
    quarn_host::EngineObject* o = create();
    // Setting up a scenario before any map is generated leaves no formations.
    call(o, "setup_scenario", {8, 1});
    EXPECT_TRUE(world_of(o).world.formations.empty());
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), 0);
    EXPECT_EQ(int64_t(call(o, "advance", {1000, 1000.0})), 0);
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), 0);
    EXPECT_EQ(int64_t(call(o, "get_scenario")), 0);
    // The stride is reported even when no map exists.
    EXPECT_EQ(int64_t(call(o, "get_unit_stride")), 39);
    EXPECT_EQ(Array(call(o, "poll_events")).size(), 0);
}

TEST_F(EngineTest, set_up_starts_the_game_at_six_on_the_first_day) {
    quarn_host::EngineObject* o = create();
    call(o, "generate", {1989, 2, 2});
    call(o, "setup_scenario", {3, 1});
    EXPECT_EQ(int64_t(call(o, "get_scenario")), 1);
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), 360);
    EXPECT_EQ(String(call(o, "get_time_string")), String("14 Apr 1989  06:00"));
    // The clock counts as started only once advance has run minutes.
    EXPECT_FALSE(bool(call(o, "is_clock_started")));
    EXPECT_FALSE(bool(call(o, "is_night")));
    EXPECT_FALSE(bool(call(o, "is_sandbox")));
    EXPECT_TRUE(bool(call(o, "get_hostile_ai")));
    EXPECT_EQ(int64_t(call(o, "get_unit_stride")), 39);
    // The kind defaults to the two-sided scenario.
    call(o, "setup_scenario", {0});
    EXPECT_EQ(int64_t(call(o, "get_scenario")), 0);
    // A zero or negative minute count runs nothing and answers 0.
    EXPECT_EQ(int64_t(call(o, "advance", {0, 100.0})), 0);
    EXPECT_EQ(int64_t(call(o, "advance", {-3, 100.0})), 0);
    // On this small map the remnant is close enough to make contact within the hour and pause.
    call(o, "set_hostile_ai", {false});
    // All 90 minutes run, taking the clock from 360 to 450, which reads as 07:30.
    EXPECT_EQ(int64_t(call(o, "advance", {90, 100000.0})), 90);
    EXPECT_EQ(quarn::check_world(world_of(o).world), "");
    EXPECT_TRUE(bool(call(o, "is_clock_started")));
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), 450);
    EXPECT_EQ(String(call(o, "get_time_string")), String("14 Apr 1989  07:30"));
}

TEST_F(EngineTest, the_clock_hands_out_its_low_32_bits) {
    quarn_host::EngineObject* o = create();
    // 2^32 + 5 keeps only its low 32 bits, 5.
    world_of(o).world.minute = (int64_t(1) << 32) + 5;
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), 5);
    world_of(o).world.minute = (int64_t(1) << 31) + 1;
    // 2^31 + 1 read as a signed 32-bit value wraps to -2^31 + 1.
    EXPECT_EQ(int64_t(call(o, "get_time_minutes")), -2147483647);
    world_of(o).world.minute = 22 * 60;
    // 22 × 60 is 22:00 on day 0, which counts as night.
    EXPECT_TRUE(bool(call(o, "is_night")));
}

TEST_F(EngineTest, the_default_standoff_is_clamped) {
    quarn_host::EngineObject* o = create();
    struct Case {
        int32_t in;
        int64_t stored;
    } cases[] = {{254, 254}, {25, 20}, {21, 20}, {253, 20}, {255, 20}, {1000, 20}, {20, 20},
                 {1, 1},     {7, 7},   {0, 0},   {-1, 0},   {-3, 0},   {-1000000, 0}};
    for (const Case& c : cases) {
        call(o, "set_default_standoff", {c.in});
        // Streaming c.in names the failing input.
        EXPECT_EQ(int64_t(call(o, "get_default_standoff")), c.stored) << c.in;
    }
}

TEST_F(EngineTest, the_option_flags_change_only_themselves) {
    quarn_host::EngineObject* o = create();
    call(o, "set_sandbox", {true});
    EXPECT_TRUE(bool(call(o, "is_sandbox")));
    EXPECT_TRUE(bool(call(o, "get_hostile_ai")));
    call(o, "set_hostile_ai", {false});
    EXPECT_FALSE(bool(call(o, "get_hostile_ai")));
    EXPECT_TRUE(bool(call(o, "is_sandbox")));
    call(o, "set_reveal_hostiles", {true});
    EXPECT_TRUE(bool(call(o, "get_reveal_hostiles")));
    call(o, "set_sandbox", {false});
    EXPECT_FALSE(bool(call(o, "is_sandbox")));
    EXPECT_TRUE(bool(call(o, "get_reveal_hostiles")));
    // Changing options posts no events.
    EXPECT_TRUE(world_of(o).world.events.empty());
}

TEST_F(EngineTest, events_become_dictionaries_once) {
    quarn_host::EngineObject* o = create();
    call(o, "generate", {1989, 2, 2});
    call(o, "setup_scenario", {0, 0});
    quarn::World& w = world_of(o).world;
    const int32_t own = 1;  // "1st Tank"
    w.units[own].hex = {5, 7};
    const int32_t hostile = 13;  // "7G 1st Tank"
    w.units[hostile].hex = {40, 41};
    w.units[hostile].last_known[0] = {30, 31};
    w.minute = 500;
    w.post_event(quarn::EventKind::Arrived, own, false, "arrived");
    w.post_event(quarn::EventKind::Contact, hostile, true, "out of sight");
    w.post_event(quarn::EventKind::Destroyed, hostile, false, "destroyed");
    // This event has a time past 32 bits, a kind with no name and a unit index one past the end of
    // the table.
    w.events.push_back(quarn::Event{(int64_t(1) << 32) + 360, quarn::EventKind(200), int32_t(w.units.size()), false, "odd"});

    const Array events = call(o, "poll_events");
    // Five events: one opening event from setup_scenario, then the three posted and the pushed
    // one, in order.
    ASSERT_EQ(events.size(), 5);
    const Dictionary opening = events[0];
    // The opening event is at unit -1, so it has no pos key.
    EXPECT_EQ(keys_of(opening), (std::vector<std::string>{"time", "time_string", "kind", "unit", "pause", "text"}));
    EXPECT_EQ(int64_t(opening.get("time", 0)), 360);
    EXPECT_EQ(String(opening.get("time_string", "")), String("14 Apr 1989  06:00"));
    EXPECT_EQ(String(opening.get("kind", "")), String("info"));
    EXPECT_EQ(int64_t(opening.get("unit", 0)), -1);

    const Dictionary arrived = events[1];
    EXPECT_EQ(keys_of(arrived),
              (std::vector<std::string>{"time", "time_string", "kind", "unit", "pause", "text", "pos"}));
    EXPECT_EQ(int64_t(arrived.get("time", 0)), 500);
    EXPECT_EQ(String(arrived.get("kind", "")), String("arrived"));
    EXPECT_EQ(int64_t(arrived.get("unit", 0)), own);
    // The third post_event argument becomes pause.
    EXPECT_FALSE(bool(arrived.get("pause", true)));
    EXPECT_EQ(String(arrived.get("text", "")), String("arrived"));
    EXPECT_EQ(Vector2(arrived.get("pos", Vector2())), centre_of({5, 7}));

    const Dictionary unseen = events[2];
    EXPECT_TRUE(bool(unseen.get("pause", false)));
    EXPECT_EQ(String(unseen.get("kind", "")), String("contact"));
    // A hostile the company cannot see at the event's time is placed at last_known[0], not its
    // true hex.
    EXPECT_EQ(Vector2(unseen.get("pos", Vector2())), centre_of({30, 31}));  // where it was last seen
    const Dictionary destroyed = events[3];
    EXPECT_EQ(String(destroyed.get("kind", "")), String("destroyed"));
    EXPECT_EQ(Vector2(destroyed.get("pos", Vector2())), centre_of({40, 41}));  // where it died

    const Dictionary odd = events[4];
    // time carries the low 32 bits, while time_string formats the full 64-bit minute.
    EXPECT_EQ(int64_t(odd.get("time", 0)), 360);  // low 32 bits
    EXPECT_EQ(String(odd.get("time_string", "")), String(quarn::format_game_time((int64_t(1) << 32) + 360).c_str()));
    // An unknown kind is reported as info.
    EXPECT_EQ(String(odd.get("kind", "")), String("info"));
    EXPECT_FALSE(odd.has("pos"));  // the unit is outside the table

    // Polling drains the queue, so a second poll right away is empty.
    EXPECT_EQ(Array(call(o, "poll_events")).size(), 0);

    // Seen by the company now: its true hex.
    w.units[hostile].visible_until[0] = 501;
    w.post_event(quarn::EventKind::Contact, hostile, false, "in sight");
    const Array later = call(o, "poll_events");
    ASSERT_EQ(later.size(), 1);
    // visible_until[0] = 501 is past minute 500, so the true hex at (40, 41) is reported.
    EXPECT_EQ(Vector2(Dictionary(later[0]).get("pos", Vector2())), centre_of({40, 41}));
}

TEST_F(EngineTest, the_contact_summaries_read_the_world) {
    quarn_host::EngineObject* o = create();
    call(o, "generate", {1989, 2, 2});
    call(o, "setup_scenario", {0, 0});
    quarn::World& w = world_of(o).world;
    // With every unit Warm and no recent fire, neither summary holds.
    for (quarn::Unit& u : w.units) u.zone = quarn::Zone::Warm;
    EXPECT_FALSE(bool(call(o, "player_in_contact")));
    EXPECT_FALSE(bool(call(o, "player_in_hot_zone")));
    // Unit 0 firing three minutes ago is enough to count as contact.
    w.units[0].last_fired = w.minute - 3;
    EXPECT_TRUE(bool(call(o, "player_in_contact")));
    w.units[2].zone = quarn::Zone::Hot;
    // One unit in a Hot zone makes player_in_hot_zone true.
    EXPECT_TRUE(bool(call(o, "player_in_hot_zone")));
}

}  // namespace
}  // namespace quarn_test
