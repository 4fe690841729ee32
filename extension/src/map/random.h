#pragma once
// The xorshift64* generator behind every random choice of the world and the map generator.
// A state is a bare 64-bit word; the order of draws is part of each algorithm that uses it.

#include <cstdint>

namespace quarn {

// The state update alone: three xor-shifts, no multiplication.
inline uint64_t xorshift_step(uint64_t x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x;
}

// Steps the state and returns the output word.
inline uint64_t next_random(uint64_t& state) {
    state = xorshift_step(state);
    return state * 0x2545F4914F6CDD1DULL;
}

// Uniform real in [0, 1) from the output's top 53 bits.
inline double random_unit(uint64_t& state) {
    return double(next_random(state) >> 11) * 0x1.0p-53;
}

// Integer below n (n > 0), output modulo n.
inline uint64_t random_below(uint64_t& state, uint64_t n) {
    return next_random(state) % n;
}

}  // namespace quarn
