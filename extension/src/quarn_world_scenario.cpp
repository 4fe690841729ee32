// Scenario, clock, option and event methods: each reads or writes one value of the world or of
// this object, or hands its arguments to one operation of the world.

#include "quarn_world.h"
#include "quarn_world_values.h"

#include "world/unit_views.h"

namespace godot {

void QuarnWorld::setup_scenario(int32_t hostile_groups, int32_t kind) {
    // Without a map the call is ignored silently.
    if (!map_loaded) return;
    world.setup_scenario(hostile_groups, kind);
}

int32_t QuarnWorld::get_scenario() const { return int32_t(world.scenario); }

int32_t QuarnWorld::advance(int32_t ticks, double budget_ms) {
    // Without a map, 0 is returned and the world is not advanced. Otherwise the tick count and
    // time budget go to the world unchanged.
    if (!map_loaded) return 0;
    return world.advance(ticks, budget_ms);
}

// The minute count is reduced modulo 2^32 and read as signed, so a very large count wraps round
// instead of being clamped.
int32_t QuarnWorld::get_time_minutes() const { return int32_t(uint32_t(uint64_t(world.minute))); }

String QuarnWorld::get_time_string() const { return utf8_text(quarn::format_game_time(world.minute)); }

bool QuarnWorld::is_night() const { return world.is_night(); }

bool QuarnWorld::player_in_hot_zone() const { return world.player_in_hot_zone(); }

bool QuarnWorld::player_in_contact() const { return world.player_in_contact(); }

// The stride is a fixed constant, not a value taken from the world.
int32_t QuarnWorld::get_unit_stride() const { return int32_t(quarn::kSnapshotStride); }

void QuarnWorld::set_default_standoff(int32_t standoff) {
    world.set_default_standoff(standoff);
}

int32_t QuarnWorld::get_default_standoff() const { return int32_t(world.default_standoff); }

// Each event is turned into one dictionary, in the order take_events returns them.
Array QuarnWorld::poll_events() {
    const std::vector<quarn::Event> events = world.take_events();
    Array out;
    for (const quarn::Event& e : events) {
        Dictionary d;
        // The time is wrapped in the same way as get_time_minutes, so the two values agree.
        d["time"] = int32_t(uint32_t(uint64_t(e.minute)));
        d["time_string"] = utf8_text(quarn::format_game_time(e.minute));
        d["kind"] = String(quarn::event_kind_name(uint8_t(e.kind)));
        d["unit"] = e.unit;
        d["pause"] = e.pause;
        d["text"] = utf8_text(e.text);
        quarn::HexCoord place;
        // pos is written only when event_hex finds a place for the event, so a script must test
        // for the key.
        if (world.event_hex(e, place)) {
            const quarn::Point2 c = quarn::hex_center(place);
            d["pos"] = Vector2(float(c.x), float(c.y));
        }
        out.push_back(d);
    }
    return out;
}

void QuarnWorld::set_sandbox(bool on) { world.sandbox = on; }

bool QuarnWorld::is_sandbox() const { return world.sandbox; }

void QuarnWorld::set_hostile_ai(bool on) { world.hostile_ai = on; }

bool QuarnWorld::get_hostile_ai() const { return world.hostile_ai; }

bool QuarnWorld::is_clock_started() const { return world.clock_started; }

// The flag is held on this object, not in the world, so loading a saved game leaves it as set.
void QuarnWorld::set_reveal_hostiles(bool on) { reveal_hostiles = on; }

bool QuarnWorld::get_reveal_hostiles() const { return reveal_hostiles; }

}  // namespace godot
