#pragma once
// How many draws a rule took from a random state: the order and number of draws is behaviour.

#include <cstdint>

#include "map/random.h"

namespace quarn::test {

// Steps of the generator from one state to another; -1 when it takes more than 10000.
inline int draws_between(uint64_t before, uint64_t after) {
    for (int n = 0; n <= 10000; ++n) {
        if (before == after) return n;
        next_random(before);
    }
    return -1;
}

}  // namespace quarn::test
