#pragma once
// Events: what the simulation tells the player, queued for the engine to drain once a frame.
// Their texts are made with format (map/format.h).

#include <cstdint>
#include <string>

#include "map/format.h"

namespace quarn {

enum class EventKind : uint8_t {
    Info = 0,
    Contact = 1,    // first sighting of an enemy
    Order = 2,      // orders received, refused or carried out
    Arrived = 3,    // a unit reached its destination
    Destroyed = 4,
    Retreat = 5,    // a unit falls back
    Supply = 6,     // trains, stores and supply routes
    UnderFire = 7,  // a company unit is fired upon by an unseen enemy
    Holding = 8,    // a holding changed hands or its militia changed
};

// The name the engine reports a kind under; a value above 8 reads as "info".
const char* event_kind_name(uint8_t kind);

struct Event {
    int64_t minute = 0;  // the world's minute when it was posted
    EventKind kind = EventKind::Info;
    int32_t unit = -1;   // the unit it concerns, -1 none
    bool pause = false;  // the game should stop advancing for the player to react
    std::string text;
};

// The plural ending of a counted word in an event text: "s", or nothing for exactly one.
inline const char* plural(int64_t n) { return n == 1 ? "" : "s"; }

// The queue holds at most this many after any append; over it, the oldest block is dropped.
inline constexpr size_t kMaxEvents = 500;
inline constexpr size_t kEventDropBlock = 100;

// Compass words by 45-degree sector, counter-clockwise from east.
inline constexpr const char* compass_words[8] = {"E", "NE", "N", "NW", "W", "SW", "S", "SE"};

// Sector 0..7 of a bearing in degrees (0 east, counter-clockwise); a sector starts 22.5 degrees
// before its word's direction, so exactly 22.5 is already north-east.
int compass_sector(double degrees);

}  // namespace quarn
