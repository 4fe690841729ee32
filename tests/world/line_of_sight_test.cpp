#include <gtest/gtest.h>

#include "world/world.h"

namespace quarn {
namespace {

// A flat 64 x 64 map of open ground at 0 m.
struct SightField : ::testing::Test {
    World w;
    SightField() {
        w.map.reset(1, 1);
        w.on_map_changed();
    }
    MapCell& cell(int32_t col, int32_t row) { return w.map.cell(col, row); }
};

TEST_F(SightField, sight_over_ground_and_cover) {
    struct Case {
        const char* name;
        HexCoord blocker;  // (-1, -1) for none
        int elevation;
        int cover;
        int32_t expected;
    };
    // Along row 5 from (0, 5) to (4, 5): n = 4, eye 3 m, target 2.5 m, so the sight line stands at
    // 3 - i / 4 * 0.5 m above hex i.
    const Case cases[] = {
        {"open ground", {-1, -1}, 0, 0, -1},
        {"20 m forest in the middle blocks a 3 m eye", {2, 5}, 0, 20, 2},
        {"2 m marsh cover does not", {2, 5}, 0, 2, -1},
        {"the blocking index is the line's index", {3, 5}, 0, 20, 3},
        {"a 3 m rise next to the eye blocks (above 2.875 m)", {1, 5}, 3, 0, 1},
        {"a 2 m rise there does not", {1, 5}, 2, 0, -1},
        {"ground below the sea counts as 0 m", {2, 5}, -40, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World fresh = w;
        if (c.blocker.col >= 0) {
            fresh.map.cell(c.blocker).elevation = int16_t(c.elevation);
            fresh.map.cell(c.blocker).cover = uint8_t(c.cover);
        }
        EXPECT_EQ(fresh.line_of_sight({0, 5}, {4, 5}, 3.0f, 2.5f), c.expected);
    }
}

TEST_F(SightField, end_hexes_never_block_and_neighbours_always_see) {
    cell(10, 10).cover = 30;
    cell(12, 10).cover = 30;
    cell(11, 10).elevation = 0;
    EXPECT_EQ(w.line_of_sight({10, 10}, {12, 10}, 3.0f, 2.5f), -1);
    // Adjacent: nothing between them, whatever stands on them.
    cell(11, 10).cover = 40;
    EXPECT_EQ(w.line_of_sight({10, 10}, {11, 10}, 0.0f, 0.0f), -1);
    EXPECT_EQ(w.line_of_sight({10, 10}, {10, 10}, 0.0f, 0.0f), -1);
    // A distance of 2 across the tall middle hex is blocked.
    EXPECT_EQ(w.line_of_sight({10, 10}, {12, 10}, 3.0f, 2.5f), 1);
}

TEST_F(SightField, higher_ground_sees_over_cover) {
    // Eye on a 40 m hill, target at 0 m ten hexes away: the line stands at 43 - i * 4.05 m.
    cell(0, 20).elevation = 40;
    cell(5, 20).cover = 20;  // line at 22.75 m above hex 5: clear
    EXPECT_EQ(w.line_of_sight({0, 20}, {10, 20}, 3.0f, 2.5f), -1);
    cell(5, 20).cover = 23;  // above 22.75 m: blocks
    EXPECT_EQ(w.line_of_sight({0, 20}, {10, 20}, 3.0f, 2.5f), 5);
}

TEST_F(SightField, a_line_that_leaves_the_map_answers_minus_two) {
    // Down the west edge the middle hex of (0, 0) - (0, 2) is (-1, 1).
    EXPECT_EQ(w.line_of_sight({0, 0}, {0, 2}, 3.0f, 2.5f), -2);
    EXPECT_EQ(w.line_of_sight({1, 0}, {1, 2}, 3.0f, 2.5f), -1);
    // An end off the map: the line leaves the map.
    EXPECT_EQ(w.line_of_sight({10, 10}, {70, 10}, 3.0f, 2.5f), -2);
    EXPECT_EQ(w.line_of_sight({-5, 10}, {10, 10}, 3.0f, 2.5f), -2);
    // Far-off script hexes are answered without walking their line.
    EXPECT_EQ(w.line_of_sight({10, 10}, {INT32_MAX, INT32_MIN}, 3.0f, 2.5f), -2);
}

TEST_F(SightField, every_sight_test_is_counted) {
    cell(2, 5).cover = 20;
    const int32_t before = w.scratch.los_tests;
    EXPECT_TRUE(w.has_line_of_sight({0, 6}, {4, 6}, 3.0f, 2.5f));
    EXPECT_FALSE(w.has_line_of_sight({0, 5}, {4, 5}, 3.0f, 2.5f));
    EXPECT_EQ(w.scratch.los_tests, before + 2);
}

}  // namespace
}  // namespace quarn
