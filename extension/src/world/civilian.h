#pragma once
// Civilian road traffic, the fighting it flees and the scenes emergency vehicles are sent to.

#include <cstdint>

namespace quarn {

struct Civilian {
};

struct DangerSpot {
};

struct EmergencyScene {
};

}  // namespace quarn
