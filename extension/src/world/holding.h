#pragma once
// A place a side can hold: town, farm collective, fuel depot or ammunition dump.

#include <cstdint>

namespace quarn {

struct Holding {
};

}  // namespace quarn
