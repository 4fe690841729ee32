/*
 * Tests the per-minute tick and the calendar helpers. It checks which phases each tick runs and in
 * what order, and how the minute and the sandbox and hostile_ai switches decide that. It also
 * checks how per-tick counters and timings reach stats, and when advance stops: on its count, on a
 * spent budget or on a pausing event. The phase_trace hook is how the tests watch the tick.
 * trace_one_tick installs record_phase, runs one tick, removes the hook and requires check_world
 * to report nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "world/check.h"
#include "world/world.h"

namespace quarn {
namespace {

// Cleared at the start of each traced tick, so it only ever holds the phases of the last one.
std::vector<std::string> g_trace;
// Kept alongside g_trace, so a test can check that the minute has already advanced when each phase
// runs.
std::vector<int64_t> g_trace_minutes;

void record_phase(World& w, const char* phase) {
    g_trace.emplace_back(phase);
    g_trace_minutes.push_back(w.minute);
}

std::vector<std::string> trace_one_tick(World& w) {
    g_trace.clear();
    g_trace_minutes.clear();
    w.phase_trace = record_phase;
    w.tick();
    // Removed after the tick so the world keeps no hook into this test's recording once the call
    // returns.
    w.phase_trace = nullptr;
    EXPECT_EQ(check_world(w), "");
    return g_trace;
}

const std::vector<std::string> kEveryMinuteHead = {
    "apply_pending_orders", "update_waypoints", "update_groups", "move_units",
    "update_mounting",      "update_convoys",   "tick_civilians"};

// Builds the expected phase list. For example, minute 365 outside the sandbox is (true, true,
// false, true): seven head phases, two fifth-minute phases, spotting, four combat phases, the
// hostile AI and the outcome check, 16 names in all.
std::vector<std::string> expected_phases(bool fifth, bool hostile, bool hourly, bool outcome) {
    std::vector<std::string> v = kEveryMinuteHead;
    if (fifth) {
        v.push_back("rebuild_buckets");
        v.push_back("update_zones");
    }
    v.push_back(fifth ? "update_spotting(fifth)" : "update_spotting");
    for (const char* p : {"resolve_fire", "update_suppression", "update_morale", "keep_standoff"}) v.push_back(p);
    if (hostile) v.push_back("run_hostile_ai");
    if (hourly) v.push_back("hourly_upkeep");
    if (outcome) v.push_back("check_outcome");
    return v;
}

// 360 is a multiple of both 5 and 60, so every optional duty runs in one tick.
TEST(Tick, minute_359_to_360_runs_every_fifth_and_sixtieth_minute_duty) {
    World w;
    w.minute = 359;
    EXPECT_EQ(trace_one_tick(w), expected_phases(true, true, true, true));
    EXPECT_EQ(w.minute, 360);
    // Every phase already sees the new minute.
    for (int64_t m : g_trace_minutes) EXPECT_EQ(m, 360);
}

TEST(Tick, phases_follow_the_minute_and_the_switches) {
    struct Case {
        int64_t minute_before;
        bool sandbox, hostile_ai;
        std::vector<std::string> expected;
    };
    // Each case gives the minute before the tick, and its trailing comment names the minute after.
    // Sandbox mode drops only check_outcome, as the 420 case shows by still running hourly_upkeep.
    // Turning hostile_ai off drops only run_hostile_ai.
    const Case cases[] = {
        {360, false, true, expected_phases(false, true, false, false)},   // 361: an ordinary minute
        {364, false, true, expected_phases(true, true, false, true)},     // 365: fifth, not hourly
        {364, true, false, expected_phases(true, false, false, false)},   // sandbox: no outcome check
        {419, true, true, expected_phases(true, true, true, false)},      // 420: hourly in the sandbox
        {-6, false, true, expected_phases(true, true, false, true)},      // -5 is a fifth minute too
    };
    for (const Case& c : cases) {
        World w;
        w.minute = c.minute_before;
        w.sandbox = c.sandbox;
        w.hostile_ai = c.hostile_ai;
        EXPECT_EQ(trace_one_tick(w), c.expected) << "minute " << c.minute_before + 1;
    }
}

// The hook fills the scratch counters with the new minute times 10 and 1. The figures that follow
// (10 then 20, 1 then 2) show that stats are replaced with each tick's values, not summed. Seeing
// zero again at the second tick's first phase shows the reset happens before the phases run.
TEST(Tick, running_counters_restart_each_tick_and_are_kept_as_last_ticks_figures) {
    World w;
    w.phase_trace = [](World& world, const char* phase) {
        if (std::strcmp(phase, "apply_pending_orders") == 0) {
            // Zeroed before the first phase runs.
            EXPECT_EQ(world.scratch.los_tests, 0);
            EXPECT_EQ(world.scratch.path_plans, 0);
            world.scratch.los_tests = int32_t(world.minute) * 10;
            world.scratch.path_plans = int32_t(world.minute);
        }
    };
    w.tick();
    EXPECT_EQ(w.stats.los_checks, 10);
    EXPECT_EQ(w.stats.last_path_plans, 1);
    w.tick();
    EXPECT_EQ(w.stats.los_checks, 20);
    EXPECT_EQ(w.stats.last_path_plans, 2);
    EXPECT_EQ(w.stats.ticks, 2u);
    EXPECT_TRUE(w.clock_started);
    EXPECT_EQ(check_world(w), "");
}

TEST(Tick, timing_average_smooths_and_maximum_decays) {
    World w;
    w.tick();
    // The first tick sets both figures to its own time.
    EXPECT_GE(w.stats.avg_tick_us, 0.0);
    EXPECT_EQ(w.stats.max_tick_us, w.stats.avg_tick_us);

    World slow;
    // With ticks already above zero the slow world takes the smoothing path rather than the
    // first-tick seeding.
    slow.stats.ticks = 5;
    slow.stats.avg_tick_us = 1e9;
    slow.stats.max_tick_us = 1e9;
    slow.tick();
    // 0.98 of the old average plus 0.02 of a tick far shorter than 1e9 us.
    EXPECT_GE(slow.stats.avg_tick_us, 0.98e9);
    EXPECT_LT(slow.stats.avg_tick_us, 0.99e9);
    // The tick is far shorter than the decayed old maximum, so the result is exactly 0.999 of it.
    EXPECT_EQ(slow.stats.max_tick_us, 0.999 * 1e9);
    EXPECT_EQ(check_world(w), "");
    EXPECT_EQ(check_world(slow), "");
}

TEST(Advance, zero_or_negative_ticks_run_nothing) {
    for (int32_t n : {0, -3, INT32_MIN}) {
        World w;
        w.minute = 360;
        EXPECT_EQ(w.advance(n, 1e9), 0);
        EXPECT_EQ(w.minute, 360);
        EXPECT_EQ(w.stats.ticks, 0u);
        EXPECT_FALSE(w.clock_started);
    }
}

// For example, {10, 0.0} stops at 4 while {3, 0.0} finishes before the first check. A NaN budget
// behaves as spent, and infinity is never spent.
TEST(Advance, spent_budget_stops_only_after_every_fourth_tick) {
    struct Case {
        int32_t ticks;
        double budget_ms;
        int32_t expected;
    };
    const Case cases[] = {
        {10, 0.0, 4}, {9, -1.0, 4}, {3, 0.0, 3}, {4, 0.0, 4}, {10, 1e9, 10},
        {10, std::numeric_limits<double>::quiet_NaN(), 4}, {10, std::numeric_limits<double>::infinity(), 10},
    };
    for (const Case& c : cases) {
        World w;
        EXPECT_EQ(w.advance(c.ticks, c.budget_ms), c.expected) << c.ticks << " ticks, " << c.budget_ms << " ms";
        EXPECT_EQ(w.minute, c.expected);
        EXPECT_EQ(check_world(w), "");
    }
}

TEST(Advance, pause_event_in_second_tick_stops_after_that_tick) {
    World w;
    w.minute = 360;
    w.phase_trace = [](World& world, const char* phase) {
        // The event is posted mid-phase of the second tick. advance completes that tick and
        // returns 2, and the event records minute 362.
        if (world.minute == 362 && std::strcmp(phase, "resolve_fire") == 0) {
            world.post_event(EventKind::Contact, 4, true, "Contact.");
        }
    };
    EXPECT_EQ(w.advance(10, 1e9), 2);
    EXPECT_EQ(w.minute, 362);
    ASSERT_EQ(w.events.size(), 1u);
    EXPECT_TRUE(w.events[0].pause);
    EXPECT_EQ(w.events[0].minute, 362);
    EXPECT_EQ(check_world(w), "");
}

TEST(Advance, pause_left_over_from_before_the_call_does_not_stop_it) {
    World w;
    // A stop request left over from an earlier run does not cut this run short: all 3 ticks run.
    w.scratch.stop_requested = true;
    EXPECT_EQ(w.advance(3, 1e9), 3);
}

TEST(Clock, calendar_dates_and_times) {
    struct Case {
        int64_t minute;
        const char* text;
    };
    // The cases cross month ends, a year end, February in a year with no leap day, a full 365-day
    // cycle and a thousand years. The negative minute must wrap to the last minute of the previous
    // day.
    const Case cases[] = {
        {0, "14 Apr 1989  00:00"},
        {360, "14 Apr 1989  06:00"},
        {16 * 1440 + 1439, "30 Apr 1989  23:59"},
        {17 * 1440, "01 May 1989  00:00"},
        {48 * 1440, "01 Jun 1989  00:00"},
        {(17 + 245) * 1440, "01 Jan 1990  00:00"},
        {(17 + 245 + 31 + 27) * 1440 + 754, "28 Feb 1990  12:34"},  // no leap years
        {(17 + 245 + 31 + 28) * 1440, "01 Mar 1990  00:00"},
        {365 * 1440, "14 Apr 1990  00:00"},        // April again, through the month walk
        {(17 + 365 * 1000) * 1440, "01 May 2989  00:00"},
        {-1, "13 Apr 1989  23:59"},                // before the start the time of day stays in range
    };
    for (const Case& c : cases) EXPECT_EQ(format_game_time(c.minute), c.text) << c.minute;
}

TEST(Clock, huge_minute_is_formatted_without_walking_the_years) {
    // Worked out apart: day = (2^63 - 1) div 1440, 365-day years from 1 May 1989, then the months.
    EXPECT_EQ(format_game_time(INT64_MAX), "11 Jun 17548272522641  18:07");
}

TEST(Clock, night_is_from_2100_to_0459) {
    struct Case {
        int64_t minute;
        bool night;
    };
    // Night depends only on the minute of the day, so the next day and minute 0 follow the same
    // rule.
    const Case cases[] = {{4 * 60 + 59, true},   {5 * 60, false},          {20 * 60 + 59, false},
                          {21 * 60, true},       {1440 + 4 * 60 + 59, true}, {1440 + 12 * 60, false},
                          {0, true}};
    for (const Case& c : cases) {
        World w;
        w.minute = c.minute;
        EXPECT_EQ(w.is_night(), c.night) << c.minute;
    }
}

}  // namespace
}  // namespace quarn
