/*
 * Checks the map's noise functions against values computed independently and against each other.
 * lattice_value hashes a seed and two integer coordinates to a corner value between -1 and 1.
 * value_noise interpolates those corners, so it must equal them at lattice points and stay
 * continuous across lattice lines. fbm sums octaves of it and must stay within -1 to 1. FbmRow is
 * initialised once with a seed, an octave count and two x arrays, then evaluated row by row, and
 * every output must equal fbm bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "map/noise.h"
#include "map/random.h"

namespace quarn {
namespace {

// Expected values below were computed independently from the hash and interpolation rules.
TEST(LatticeNoise, corner_values_match_the_hash_rule) {
    EXPECT_EQ(lattice_value(0, 0, 0), -1.0);  // a zero hash is the bottom of the range
    // Coordinates are passed as uint32_t, so negative ones reach the hash as their wrapped
    // unsigned values.
    EXPECT_EQ(lattice_value(12345, 3, uint32_t(-7)), -0x1.9aa2bf9aa2bfap-1);
    EXPECT_EQ(lattice_value(0xDEADBEEFu, uint32_t(-100), 200), -0x1.2591a72591a72p-1);
    EXPECT_EQ(lattice_value(7, 1, 1), 0x1.b9ded5b9ded5cp-2);
}

TEST(LatticeNoise, scale_maps_the_24_bit_hash_onto_minus_one_to_one) {
    EXPECT_EQ(0.0 * kNoiseScale - 1.0, -1.0);
    // The largest 24-bit hash, 16777215, must land exactly on 1.0, with no rounding above or
    // below.
    EXPECT_EQ(16777215.0 * kNoiseScale - 1.0, 1.0);
    EXPECT_EQ(std::bit_cast<uint64_t>(kNoiseScale), 0x3E80000010000010ULL);
}

TEST(ValueNoise, equals_the_corner_value_at_lattice_points) {
    const uint32_t s = 0xABCDu;
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            // Negative i and j are converted the same way value_noise must convert floored
            // coordinates, so the west and north sides of the origin are checked too.
            EXPECT_EQ(value_noise(i, j, s), lattice_value(s, uint32_t(i), uint32_t(j))) << i << "," << j;
        }
    }
}

TEST(ValueNoise, interpolates_exactly_between_corners) {
    EXPECT_EQ(value_noise(3.25, -7.5, 12345), -0x1.fb9b8f3b9b8f4p-2);
    EXPECT_EQ(value_noise(-0.75, 0.125, 99), -0x1.2da6bdaf26bdap-1);
}

TEST(ValueNoise, is_continuous_across_lattice_lines) {
    const uint32_t s = 77;
    for (int k = -4; k <= 4; ++k) {
        for (double other : {-2.7, 0.3, 5.55}) {
            const double eps = 1e-9;
            // A point 1e-9 short of a lattice line must agree with the point on it, from the x
            // side and then the y side.
            EXPECT_NEAR(value_noise(k - eps, other, s), value_noise(k, other, s), 1e-7);
            EXPECT_NEAR(value_noise(other, k - eps, s), value_noise(other, k, s), 1e-7);
        }
    }
}

TEST(Fbm, matches_independent_values) {
    EXPECT_EQ(fbm(12.34, 56.78, 999, 5), 0x1.68f20edd138fbp-2);
    EXPECT_EQ(fbm(0.3, 0.37, 4242, 4), 0x1.3f3d73722f955p-6);
    // One octave is the noise itself.
    EXPECT_EQ(fbm(1.7, -2.2, 5, 1), value_noise(1.7, -2.2, 5));
}

TEST(Fbm, stays_within_minus_one_to_one_for_any_octave_count) {
    uint64_t state = 12345;
    for (int n = 0; n < 2000; ++n) {
        const double px = (random_unit(state) - 0.5) * 2000;
        const double py = (random_unit(state) - 0.5) * 2000;
        const uint32_t s = uint32_t(next_random(state));
        const double v = value_noise(px, py, s);
        ASSERT_GE(v, -1.0);
        ASSERT_LE(v, 1.0);
        for (int octaves = 1; octaves <= 6; ++octaves) {
            const double f = fbm(px, py, s, octaves);
            ASSERT_GE(f, -1.0);
            ASSERT_LE(f, 1.0);
        }
    }
}

TEST(FbmRow, a_row_at_a_time_equals_fbm_point_by_point_bit_for_bit) {
    uint64_t state = 99;
    for (int trial = 0; trial < 40; ++trial) {
        const int octaves = 1 + trial % 6;
        const uint32_t s = uint32_t(next_random(state));
        const double lo = (random_unit(state) - 0.5) * 400;
        const double span = random_unit(state) * 50;
        std::vector<double> px[2];
        for (int parity = 0; parity < 2; ++parity) {
            // Parity 1 samples sit half a step (span / 256 / 2) after those of parity 0.
            for (int k = 0; k < 257; ++k) px[parity].push_back(lo + span * (k + 0.5 * parity) / 256);
        }
        FbmRow row;
        row.init(s, octaves, px[0].data(), px[1].data(), 257);
        std::vector<double> out(257);
        // Several rows in turn, so cached lattice rows are both reused and replaced.
        for (int r = 0; r < 8; ++r) {
            // Alternating parities and y values make eval switch x arrays and lattice rows between
            // calls.
            const int parity = r & 1;
            // Odd trials use negative y, so rows below zero are covered.
            const double py = (trial % 2 ? -1.0 : 1.0) * (r * 0.37 + trial);
            row.eval(parity, py, out.data());
            for (size_t k = 0; k < out.size(); ++k) {
                // Bits are compared so that differences between -0 and 0, or in the last rounding
                // step, are caught.
                ASSERT_EQ(std::bit_cast<uint64_t>(out[k]),
                          std::bit_cast<uint64_t>(fbm(px[parity][k], py, s, octaves)))
                    << trial << " " << r << " " << k;
            }
        }
    }
}

}  // namespace
}  // namespace quarn
