#pragma once
// One end of a route leg, and the pace a unit or a leg moves at.

#include <cstdint>

#include "map/hex.h"

namespace quarn {

enum class MoveMode : uint8_t {
    Hasty = 0,
    RoadMarch = 1,
    Deliberate = 2,
    Assault = 3,
};
inline constexpr int64_t kMoveModes = int64_t(MoveMode::Assault) + 1;

// The longest halt at a waypoint, in minutes.
inline constexpr int32_t kMaxWaypointHalt = 60;

// A route holds 1 to this many waypoints.
inline constexpr int32_t kMaxWaypoints = 16;

struct Waypoint {
    HexCoord hex;
    MoveMode mode = MoveMode::Hasty;  // pace of the leg to this point
    int16_t halt = 0;                 // minutes to halt here, 0..kMaxWaypointHalt
    int8_t shape = -1;                // GroupShape the group takes here, -1 none
};

}  // namespace quarn
