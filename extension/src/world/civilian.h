#pragma once
// Civilian road traffic, the fighting it flees and the scenes emergency vehicles are sent to.

#include <cstddef>
#include <cstdint>

#include "map/hex.h"

namespace quarn {

struct Civilian {
};

// Minutes a danger spot stays active after the last fighting at its hex.
inline constexpr int64_t kDangerMinutes = 15;
// Emergency scenes open at once; fighting opens no more beyond it.
inline constexpr size_t kMaxEmergencyScenes = 64;

// A hex where there was fighting lately.
struct DangerSpot {
    HexCoord hex;
    int64_t expires = 0;  // minute: the last fighting there plus 15; active while at or after now
};

// A place emergency vehicles are sent to once the shooting there has stopped; at most 64.
struct EmergencyScene {
    HexCoord hex;
    int64_t minute = 0;       // opened, or the last fighting near it while nobody has been sent
    bool dispatched = false;  // vehicles are on their way
};

}  // namespace quarn
