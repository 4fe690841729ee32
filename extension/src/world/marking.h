#pragma once
// A map marking drawn by the player.

#include <cstdint>

namespace quarn {

struct Marking {
};

}  // namespace quarn
