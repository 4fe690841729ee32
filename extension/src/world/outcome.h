#pragma once
// How the game stands: decided by the outcome check, kept until a new set-up or a loaded save.

#include <cstdint>

namespace quarn {

enum class Outcome : uint8_t {
    Ongoing = 0,
    Victory = 1,
    Defeat = 2,
};

}  // namespace quarn
