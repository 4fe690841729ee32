// Scenario, clock, option and event methods. The scenario, clock and event work fills these in;
// until then each answers its refusal value. The reveal-hostiles flag belongs to this object and
// is real.

#include "quarn_world.h"

namespace godot {

void QuarnWorld::setup_scenario(int32_t /*hostile_groups*/, int32_t /*kind*/) {
    if (!map_loaded) return;
}

int32_t QuarnWorld::get_scenario() const { return -1; }

int32_t QuarnWorld::advance(int32_t /*ticks*/, double /*budget_ms*/) {
    if (!map_loaded) return 0;
    return 0;
}

int32_t QuarnWorld::get_time_minutes() const { return -1; }

String QuarnWorld::get_time_string() const { return String(); }

bool QuarnWorld::is_night() const { return false; }

bool QuarnWorld::player_in_hot_zone() const { return false; }

bool QuarnWorld::player_in_contact() const { return false; }

int32_t QuarnWorld::get_unit_stride() const { return -1; }

void QuarnWorld::set_default_standoff(int32_t /*standoff*/) {}

int32_t QuarnWorld::get_default_standoff() const { return -1; }

Array QuarnWorld::poll_events() { return Array(); }

void QuarnWorld::set_sandbox(bool /*on*/) {}

bool QuarnWorld::is_sandbox() const { return false; }

void QuarnWorld::set_hostile_ai(bool /*on*/) {}

bool QuarnWorld::get_hostile_ai() const { return false; }

bool QuarnWorld::is_clock_started() const { return false; }

void QuarnWorld::set_reveal_hostiles(bool on) { reveal_hostiles = on; }

bool QuarnWorld::get_reveal_hostiles() const { return reveal_hostiles; }

}  // namespace godot
