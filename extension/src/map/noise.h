#pragma once
// Lattice value noise and its fractal sum, the source of every shape the map generator draws.
// Results are bit-exact: doubles evaluated in the written order, lattice hashes in unsigned 32-bit.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// fbm over a strip of map columns, a row at a time, bit for bit equal to fbm() at each point. Along
// a row the lattice corners of an octave are shared by many cells, and down the rows they change
// only when the octave's lattice row does, so each octave keeps its two rows of corner values and
// recomputes them only then. The x part of every octave (lattice column and smoothed fraction) is
// the same for all rows of one parity and is computed once.
struct FbmRow {
    // px_even[k] and px_odd[k]: the x coordinate of column k on even and odd rows.
    void init(uint32_t seed, int octaves, const double* px_even, const double* px_odd, int32_t count);
    // out[k] = fbm(px_<parity>[k], py, seed, octaves) for the row parity given.
    void eval(int parity, double py, double* out);

private:
    struct Octave {
        uint32_t seed = 0;
        double frequency = 1.0;
        double amplitude = 1.0;
        int32_t i_lo = 0;            // lattice column of c0[0] and c1[0]
        int32_t iy = 0;              // lattice row the corner values belong to
        bool valid = false;
        std::vector<double> c0;      // corner values on lattice row iy
        std::vector<double> c1;      // and on row iy + 1
        std::vector<double> sx[2];   // smoothed x fraction of each column, by row parity
        std::vector<int32_t> ix[2];  // lattice column of each column minus i_lo, by row parity
    };
    std::vector<Octave> octaves_;
    int32_t count_ = 0;
    double weight_ = 0.0;
};

}  // namespace quarn
