#include <gtest/gtest.h>

#include "map/random.h"

namespace quarn {
namespace {

// Reference xorshift64* written out bit by bit, independent of the header's helpers.
uint64_t reference_step(uint64_t x) {
    uint64_t a = x ^ (x >> 12);
    uint64_t b = a ^ (a << 25);
    return b ^ (b >> 27);
}

TEST(Random, first_outputs_match_the_xorshift64_star_rule) {
    uint64_t state = 1;
    // From state 1: 1 ^ (1 << 25) = 0x2000001, then ^ (>> 27) leaves it (0x2000001 >> 27 == 0).
    uint64_t out = next_random(state);
    EXPECT_EQ(state, 0x2000001ULL);
    EXPECT_EQ(out, 0x2000001ULL * 0x2545F4914F6CDD1DULL);
    uint64_t ref = 0x1F15F14000468E48ULL;
    uint64_t s = ref;
    for (int i = 0; i < 5; ++i) {
        ref = reference_step(ref);
        EXPECT_EQ(next_random(s), ref * 0x2545F4914F6CDD1DULL);
        EXPECT_EQ(s, ref);
    }
}

TEST(Random, unit_real_and_index_use_the_output_word) {
    uint64_t a = 12345, b = 12345;
    uint64_t word = next_random(a);
    double u = random_unit(b);
    EXPECT_EQ(u, double(word >> 11) / 9007199254740992.0);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
    uint64_t c = 777, d = 777;
    EXPECT_EQ(random_below(c, 10), next_random(d) % 10);
}

}  // namespace
}  // namespace quarn
