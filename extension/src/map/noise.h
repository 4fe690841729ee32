#pragma once
// Lattice value noise and its fractal sum, the source of every shape the map generator draws.
// Results are bit-exact: doubles evaluated in the written order, lattice hashes in unsigned 32-bit.

#include <bit>
#include <cmath>
#include <cstdint>

namespace quarn {

// Smoothstep clamped to [0, 1].
inline double smoothstep01(double t) {
    if (t < 0.0) return 0.0;
    if (t > 1.0) return 1.0;
    return (3.0 - (t + t)) * (t * t);
}

// The double nearest 2 / 16777215, so a 24-bit hash maps onto [-1, 1].
inline const double kNoiseScale = std::bit_cast<double>(uint64_t{0x3E80000010000010ULL});

// Mixed 32-bit hash of a lattice point. Coordinates are taken as unsigned words so that
// the products (and i + 1 at the lattice's end) wrap instead of overflowing.
inline uint32_t lattice_hash(uint32_t s, uint32_t i, uint32_t j) {
    uint32_t h = s ^ (i * 374761393u) ^ (j * 668265263u);
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Value of the lattice point (i, j) in [-1, 1].
inline double lattice_value(uint32_t s, uint32_t i, uint32_t j) {
    return double(lattice_hash(s, i, j) & 0xFFFFFFu) * kNoiseScale - 1.0;
}

// Smoothly interpolated lattice noise in [-1, 1].
double value_noise(double px, double py, uint32_t s);

// Sum of octaves at frequencies 1, 2.03, 2.03^2, ... with halving amplitudes, normalised by the weights.
double fbm(double px, double py, uint32_t s, int octaves);

}  // namespace quarn
