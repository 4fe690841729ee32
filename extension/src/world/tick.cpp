#include <chrono>

#include "world/world.h"

namespace quarn {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kMinutesPerDay = 1440;

// Floor division and its remainder, so a minute before the start still gives a time of day in range.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b < 0) --q;
    return q;
}

int64_t floor_mod(int64_t a, int64_t b) {
    int64_t r = a % b;
    if (r < 0) r += b;
    return r;
}

double elapsed_ns(Clock::time_point since) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
}

// Reports the phase about to run to the test hook, when one is set.
void trace_phase(World& w, const char* phase) {
    if (w.phase_trace != nullptr) w.phase_trace(w, phase);
}

// From the looks to the hostile side's decisions units only die, see, fire and take orders, so
// the tiles of the first phase serve them all.
void fighting_phases(World& w, bool fifth) {
    const World::TilesHeld held(w);
    w.update_spotting(fifth);
    trace_phase(w, "resolve_fire");
    w.resolve_fire();
    trace_phase(w, "update_suppression");
    w.update_suppression();
    trace_phase(w, "update_morale");
    w.update_morale();
    trace_phase(w, "keep_standoff");
    w.keep_standoff();
    if (w.hostile_ai) {
        trace_phase(w, "run_hostile_ai");
        w.run_hostile_ai();
    }
}

}  // namespace

std::string format_game_time(int64_t m) {
    static const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int64_t day = floor_div(m, kMinutesPerDay);
    const int64_t minute_of_day = floor_mod(m, kMinutesPerDay);
    const int hour = int(minute_of_day / 60);
    const int minute_of_hour = int(minute_of_day % 60);
    int64_t day_of_month;
    int month;
    int64_t year = 1989;
    if (day <= 16) {
        day_of_month = day + 14;
        month = 3;
    } else {
        // Counted from 1 May 1989. With no leap years every 365 days bring the same date back, so
        // whole years come off by division and the month walk below takes at most twelve steps.
        int64_t n = day - 17;
        year += n / 365;
        n %= 365;
        month = 4;
        while (n >= month_days[month]) {
            n -= month_days[month];
            if (++month == 12) {
                month = 0;
                ++year;
            }
        }
        day_of_month = n + 1;
    }
    return format("%02lld %s %lld  %02d:%02d", (long long)day_of_month, month_names[month], (long long)year,
                  hour, minute_of_hour);
}

bool World::is_night() const {
    const int64_t hour = floor_mod(minute, kMinutesPerDay) / 60;
    return hour < 5 || hour > 20;
}

void World::tick() {
    const Clock::time_point t0 = Clock::now();
    ++minute;
    scratch.los_tests = 0;
    scratch.path_plans = 0;
    clock_started = true;

    const bool fifth = minute % 5 == 0;
    const auto trace = [this](const char* phase) { trace_phase(*this, phase); };
    trace("apply_pending_orders");
    apply_pending_orders();
    trace("update_waypoints");
    update_waypoints();
    trace("update_groups");
    update_groups();
    trace("move_units");
    move_units();
    trace("update_mounting");
    update_mounting();
    trace("update_convoys");
    update_convoys();
    trace("tick_civilians");
    tick_civilians();
    if (fifth) {
        // Proximity queries see the units as they stood at this rebuild until the next one.
        trace("rebuild_buckets");
        rebuild_buckets();
        trace("update_zones");
        update_zones();
    }
    trace(fifth ? "update_spotting(fifth)" : "update_spotting");
    fighting_phases(*this, fifth);
    if (minute % 60 == 0) {
        trace("hourly_upkeep");
        hourly_upkeep();
    }
    if (fifth && !sandbox) {
        trace("check_outcome");
        check_outcome();
    }

    const double e = elapsed_ns(t0) / 1000.0;
    stats.avg_tick_us = stats.ticks == 0 ? e : 0.98 * stats.avg_tick_us + 0.02 * e;
    const double decayed = 0.999 * stats.max_tick_us;
    stats.max_tick_us = e > decayed ? e : decayed;
    ++stats.ticks;
    stats.los_checks = scratch.los_tests;
    stats.last_path_plans = scratch.path_plans;
}

int32_t World::advance(int32_t count, double budget_ms) {
    if (count <= 0) return 0;
    const Clock::time_point start = Clock::now();
    for (int32_t i = 0; i < count; ++i) {
        scratch.stop_requested = false;
        tick();
        if (scratch.stop_requested) return i + 1;
        // The clock is read only every fourth tick, and a tick is never cut short. A budget that is
        // not a number counts as spent, so it cannot keep the caller's frame running without end.
        if (i % 4 == 3 && !(elapsed_ns(start) / 1e6 <= budget_ms)) return i + 1;
    }
    return count;
}

}  // namespace quarn
