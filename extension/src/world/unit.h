#pragma once
// One unit of any side; its index in the world's unit table is its id.

#include <cstdint>

namespace quarn {

struct Unit {
};

}  // namespace quarn
