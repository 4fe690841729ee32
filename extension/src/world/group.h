#pragma once
// A team of the player's units under a leader.

#include <cstdint>

namespace quarn {

struct Group {
};

}  // namespace quarn
