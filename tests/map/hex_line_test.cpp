#include "map/hex_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "map/random.h"

namespace quarn {
namespace {

TEST(HexLine, line_from_a_hex_to_itself_is_that_hex) {
    std::vector<HexCoord> line{HexCoord{9, 9}, HexCoord{8, 8}};  // emptied first
    hex_line(HexCoord{5, 7}, HexCoord{5, 7}, line);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0], (HexCoord{5, 7}));
}

TEST(HexLine, known_lines) {
    struct Case {
        const char* name;
        HexCoord from, to;
        std::vector<HexCoord> expected;
    };
    // Worked by hand from the cube construction (offsets +1e-6, -3e-6, +2e-6).
    const Case cases[] = {
        {"two apart along a row", {0, 0}, {2, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        {"backwards along a row", {2, 0}, {0, 0}, {{2, 0}, {1, 0}, {0, 0}}},
        // Straight down the west edge the even rows zig-zag: the middle hex is off the map.
        {"west edge through an off-map hex", {0, 0}, {0, 2}, {{0, 0}, {-1, 1}, {0, 2}}},
        {"one step south-east from an odd row", {3, 1}, {4, 2}, {{3, 1}, {4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HexCoord> line;
        hex_line(c.from, c.to, line);
        ASSERT_EQ(line.size(), c.expected.size());
        for (size_t i = 0; i < line.size(); ++i) EXPECT_EQ(line[i], c.expected[i]) << "hex " << i;
    }
}

TEST(HexLine, every_line_runs_from_end_to_end_through_neighbours) {
    uint64_t state = 12345;
    std::vector<HexCoord> line;
    for (int trial = 0; trial < 2000; ++trial) {
        const HexCoord a{int32_t(next_random(state) % 200) - 50, int32_t(next_random(state) % 200) - 50};
        const HexCoord b{int32_t(next_random(state) % 200) - 50, int32_t(next_random(state) % 200) - 50};
        hex_line(a, b, line);
        ASSERT_EQ(line.size(), size_t(hex_distance(a, b)) + 1);
        EXPECT_EQ(line.front(), a);
        EXPECT_EQ(line.back(), b);
        for (size_t i = 1; i < line.size(); ++i) {
            ASSERT_EQ(hex_distance(line[i - 1], line[i]), 1) << "step " << i;
            // Each step gets one hex nearer the goal.
            ASSERT_EQ(hex_distance(line[i], b), hex_distance(a, b) - int32_t(i));
        }
    }
}

}  // namespace
}  // namespace quarn
